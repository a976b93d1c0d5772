#include "server/server_app.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "growth/template_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/config.h"
#include "platform/files.h"
#include "platform/process.h"
#include "server/level_builder.h"
#include "server/build_log.h"
#include "tests/server/server_world.h"
#include "tests/support/message_log.h"
#include "tests/support/platform_skip.h"

namespace {

using test_support::NativePath;
using test_support::NativeText;

// A text file's lines without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text) {
    // Cuts at each LF and then drops one CR. "a\r\n\r\nb" gives "a", "" and "b"; "a\n" gives just
    // "a", with no empty line after it, and an empty text gives no lines at all. The tests that
    // count lines rely on this.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // On a last line without LF, nl is npos; nl - start is then still a huge count, which
        // substr cuts down to the end of the text.
        lines.push_back(text.substr(start, nl - start));
        // An empty line has no last character to look at, so emptiness is tested before back().
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        // npos + 1 would wrap round to 0 and read the text from the top for ever, hence the jump
        // to the end.
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// A directory setting as loaded: the path and this platform's separator.
std::string Dir(const std::string& path) { return path + platform::Separator(); }

// With no arguments and no settings file, Start takes the same path as -INIT: it writes the
// defaults, makes the folders they name and ends with status 0.
TEST(FirstRun, WritesTheDefaultFileAndDirectories) {
    ServerWorld world;  // no Velloran.INI yet
    // The empty file is there for its folders: baseq2 exists, but baseq2/maps does not, so the run
    // has to make it.
    world.root.Write("quake2/baseq2/x", "");
    // Install the programs three levels below the game directory.
    const std::string bin = world.root.Path("quake2/tools/velloran/bin/");
    world.root.Write("quake2/tools/velloran/bin/x", "");
    // maps/S2 is laid out but maps/templates is not; the check on the templates folder below can
    // pass only if the run made it.
    world.root.Write("quake2/tools/velloran/maps/S2/summary.INI", "[general]\n");
    MessageLog messages;
    // The second argument is the program's own path. It decides where the settings go:
    // Velloran.INI is read back from the same bin folder below.
    EXPECT_EQ(ServerApp().Start({}, bin + "server"), 0);
    EXPECT_EQ(messages.infos.back(), "Initialization complete.\nProgram terminating.");
    EXPECT_TRUE(platform::IsDirectory(world.root.Path("quake2/baseq2/maps")));
    EXPECT_TRUE(platform::IsDirectory(world.root.Path("quake2/tools/velloran/maps/templates")));
    const std::vector<std::string> lines = Lines(TempDir::ReadFile(bin + "Velloran.INI"));
    // Stops the test on a wrong count, because the checks below index lines up to 55 and would
    // read past the end of a shorter file.
    ASSERT_EQ(lines.size(), 56u);
    EXPECT_EQ(lines[0], "; This INI file is read by " + platform::ProgramName("server") + ", " +
                            platform::ProgramName("client") + " and " +
                            platform::ProgramName("foundry") + ".");
    // The target is written with a separator at its end, as directory settings are, so the
    // expected text gets one as well.
    const std::string target = Dir(platform::DefaultTargetDirectory(bin));
    EXPECT_EQ(lines[7], "template_directory=" + bin + NativePath("../maps/templates/"));
    EXPECT_EQ(lines[10], "source_directory=" + bin + NativePath("../maps/S2/"));
    EXPECT_EQ(lines[13], "; It is highly recommended that this be set to " + target);
    EXPECT_EQ(lines[16], "target_directory=" + target);
    EXPECT_EQ(lines[21], "game_type=2");
    EXPECT_EQ(lines[25], "client_path=" + bin + platform::ProgramName("client"));
    EXPECT_EQ(lines[37], "quake_ii_qbsp=" + bin + platform::ProgramName("qbsp3"));
    EXPECT_EQ(lines[48], "[template_settings]");
    // Other tests here look for x=4 as the mark of a file rewritten with the defaults, after they
    // have written another x themselves.
    EXPECT_EQ(lines[49], "x=4");
    EXPECT_EQ(lines[55], "percent_to_fill=0.600000");
}

// -INIT makes the folders that the settings it writes name, parents too,
// and says which; a folder it cannot make is named and fails the run.
TEST(FirstRun, InitMakesTheNamedFoldersWithTheirParentsOrSaysWhichNot) {
    // One layout of folders before -INIT and what must come of it. A null refused goes with status
    // 0; a named one goes with status 1, while the folders in made are still expected.
    struct Case {
        const char* what;
        std::vector<std::string> files;  // laid out first, below the temporary root
        int status;
        std::vector<std::string> made;   // folders -INIT says it made, in order
        const char* refused;             // the folder named in the error, or null
    };
    // In the second row baseq2/maps exists already and is not reported, while the missing parent
    // maps is made and told before templates. In the third row the file in the way of one folder
    // does not keep the run from making the other.
    const std::vector<Case> cases = {
        {"a game folder without baseq2",
         {"quake2/baseq2/x", "quake2/tools/velloran/maps/S2/x"},
         0,
         {"quake2/baseq2/maps", "quake2/tools/velloran/maps/templates"},
         nullptr},
        {"the parents of the template folder missing",
         {"quake2/baseq2/maps/x", "quake2/tools/velloran/bin/x"},
         0,
         {"quake2/tools/velloran/maps", "quake2/tools/velloran/maps/templates"},
         nullptr},
        {"a file in the way of baseq2/maps",
         {"quake2/baseq2/maps", "quake2/tools/velloran/maps/S2/x"},
         1,
         {"quake2/tools/velloran/maps/templates"},
         "quake2/baseq2/maps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        for (const std::string& f : c.files) root.Write(f, "");
        // Takes the placeholder away again, so that the first row starts with an empty baseq2. The
        // result is ignored because the other rows have no such file.
        std::remove(root.Path("quake2/baseq2/x").c_str());
        const std::string bin = root.Path("quake2/tools/velloran/bin/");
        // Two of the rows lay out nothing in bin, and the settings file needs the folder to exist.
        // Where it is there already, the call changes nothing.
        std::filesystem::create_directories(bin);
        MessageLog messages;
        EXPECT_EQ(ServerApp().Start({"-INIT"}, bin + "server"), c.status) << messages.all;
        std::vector<std::string> made;
        // The prefix "created the folder " is 19 characters long, so substr(19) leaves the bare
        // path. The paths are gathered in the order told, and the comparison below checks that
        // order too.
        for (const std::string& line : messages.infos)
            if (line.rfind("created the folder ", 0) == 0) made.push_back(line.substr(19));
        std::vector<std::string> want;
        for (const std::string& m : c.made) want.push_back(NativePath(root.Path(m)));
        EXPECT_EQ(made, want);
        for (const std::string& m : c.made) EXPECT_TRUE(platform::IsDirectory(root.Path(m))) << m;
        // The closing message must appear exactly when no folder was refused; a run that failed on
        // a folder must not call itself complete.
        const bool complete = messages.Contains("Initialization complete.");
        EXPECT_EQ(complete, c.refused == nullptr);
        if (c.refused) {
            // Guards the uses of errors[0] that follow: on an empty list they would be undefined.
            ASSERT_FALSE(messages.errors.empty());
            EXPECT_NE(messages.errors[0].find("cannot create the folder " +
                                              NativePath(root.Path(c.refused))),
                      std::string::npos)
                << messages.errors[0];
            // The error has to name the setting behind the folder as well as the folder, so the
            // user knows which line of the file to change.
            EXPECT_NE(messages.errors[0].find("target_directory"), std::string::npos);
            EXPECT_NE(messages.errors[0].find("a file of that name is in the way"),
                      std::string::npos);
        }
        // Holds for the refused row too: the settings file is written even when one of its folders
        // cannot be made, and can then be edited.
        EXPECT_TRUE(platform::FileExists(bin + "Velloran.INI"));
    }
}

// Installed where three folders up is the top of the file system, the default
// map folder would be a new folder there: -INIT does not invent it.
TEST(FirstRun, InitMakesNoGameFolderAtTheTopOfTheFileSystem) {
    VELLORAN_SKIP_ON_WINDOWS("the default map folder there is C:\\Quake2\\baseq2\\maps");
    namespace fs = std::filesystem;
    // Links are resolved first, so that the parent compared below is that of the real folder and
    // not of a link to it.
    const fs::path top = fs::weakly_canonical(fs::temp_directory_path());
    // The test needs a temporary folder such as /tmp; with /var/tmp, three folders up from bin
    // would not be the root. It also needs /baseq2 to be absent beforehand, or the check that the
    // run did not make it would mean nothing.
    if (top.parent_path() != top.root_path() || fs::exists(top.root_path() / "baseq2"))
        GTEST_SKIP() << "the temporary folder " << top << " is not right below the root";
    TempDir root;  // <top>/velloran-XXXXXX, so that bin/../../.. is the root
    const std::string bin = root.Path("bin/");
    fs::create_directories(bin);
    MessageLog messages;
    EXPECT_EQ(ServerApp().Start({"-INIT"}, bin + "server"), 1);
    EXPECT_FALSE(fs::exists(top.root_path() / "baseq2"));
    EXPECT_TRUE(messages.Contains("cannot create the folder /baseq2/maps/ that target_directory"))
        << messages.all;
    EXPECT_TRUE(messages.Contains("makes no new folder at the top of the file system"));
    EXPECT_FALSE(messages.Contains("Initialization complete."));
}

// The help fits a console of 80 columns; on Windows /? and /INIT are its
// switches for --help and -INIT, elsewhere /INIT is no switch.
TEST(ServerCommandLine, HelpFitsTheConsoleAndWindowsSwitches) {
    ServerWorld world;
    // An x other than the default 4 shows afterwards whether the file was rewritten.
    world.WriteSettings({{"x", "7"}});
    {
        // Each block has a log of its own, so what one run says cannot satisfy or spoil the checks
        // on the next.
        MessageLog messages;
        EXPECT_EQ(world.Run({"--help"}), 0);
        ASSERT_FALSE(messages.infos.empty());
        // The whole help text comes as a single message, so it is split here and each line
        // measured on its own. A line of exactly 80 characters still passes.
        std::istringstream help(messages.infos.back());
        for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
    }
    {
        MessageLog messages;
        // Where /? is no switch it is refused like any other unknown argument, with status 2 and
        // without the usage text.
        EXPECT_EQ(world.Run({"/?"}), test_support::OnWindows() ? 0 : 2);
        EXPECT_EQ(messages.Contains("usage: server"), test_support::OnWindows());
    }
    {
        MessageLog messages;
        // The status is left unchecked, since it is the settings file that tells whether the word
        // was taken as a switch.
        world.Run({"/init"});
        const bool rewritten = world.root.Read("bin/Velloran.INI").find("x=4") != std::string::npos;
        EXPECT_EQ(rewritten, test_support::OnWindows());
    }
}

// -INIT is a word of its own in any letter case: an argument that merely
// holds it never rewrites a hand-edited settings file.
TEST(FirstRun, InitSwitchIsAWholeArgumentInAnyCase) {
    // The false rows hold the letters where a search within the text would find them: "x-initial"
    // and "pre-init" contain "-init", and the folder name contains "-Initial". A bare "init" lacks
    // the dash. The third row shows that the switch counts after other arguments too.
    const struct {
        std::vector<std::string> args;
        bool init;
    } cases[] = {
        {{"-INIT"}, true}, {{"-init"}, true}, {{"--seed", "3", "-Init"}, true},
        {{"x-initial"}, false}, {{"--name", "pre-init", "--seed", "1"}, false},
        {{"--foundry", "/data/my-Initial-pieces"}, false}, {{"init"}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        // A new world for each row, because a row that rewrites the settings would leave x=4
        // behind for the next one.
        ServerWorld world;
        world.WriteSettings({{"x", "2"}});  // a generation run stops at once
        MessageLog messages;
        world.Run(c.args);
        const bool rewritten = world.root.Read("bin/Velloran.INI").find("x=4") != std::string::npos;
        EXPECT_EQ(rewritten, c.init) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// -INIT keeps an edited settings file as Velloran.INI.bak and says so; an
// unedited one leaves no copy; when the copy cannot be written, nothing is
// replaced.
TEST(FirstRun, InitKeepsEditedSettingsBesideTheNewOnes) {
    ServerWorld world;
    world.root.Write("quake2/baseq2/x", "");
    const std::string bin = world.root.Path("quake2/tools/velloran/bin/");
    const std::string ini = bin + "Velloran.INI", backup = ini + ".bak";
    const std::string edited = "[template_settings]\nx=7\n";
    // Each call makes a new ServerApp, so the runs below have nothing in common but the files on
    // disk. That is what lets one block set up the state for the next.
    const auto init = [&] {
        return ServerApp().Start({"-INIT"}, bin + "server");
    };
    {
        world.root.Write("quake2/tools/velloran/bin/Velloran.INI", edited);
        MessageLog messages;
        EXPECT_EQ(init(), 0) << messages.all;
        EXPECT_EQ(TempDir::ReadFile(backup), edited);
        EXPECT_TRUE(messages.Contains("kept the earlier settings as " + platform::DisplayPath(backup)));
        EXPECT_NE(TempDir::ReadFile(ini).find("x=4"), std::string::npos);
    }
    {
        // The first block left the defaults in the settings file and a copy beside it. With the
        // copy removed, a copy found after this run could only come from this run, which sees an
        // unedited file.
        std::remove(backup.c_str());
        MessageLog messages;
        EXPECT_EQ(init(), 0) << messages.all;  // the defaults again
        EXPECT_FALSE(platform::FileExists(backup));
        EXPECT_FALSE(messages.Contains("kept the earlier settings"));
    }
    {
        world.root.Write("quake2/tools/velloran/bin/Velloran.INI", edited);
        // A folder bearing the backup's name makes the copy impossible to write. It is an ASSERT
        // because without this obstacle the run would succeed and the checks below would test
        // nothing.
        ASSERT_TRUE(platform::CreateDirectory(backup));
        MessageLog messages;
        EXPECT_NE(init(), 0);
        EXPECT_TRUE(messages.Contains("cannot keep the earlier settings as " + platform::DisplayPath(backup)));
        // The copy has to come before the replacement: a run that wrote the defaults first would
        // have lost x=7 by the time the copy failed.
        EXPECT_EQ(TempDir::ReadFile(ini), edited);
    }
}

TEST(FirstRun, UnwritableSettingsFileIsReportedAndKept) {
    ServerWorld world;
    world.WriteSettings({{"x", "7"}});
    ::chmod(world.Ini().c_str(), 0444);
    MessageLog messages;
    EXPECT_NE(world.Run({"-INIT"}), 0);
    EXPECT_TRUE(messages.Contains("Unable to write default INI file!"));
    // The hand-set x=7 is still there, so the failed write did not empty or cut the file on its
    // way to the error.
    EXPECT_NE(world.root.Read("bin/Velloran.INI").find("x=7"), std::string::npos);
    EXPECT_FALSE(platform::IsDirectory(world.root.Path("bin/../maps/templates/../x")));
}

// The shared set-up of the tests that run a whole build. googletest makes a new object for each
// test, so no files or messages pass from one test to another; within a test both members last
// over all its runs.
class Pipeline : public ::testing::Test {
protected:
    // Every test starts with a foundry in place, so that it has only its settings to write before
    // a run.
    void SetUp() override { world.WriteOneCellFoundry(AllOneCellMasks()); }
    // Read from disk at each call, so it shows the state after the latest run. A line has the
    // program's name, its arguments, " @ " and its working folder; the client counts as a line
    // too.
    std::vector<std::string> ToolLog() { return Lines(world.root.Read("tools.log")); }
    // The module the layout of the last run placed over a cell; 0: none.
    int PlacedModule(const GridPos& pos) {
        // Reads the template file back instead of trusting a message. The foundry must be loaded
        // first, as reading the layout takes it. A file that cannot be read, or a position outside
        // the grid, gives 0 because the && chain stops before CellAt is reached.
        Template layout;
        TemplateFile file;
        Foundry foundry;
        foundry.Load(world.root.Path("maps/S2/"), {256, 256, 256});
        return file.Read(world.root.Path("maps/templates/sample.mtf"), layout, foundry) &&
                       layout.Contains(pos)
                   ? layout.CellAt(pos).module_id
                   : 0;
    }
    ServerWorld world;
    MessageLog messages;
};

TEST_F(Pipeline, ToolOrderArgumentsAndWorkingDirectoryByGameType) {
    // The working directory as the tools see it.
    const std::string target = NativePath(world.root.Path("target"));
    // Game type 1 lights before the visibility step, type 2 after it, and 7, which is neither,
    // goes the way of 2. The visibility tool gets sample.bsp with its ending, the lighting tool
    // the bare name. The client's line has two blanks because nothing stands between its name and
    // the @.
    const struct {
        const char* game_type;
        std::vector<std::string> expected;
    } cases[] = {
        {"1", {"client  @ ", "q1bsp sample.map @ " + target, "q1light sample @ " + target,
               "q1vis sample.bsp @ " + target}},
        {"2", {"client  @ ", "q2bsp sample.map @ " + target, "q2vis sample.bsp @ " + target,
               "q2rad sample @ " + target}},
        {"7", {"client  @ ", "q2bsp sample.map @ " + target, "q2vis sample.bsp @ " + target,
               "q2rad sample @ " + target}},
    };
    for (const auto& c : cases) {
        // Lines from an earlier row would still be in the log and upset the count, so it is
        // removed before each run.
        std::remove(world.root.Path("tools.log").c_str());
        world.WriteSettings({{"game_type", c.game_type},
                             {"client_path", world.WriteClient()},
                             {"quake_i_qbsp", world.WriteTool("q1bsp")},
                             {"quake_i_light", world.WriteTool("q1light")},
                             {"quake_i_vis", world.WriteTool("q1vis")},
                             {"quake_ii_qbsp", world.WriteTool("q2bsp")},
                             {"quake_ii_vis", world.WriteTool("q2vis")},
                             {"quake_ii_light", world.WriteTool("q2rad")}});
        EXPECT_EQ(world.Run({"--seed", "5"}), 0) << messages.all;
        const std::vector<std::string> log = ToolLog();
        // Equal sizes make the index loop below valid for both lists; the log's text is shown when
        // they differ.
        ASSERT_EQ(log.size(), c.expected.size()) << world.root.Read("tools.log");
        EXPECT_EQ(log[0].rfind(c.expected[0], 0), 0u);  // the client runs where the server runs
        for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i], c.expected[i]);
    }
}

// A tool path with a blank, written with its arguments but unquoted, is
// split at the blank: the message says to quote the program.
TEST_F(Pipeline, UnquotedToolPathWithABlankGetsAHint) {
    // The setting ends in "Quake 2/q2bsp -bsp", so a split at blanks takes a path ending in
    // "/Quake" as the program and "2/q2bsp" as its first argument. The hint has to put the path
    // together again inside the quotes and leave -bsp outside them.
    const std::string tool = world.WriteTool("Quake 2/q2bsp");
    world.WriteSettings({{"client_path", world.WriteClient()}, {"quake_ii_qbsp", tool + " -bsp"}});
    EXPECT_NE(world.Run({}), 0);
    EXPECT_TRUE(messages.Contains("quake_ii_qbsp: no such file; the program's path has a blank, so it was "
                                  "split there: quote the program, as in \"" + tool + "\" -bsp"))
        << messages.all;
}

// The lighting tool is present and could run, so its absence from the log shows that the missing
// visibility tool stopped the build, not a second missing file.
TEST_F(Pipeline, MissingToolStopsTheLaterToolsWithOneMessage) {
    world.WriteSettings({{"client_path", world.WriteClient()},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp")},
                         {"quake_ii_vis", world.root.Path("tools/nothing-here")},
                         {"quake_ii_light", world.WriteTool("q2rad")}});
    EXPECT_NE(world.Run({}), 0);
    EXPECT_TRUE(messages.Contains("Couldn't execute " + world.root.Path("tools/nothing-here")));
    EXPECT_EQ(ToolLog().size(), 2u);  // client and qbsp, no light
    // The settings are still written back, directories ending in '/'.
    EXPECT_NE(world.root.Read("bin/Velloran.INI")
                  .find("target_directory=" + Dir(world.root.Path("target"))),
              std::string::npos);
}

// The progress line names only the files written; a sealed map takes away
// the trail an earlier leak left beside it.
TEST_F(Pipeline, SaysOnlyWhatWasWrittenAndRemovesAStaleTrail) {
    world.WriteSettings({{"client_path", world.WriteClient()}});
    // A folder named sample.log cannot be opened as a file. It spoils the log alone and leaves the
    // template file and the preview writable.
    std::filesystem::create_directories(world.root.Path("maps/templates/sample.log"));
    world.root.Write("target/sample.pts", "0 0 0\n1 1 1\n");
    world.Run({"--seed", "2"});
    const std::string mtf = platform::DisplayPath(world.root.Path("maps/templates/sample.mtf"));
    EXPECT_TRUE(messages.Contains("Couldn't open log file!"));
    // The sentence is built from what was written: two names are joined by "and"; with the log
    // restored below, the three names take a comma first.
    EXPECT_TRUE(messages.Contains("\nwrote " + mtf + " and sample.svg\n")) << messages.all;
    EXPECT_FALSE(platform::FileExists(world.root.Path("target/sample.pts")));
    EXPECT_TRUE(messages.Contains(
        "removed the trail " + platform::DisplayPath(world.root.Path("target/sample.pts"))));

    // With the folder gone the second run can write its log and ends with 0. The trail was removed
    // by the first run, so this one has nothing to remove and must not say that it did.
    std::filesystem::remove(world.root.Path("maps/templates/sample.log"));
    // Without this, the "removed the trail" line of the first run would still be found by the last
    // check.
    messages.all.clear();
    EXPECT_EQ(world.Run({"--seed", "2"}), 0) << messages.all;
    EXPECT_TRUE(messages.Contains("\nwrote " + mtf + ", sample.log and sample.svg\n"));
    EXPECT_FALSE(messages.Contains("removed the trail"));
}

// A large layout's files are written while its preview is drawn: a template
// file that cannot be written still stops the run before the client and
// leaves the preview as it was, and a build log that cannot be written is
// told once, as on a small layout.
TEST_F(Pipeline, FilesThatCannotBeWrittenAreToldAlikeOnSmallAndLargeLayouts) {
    const std::string svg = world.root.Path("maps/templates/sample.svg");
    const std::string mtf = platform::DisplayPath(world.root.Path("maps/templates/sample.mtf"));
    // Cells small enough for 40 of them to fit the game's world.
    world.root.Write("maps/S2/summary.INI", "[general]\nquantum_unit_x=64\nquantum_unit_y=64\nquantum_unit_z=64\n");
    // Both sides go through the same checks: 4 by 4 gives 16 cells in a layer, 40 by 40 gives
    // 1600. At 64 units a cell, the larger grid spans 40 * 64 = 2560 units.
    for (const char* side : {"4", "40"}) {
        SCOPED_TRACE(std::string("grid side ") + side);
        world.WriteSettings({{"client_path", world.WriteClient()}, {"x", side}, {"y", side}});
        // A text no drawing would produce, so the checks can tell a preview left alone from one
        // drawn anew.
        world.root.Write("maps/templates/sample.svg", "an earlier picture");
        // The second round finds the template file that the first round's last run wrote. It must
        // go before a folder can take its name; in the first round there is nothing to remove,
        // which is no error.
        std::filesystem::remove(world.root.Path("maps/templates/sample.mtf"));
        std::filesystem::create_directories(world.root.Path("maps/templates/sample.mtf"));
        messages.all.clear();
        EXPECT_NE(world.Run({"--seed", "3", "--no-leak-check", "--no-walk-check"}), 0);
        EXPECT_TRUE(messages.Contains("cannot create " + mtf)) << messages.all;
        EXPECT_EQ(world.root.Read("maps/templates/sample.svg"), "an earlier picture");
        EXPECT_FALSE(platform::FileExists(world.root.Path("tools.log")));  // no client ran
        // Clears the way for the next run, which has to get past the template file to reach the
        // log.
        std::filesystem::remove(world.root.Path("maps/templates/sample.mtf"));

        std::filesystem::create_directories(world.root.Path("maps/templates/sample.log"));
        messages.all.clear();
        EXPECT_NE(world.Run({"--seed", "3", "--no-leak-check", "--no-walk-check"}), 0);
        // (The closing line names the first error once more.)
        const std::string log_error = "Couldn't open log file!\n  ";
        // The text searched for includes the line end and the indent of the detail below it. It so
        // matches the full report only, and the closing line's mention of the same error does not
        // count as a second telling.
        const std::size_t told = messages.all.find(log_error);
        ASSERT_NE(told, std::string::npos) << messages.all;
        EXPECT_EQ(messages.all.find(log_error, told + 1), std::string::npos) << messages.all;
        EXPECT_LT(told, messages.all.find("\nwrote " + mtf + " and sample.svg\n")) << messages.all;
        // This time the template file could be written, so the preview is drawn despite the
        // missing log: only a template failure holds the picture back.
        EXPECT_NE(world.root.Read("maps/templates/sample.svg"), "an earlier picture");
        std::filesystem::remove(world.root.Path("maps/templates/sample.log"));
        // The next round checks that no client ran by the absence of this file, so the line this
        // round's client left must not remain.
        std::filesystem::remove(world.root.Path("tools.log"));
    }
}

TEST_F(Pipeline, FailingClientStopsTheTools) {
    world.WriteSettings({{"client_path", world.WriteClient(3)},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp")}});
    EXPECT_NE(world.Run({}), 0);
    EXPECT_TRUE(messages.Contains("the client failed with exit status 3"));
    // The client did start and left its line before it failed; the compiler, though ready to run,
    // added none.
    EXPECT_EQ(ToolLog().size(), 1u);
}

TEST_F(Pipeline, UnstartableClientStopsTheTools) {
    world.WriteSettings({{"client_path", world.root.Path("no-client")},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp")}});
    EXPECT_NE(world.Run({}), 0);
    EXPECT_TRUE(messages.Contains("cannot start the client"));
    // A client that never started leaves no line, so here the log does not exist at all, unlike
    // after a client that ran and failed.
    EXPECT_FALSE(platform::FileExists(world.root.Path("tools.log")));
}

// A compile step that fails, or ends with status 0 without writing its output
// (as the compiler does on a leak), stops the later steps: they never run on
// an old sample.bsp.
TEST_F(Pipeline, FailedStepStopsTheLaterSteps) {
    // Each row spoils one tool of the chain and leaves the other two sound, so a later tool that
    // ran in spite of the failure would add a line to the log.
    const struct {
        const char* name;
        const char* game_type;
        int failing;  // which tool fails: 0 qbsp, 1 vis, 2 light (of the game's order)
        int status;   // its exit status
        bool writes;  // whether it writes its output
        // Equals failing + 2: the client, the tools before the failing one, and the failing one
        // itself. A failing lighting step (2) gives 4, a failing compiler (0) gives 2.
        std::size_t run;  // the log's lines: the client and the tools that ran
        // Parts of messages, each of which must be found. A path that changes from run to run is
        // left out by splitting the text around it.
        std::vector<std::string> messages;
        // Starts with a blank because it is appended straight to the tool's path. The default lets
        // the other rows leave it out.
        const char* arguments = "";  // of the failing tool's setting
    } cases[] = {
        {"qbsp fails", "2", 0, 1, true, 2,
         {"the BSP step failed (quake_ii_qbsp); the visibility and lighting steps were not run"}},
        {"qbsp writes nothing", "2", 0, 0, false, 2,
         {"the BSP step failed (quake_ii_qbsp): q2bsp did not write ",
          "sample.bsp; the sample.bsp there is from an earlier run; the visibility and lighting "
          "steps were not run"}},
        {"vis changes nothing", "2", 1, 0, false, 3,
         {"the visibility step failed (quake_ii_vis): q2vis did not change",
          "the lighting step was not run", "quake_ii_vis gave q2vis only sample.bsp: a tool of several modes"}},
        {"light fails", "2", 2, 3, true, 4,
         {"the lighting step failed (quake_ii_light)", "the light step reads the game's palette ",
          "colormap.pcx, which is not there"}},
        {"light of a mode the tool ignores", "2", 2, 0, false, 4,
         {"the lighting step failed (quake_ii_light): q2rad did not change",
          "quake_ii_light gave q2rad the arguments -light sample: q2rad may not know -light"},
         " -light"},
        {"Quake I qbsp writes nothing", "1", 0, 0, false, 2,
         {"the BSP step failed (quake_i_qbsp): q1bsp did not write",
          "the lighting and visibility steps were not run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(world.root.Path("tools.log").c_str());
        // An earlier level lies there in each row, so a step that ends with status 0 and writes
        // nothing cannot be caught by a missing file; the run has to notice that the file did not
        // change.
        world.root.Write("target/sample.bsp", "an earlier level\n");
        const char* q1[] = {"q1bsp", "q1light", "q1vis"};
        const char* q2[] = {"q2bsp", "q2vis", "q2rad"};
        // The names stand in the order in which the game's steps run, so the same index i picks
        // the tool here and its setting below. For game type 1 index 1 is the lighting tool, for
        // type 2 the visibility tool.
        const char* const* names = c.game_type[0] == '1' ? q1 : q2;
        std::string tools[3];
        for (int i = 0; i < 3; ++i)
            tools[i] = i == c.failing ? world.WriteTool(names[i], c.status, c.writes) + c.arguments
                                      : world.WriteTool(names[i]);
        // Must keep the order of q1 and q2 above: settings pair keys and tools by index alone, and
        // a swap would give a step the wrong program.
        const char* keys_q1[] = {"quake_i_qbsp", "quake_i_light", "quake_i_vis"};
        const char* keys_q2[] = {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"};
        std::map<std::string, std::string> settings = {{"game_type", c.game_type},
                                                       {"client_path", world.WriteClient()}};
        for (int i = 0; i < 3; ++i) settings[(c.game_type[0] == '1' ? keys_q1 : keys_q2)[i]] = tools[i];
        world.WriteSettings(settings);
        messages.all.clear();
        EXPECT_NE(world.Run({"--seed", "5"}), 0);
        EXPECT_EQ(ToolLog().size(), c.run) << world.root.Read("tools.log");
        for (const std::string& m : c.messages) EXPECT_TRUE(messages.Contains(m)) << m << "\n" << messages.all;
    }
}

// A generation run ends with one line: what it built, or its first error.
TEST_F(Pipeline, EveryRunEndsWithOneLineOfWhatWasBuiltOrWhatFailed) {
    const std::string map = platform::DisplayPath(world.root.Path("target/sample.map"));
    const std::string bsp = platform::DisplayPath(world.root.Path("target/sample.bsp"));
    // The tools in the table are all written while it is built, before the first row runs. The
    // failing compiler therefore has a name of its own, apart from the q2bsp that the first row
    // needs to succeed.
    const struct {
        const char* name;
        std::map<std::string, std::string> settings;
        std::string last;
    } cases[] = {
        {"every step", {{"quake_ii_qbsp", world.WriteTool("q2bsp")}, {"quake_ii_vis", world.WriteTool("q2vis")},
                        {"quake_ii_light", world.WriteTool("q2rad")}},
         "done: built " + bsp + " (the BSP, visibility and lighting steps ran)"},
        {"no tools", {}, "done: wrote " + map + "; the compile steps were skipped"},
        {"a failing step", {{"quake_ii_qbsp", world.WriteTool("q2bsp-fails", 1)}},
         "failed: the BSP step failed (quake_ii_qbsp); the visibility and lighting steps were not run"},
        {"refused settings", {{"x", "2"}}, "failed: setting x in " + world.Ini() + " is 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are const, so the client, which every row needs, is added to a copy.
        std::map<std::string, std::string> settings = c.settings;
        settings["client_path"] = world.WriteClient();
        world.WriteSettings(settings);
        // A log for this row alone, so that its text ends with the last line of this run.
        MessageLog log;
        world.Run({"--seed", "5"});
        ASSERT_FALSE(log.all.empty());
        // Finds the start of the last line. The text ends in a line end, so the search begins one
        // character before it: in "a\nb\n" (4 characters) it starts at 2, finds the line end at 1
        // and returns "b\n". With a single line nothing is found, and npos + 1 wraps to 0, which
        // takes the whole text.
        const std::string last = log.all.substr(log.all.rfind('\n', log.all.size() - 2) + 1);
        // Only the beginning is compared, since the message on refused settings goes on after the
        // value.
        EXPECT_EQ(last.rfind(c.last, 0), 0u) << log.all;
    }
}

TEST_F(Pipeline, SkippedBspStepSkipsTheStepsAfterIt) {
    // The two later tools have a level they could work on, and both are set. What keeps them out
    // is the rule that they follow only a BSP step that ran; their work on an old level would pass
    // for a new build. Leaving the compiler unset is a choice, not an error, so the status stays
    // 0.
    world.root.Write("target/sample.bsp", "an earlier level\n");
    world.WriteSettings({{"client_path", world.WriteClient()},
                         {"quake_ii_vis", world.WriteTool("q2vis")},
                         {"quake_ii_light", world.WriteTool("q2rad")}});
    EXPECT_EQ(world.Run({}), 0) << messages.all;
    EXPECT_EQ(ToolLog().size(), 1u);  // the client only
    EXPECT_TRUE(messages.Contains("skipping the visibility step: the BSP step did not run"));
    EXPECT_EQ(world.root.Read("target/sample.bsp"), "an earlier level\n");
}

// A tool that runs past --tool-timeout is ended, with what it started, and
// the build fails naming it; while it runs, a line tells so.
TEST_F(Pipeline, ToolPastTheTimeOutIsEndedAndReported) {
    world.WriteSettings({{"client_path", world.WriteClient()},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp", 0, true, 60)},
                         {"quake_ii_vis", world.WriteTool("q2vis")}});
    // The steady clock is used because a change of the system time during the run does not disturb
    // it.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_NE(world.Run({"--tool-timeout", "1.5"}), 0);
    // The limit lies far above the time-out of 1.5 s, to allow for a slow machine, and well below
    // the 60 given to the tool, so a run that waited for the tool to end by itself would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    EXPECT_TRUE(messages.Contains("the BSP step failed: q2bsp ran longer than the tool time-out "
                                  "of 1.5 s (--tool-timeout) and was ended; the visibility and "
                                  "lighting steps were not run"))
        << messages.all;
    // The client and the compiler that was ended; the visibility tool is set but must not have
    // run.
    EXPECT_EQ(ToolLog().size(), 2u);
    const std::string pid = world.root.Read("tools/q2bsp.pid");
    // std::stol throws on an empty text, so the test stops here if the tool left no process
    // number.
    ASSERT_FALSE(pid.empty());
    EXPECT_FALSE(platform::ProcessRuns(std::stol(pid)));
    // Refused as bad arguments before any tool starts. "nan" needs care of its own: it reads as a
    // number, yet every ordering comparison with it is false, so a plain test for zero or less
    // would let it through.
    for (const char* bad : {"0", "-1", "x", "nan"}) {
        EXPECT_EQ(world.Run({"--tool-timeout", bad}), 2) << bad;
    }
}

// The preview was a warning and the run ended 0 without it.
TEST_F(Pipeline, FailedPreviewWriteEndsNonZero) {
    // A folder in the preview's place makes that one write fail and leaves the other files
    // writable.
    std::filesystem::create_directories(world.root.Path("maps/templates/sample.svg"));
    world.WriteSettings({{"client_path", world.WriteClient()}});
    EXPECT_NE(world.Run({"--seed", "5"}), 0);
    // The path as messages show it.
    EXPECT_TRUE(messages.Contains(platform::DisplayPath(world.root.Path("maps/templates/sample.svg"))))
        << messages.all;
    ASSERT_FALSE(messages.errors.empty());
    // The rest of the run went on: the template file, its log and the map.
    EXPECT_TRUE(platform::FileExists(world.root.Path("maps/templates/sample.log")));
    // The client's line shows that the run went on to it although the preview had already failed.
    EXPECT_EQ(ToolLog().size(), 1u);
}

// Parts of a second are dropped, not rounded: 120.9 counts as 120 and gives "2 min", where
// rounding would give "2 min 1 s". Seconds are left out when they are zero, and minutes below 60
// s.
TEST(ToolRunningText, SecondsThenMinutes) {
    EXPECT_EQ(LevelBuilder::ToolRunningText("qvis3", 30.2), "qvis3 running for 30 s");
    EXPECT_EQ(LevelBuilder::ToolRunningText("qvis3", 60), "qvis3 running for 1 min");
    EXPECT_EQ(LevelBuilder::ToolRunningText("qvis3", 90), "qvis3 running for 1 min 30 s");
    EXPECT_EQ(LevelBuilder::ToolRunningText("qvis3", 120.9), "qvis3 running for 2 min");
}

TEST_F(Pipeline, ToolPathMayCarryArguments) {
    world.WriteSettings({{"client_path", world.WriteClient()},
                         {"quake_ii_qbsp", world.WriteTool("q2tool") + " -bsp"}});
    EXPECT_EQ(world.Run({}), 0) << messages.all;
    ASSERT_EQ(ToolLog().size(), 2u);
    // The setting's own arguments come before the map's name, so a tool of several modes sees its
    // mode first.
    EXPECT_EQ(ToolLog()[1], "q2tool -bsp sample.map @ " + NativePath(world.root.Path("target")));
}

// A run writes its settings back over the file, so the text is saved beforehand. The comment at
// the top and everything from [template_settings] to the end must come through byte for byte.
TEST_F(Pipeline, WriteBackKeepsCommentsAndTemplateSettings) {
    world.WriteSettings({{"client_path", world.WriteClient()}});
    const std::string before = world.root.Read("bin/Velloran.INI");
    ASSERT_EQ(world.Run({}), 0) << messages.all;
    const std::string after = world.root.Read("bin/Velloran.INI");
    EXPECT_EQ(after.rfind(NativeText("; test settings\n"), 0), 0u);
    EXPECT_EQ(after.substr(after.find("[template_settings]")),
              before.substr(before.find("[template_settings]")));
    for (const char* key : {"quake_i_qbsp=", "quake_i_light=", "quake_i_vis=", "game_type=2",
                            "template_directory=" })
        EXPECT_NE(after.find(key), std::string::npos) << key;
    EXPECT_NE(after.find("source_directory=" + Dir(world.root.Path("maps/S2"))), std::string::npos);
}

TEST_F(Pipeline, SeedIsPrintedAndReproducesTheLayout) {
    world.WriteSettings({{"client_path", world.WriteClient()}});
    ASSERT_EQ(world.Run({"--seed", "77"}), 0);
    EXPECT_TRUE(messages.Contains("seed: 77"));
    // Both runs write the same file, so the first layout has to be kept in memory before the
    // second run replaces it. The second also gives the seed in the form with an equals sign,
    // which must mean the same.
    const std::string first = world.root.Read("maps/templates/sample.mtf");
    ASSERT_EQ(world.Run({"--seed=77"}), 0);
    EXPECT_EQ(world.root.Read("maps/templates/sample.mtf"), first);
}

TEST_F(Pipeline, LeakingMapStopsTheToolsAndLeavesATrail) {
    // The client ends with status 0 but its map leaks, so it is the server's own check of the map
    // that stops the build here, not a failing client.
    world.WriteSettings({{"client_path", world.WriteClient(0, true)},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp")}});
    // A layout whose modules the trail crosses.
    EXPECT_NE(world.Run({"--seed", "5"}), 0);
    EXPECT_TRUE(messages.Contains("leak: the info_player_start at (128 128 64)"))
        << messages.all;
    EXPECT_TRUE(messages.Contains(Dir(world.root.Path("target")) + "sample.pts"));
    // The last placed cell the trail crosses is named with its module.
    int id = 0;
    GridPos cell;
    const std::size_t at = messages.all.find("the trail leaves the level from module ");
    // The position is used as an offset into the text next, and npos there would point outside it.
    ASSERT_NE(at, std::string::npos) << messages.all;
    // "%*[^)]" reads over the name in brackets without storing it, so it does not count: the 4 are
    // the module's number and the three coordinates.
    ASSERT_EQ(std::sscanf(messages.all.c_str() + at,
                          "the trail leaves the level from module %d (%*[^)]) at cell (%d, %d, %d)",
                          &id, &cell.x, &cell.y, &cell.z),
              4)
        << messages.all;
    // Ties the message to the template file. A cell outside the grid gives 0, which would not
    // match a real module number.
    EXPECT_EQ(PlacedModule(cell), id);
    EXPECT_EQ(ToolLog().size(), 1u);  // the client only
    const std::string trail = world.root.Read("target/sample.pts");
    // The trail starts at the very point that the leak message names, 128 128 64.
    EXPECT_EQ(trail.rfind("128 128 64\n", 0), 0u);
}

TEST_F(Pipeline, BadArgumentsAreRefused) {
    world.WriteSettings();
    EXPECT_EQ(world.Run({"--seed", "x"}), 2);
    EXPECT_EQ(world.Run({"--frobnicate"}), 2);
    EXPECT_EQ(world.Run({"--help"}), 0);
    EXPECT_TRUE(messages.Contains("--seed N"));
    // None of the three runs got as far as growing a layout; a refused argument and a request for
    // help both end before that.
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
}

// The folders a run writes into are checked before a layout is grown for
// them, and the message names the key.
TEST_F(Pipeline, MissingOutputFoldersAreRefusedBeforeGrowth) {
    // A plain file under the name that one of the rows gives as a folder, to tell "is a file"
    // apart from "does not exist".
    world.root.Write("a-file", "");
    const struct {
        const char* key;
        const char* folder;
        const char* why;
    } cases[] = {
        {"template_directory", "missing/dir", "does not exist"},
        {"template_directory", "a-file", "is a file, not a folder"},
        {"target_directory", "missing/maps", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + std::string(" ") + c.folder);
        world.WriteSettings({{c.key, world.root.Path(c.folder)}});
        messages.all.clear();
        EXPECT_NE(world.Run({}), 0);
        // A directory setting is shown as loaded, with a separator at its end, though the settings
        // file here has none; the expected path adds it.
        EXPECT_TRUE(messages.Contains("setting " + std::string(c.key) + " in " + world.Ini() +
                                      " names the folder " +
                                      platform::DisplayPath(world.root.Path(c.folder) + platform::Separator()) +
                                      ", which " + c.why))
            << messages.all;
        // A grown layout is told in a line starting with "layout:", so its absence shows that the
        // run was refused before growth.
        EXPECT_FALSE(messages.Contains("layout:")) << messages.all;
    }
}

TEST(BuildLogNames, SortedByteWiseWithoutDuplicates) {
    Foundry foundry;
    // Built to overlap: 1 and 4 share a map file, 2 has two of them, and 5 differs from 1 only by
    // a capital letter.
    const std::pair<int, const char*> modules[] = {
        {1, "hall.map"}, {2, "Room2.map"}, {3, "corner.map"}, {4, "hall.map"}, {5, "Hall.map"}, {2, "extra.map"}};
    for (const auto& [id, name] : modules) {
        PrefabModule m;
        m.id = id;
        m.map_name = name;
        foundry.modules.push_back(m);
    }
    // A cell with nothing set but its module number, which is all these checks vary.
    auto origin = [](int id) {
        Cell c;
        c.module_id = id;
        return c;
    };
    // Modules 1 and 4 give hall.map once, and 2 gives both of its files. Capitals sort before
    // small letters by byte value, so Room2.map comes first.
    EXPECT_EQ(BuildLog::Names({origin(1), origin(3), origin(1), origin(2), origin(4)}, foundry),
              (std::vector<std::string>{"Room2.map", "corner.map", "extra.map", "hall.map"}));
    // Names that differ only in case stay two entries, and 9, which no module has, is passed over.
    EXPECT_EQ(BuildLog::Names({origin(5), origin(1), origin(9)}, foundry),
              (std::vector<std::string>{"Hall.map", "hall.map"}));
    EXPECT_TRUE(BuildLog::Names({}, foundry).empty());
    EXPECT_EQ(BuildLog::PathFor("/maps/templates/sample.mtf"), "/maps/templates/sample.log");

    // A piece that turns says how it was placed.
    Foundry turning;
    PrefabModule corner;
    corner.id = 7;
    corner.map_name = "corner.map";
    corner.turns = 4;
    turning.modules = {corner};
    // Must come before the names are asked for: it adds the modules that the turned numbers below
    // refer to.
    ASSERT_TRUE(turning.AddTurnedCopies({256, 256, 256}));
    const std::int32_t s = Orientation::ID_STRIDE;
    // A turned copy's number is the piece's own plus ID_STRIDE for each quarter turn: 7 + s is
    // turned 90, 7 + 3 * s is turned 270. The turns are listed once each and in rising order,
    // although 270 comes first here and 90 twice. The unturned piece was not placed, so nothing is
    // said of it.
    EXPECT_EQ(BuildLog::Names({origin(7 + 3 * s), origin(7 + s), origin(7 + s)}, turning),
              (std::vector<std::string>{"corner.map (turned 90, turned 270)"}));
}

TEST_F(Pipeline, LogListsTheLayoutsMapFiles) {
    world.WriteSettings({{"client_path", world.WriteClient()}});
    ASSERT_EQ(world.Run({"--seed", "9"}), 0);
    const std::vector<std::string> log = Lines(world.root.Read("maps/templates/sample.log"));
    // The heading and at least one map file; an empty log would otherwise pass as sorted.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], BuildLog::HEADER);
    // Sorting starts at the second line, since the heading is not one of the names.
    EXPECT_TRUE(std::is_sorted(log.begin() + 1, log.end()));
}

TEST_F(Pipeline, PreviewLegendAgreesWithTheLogAndTheTemplateFile) {
    world.WriteSettings({{"client_path", world.WriteClient()}, {"x", "6"}, {"y", "6"}});
    ASSERT_EQ(world.Run({"--seed", "21"}), 0) << messages.all;
    const std::string svg = world.root.Read("maps/templates/sample.svg");
    ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
    // Legend rows: data-count and the map name that follows.
    std::vector<std::string> names;
    int placed = 0;
    // Goes from one legend row to the next by searching for its class attribute, each time one
    // character past the last find, so that the same row is not found again.
    for (std::size_t at = svg.find("class=\"legend-entry\""); at != std::string::npos;
         at = svg.find("class=\"legend-entry\"", at + 1)) {
        // The text data-count=" is 12 characters long, so count points at the first digit and the
        // number runs up to the next quote.
        const std::size_t count = svg.find("data-count=\"", at) + 12;
        placed += std::stoi(svg.substr(count, svg.find('"', count) - count));
        // The name is the text between the end of that element's opening tag and the next "<".
        const std::size_t name = svg.find("legend-name", at);
        const std::size_t begin = svg.find('>', name) + 1;
        names.push_back(svg.substr(begin, svg.find('<', begin) - begin));
    }
    // The log is sorted and the legend need not be, so the names are sorted before the two lists
    // are compared.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> log = Lines(world.root.Read("maps/templates/sample.log"));
    EXPECT_EQ(names, std::vector<std::string>(log.begin() + 1, log.end()));
    const std::string mtf = world.root.Read("maps/templates/sample.mtf");
    // Every placed piece has to appear in a legend count. The check takes 20 bytes of the template
    // file for each piece beyond a fixed 50: 36 pieces make 50 + 36 * 20 = 770 bytes, and (770 -
    // 50) / 20 gives 36 again.
    EXPECT_EQ(static_cast<std::size_t>(placed), (mtf.size() - 50) / 20);
}

}  // namespace

// The layouts of a pack grow a few at once, ahead of their turn, yet each
// level tells what its growth found at its turn, after the line that starts
// it and before its build; and each layout is the one its seed grows alone.
TEST_F(Pipeline, PackLevelsGrownAheadTellTheirLinesAtTheirTurn) {
    // (The stand-in client writes sample.map only: each level's build fails
    // after the client, which is all this needs.)
    world.WriteSettings({{"client_path", world.WriteClient()}});
    // Each level takes the seed after the one before it: pk01 has 5 and pk06 has 10, hence the 4 +
    // n in the checks below.
    world.Run({"--name", "pk", "--count", "6", "--seed", "5"});
    const std::vector<std::string> lines = Lines(messages.all);
    // Shared by all searches below and only ever moved forward, so finding every text also proves
    // the order of the lines across all six levels.
    std::size_t at = 0;
    // The index of the first line from at on that starts with text.
    const auto next_line = [&](const std::string& text) {
        while (at < lines.size() && lines[at].rfind(text, 0) != 0) ++at;
        // at stays on the line found, which does no harm because each text sought differs from the
        // one before. Once a text is missing, at is at the end and the later searches fail too.
        return at < lines.size();
    };
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(next_line("level pk0" + std::to_string(n) + " (seed " + std::to_string(4 + n) + ")"));
        EXPECT_TRUE(next_line("foundry: "));
        EXPECT_TRUE(next_line("seed: " + std::to_string(4 + n)));
        EXPECT_TRUE(next_line("estimate: "));
        EXPECT_TRUE(next_line("layout: "));
        EXPECT_TRUE(next_line("running the client "));
    }
    // pk05 was grown with seed 4 + 5 = 9, so the single run below with seed 9 must write the same
    // bytes. A difference would mean that layouts growing side by side affect one another.
    const std::string grown_ahead = world.root.Read("maps/templates/pk05.mtf");
    world.Run({"--name", "alone", "--seed", "9"});
    EXPECT_EQ(world.root.Read("maps/templates/alone.mtf"), grown_ahead);
}
