// Settings: locating Velloran.INI, defaults, loading, the default file, writing
// [globals] back, and the foundry summary.
#include "foundation/config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/descriptor_writer.h"
#include "foundation/foundry.h"
#include "foundation/profile_reader.h"
#include "foundation/summary_loader.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::TempDir;

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::NativePath;
using test_support::NativeText;
using test_support::WriteBytes;

namespace {

// This platform's separator as text, and a program's file name on it.
const std::string SEP(1, platform::Separator());
std::string Program(const char* base) { return platform::ProgramName(base); }

// What a front end shows of each warning.
std::vector<std::string> Messages(const std::vector<Status>& warnings) {
    std::vector<std::string> lines;
    for (const Status& w : warnings) lines.push_back(w.Message());
    return lines;
}

// A fake installation: the programs live in D = <tmp>/q2/tools/velloran/bin/, so the
// default foundry is <tmp>/q2/tools/velloran/maps/S2/ and the game's maps <tmp>/q2/baseq2/maps/.
class SettingsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // Only bin/ is made here. The source directory stays absent until a test calls
        // MakeSourceDirectory(), so each test decides whether Load() has a place to write
        // summary.INI.
        std::filesystem::create_directories(root_ / "q2/tools/velloran/bin");
        // The trailing slash matters: the expected paths are formed by appending straight to d_.
        d_ = root_ / "q2/tools/velloran/bin/";
        // This only points config_ at the file, and nothing is read yet. A test first writes the
        // INI it wants and then calls Load().
        config_.settings_path = SettingsFileBeside(d_ + "server");
    }
    // The path is spelled out by hand, not taken from config_, so that it can serve as the
    // expected result of SettingsFileBeside().
    std::string Ini() const { return d_ + "Velloran.INI"; }
    // The default source directory, created so that summary.INI can be written there.
    std::string MakeSourceDirectory() const {
        std::filesystem::create_directories(root_ / "q2/tools/velloran/maps/S2");
        // The path keeps its "bin/../maps" form because Config joins a relative directory to the
        // settings directory without shortening it. Expected messages that contain this path would
        // not match a tidied one.
        return d_ + NativePath("../maps/S2/");
    }

    TempDir root_;
    std::string d_;
    Config config_;
};

TEST_F(SettingsTest, SettingsFileBesideTheProgram) {
    EXPECT_EQ(config_.settings_path, Ini());
    // Only the folder of the program path counts, so the server and the client share one settings
    // file.
    EXPECT_EQ(SettingsFileBeside(d_ + "client"), Ini());
    EXPECT_EQ(config_.SettingsDirectory(), d_);
}

TEST_F(SettingsTest, DefaultsWithoutSettingsFile) {
    Config& s = config_;
    s.Load();
    EXPECT_EQ(s.template_directory, d_ + NativePath("../maps/templates/"));
    EXPECT_EQ(s.source_directory, d_ + NativePath("../maps/S2/"));
    // DefaultTargetDirectory() returns its path without a closing separator, and loading adds one,
    // as directories are held with it.
    EXPECT_EQ(s.target_directory, platform::DefaultTargetDirectory(d_) + SEP);
    EXPECT_EQ(s.client_path, d_ + Program("client"));
    EXPECT_EQ(s.quake_i_qbsp, d_ + Program("qbsp"));
    EXPECT_EQ(s.quake_i_light, d_ + Program("light"));
    EXPECT_EQ(s.quake_i_vis, d_ + Program("vis"));
    EXPECT_EQ(s.quake_ii_qbsp, d_ + Program("qbsp3"));
    EXPECT_EQ(s.quake_ii_vis, d_ + Program("qvis3"));
    EXPECT_EQ(s.quake_ii_light, d_ + Program("qrad3"));
    EXPECT_EQ(s.game_type, 2);
    EXPECT_EQ(s.x, 4);  // not the constructor's 8, 8, 2
    EXPECT_EQ(s.y, 4);
    EXPECT_EQ(s.z, 2);
    EXPECT_FLOAT_EQ(s.percent_to_fill, 0.6f);
    EXPECT_TRUE(s.empty_directory_keys.empty());
    EXPECT_FALSE(std::filesystem::exists(Ini()));  // loading writes no settings file
}

TEST_F(SettingsTest, ValuesFromFile) {
    MakeSourceDirectory();
    // The text mixes what a hand-edited file may hold: CR LF line ends, a capitalised section and
    // key, blanks round the equals sign, and a directory without its closing separator.
    WriteBytes(Ini(),
               "; comment\r\n[Globals]\r\n"
               "Template_Directory = \r\n"
               "source_directory=" +
                   d_ +
                   "../maps/S2\r\n"
                   "target_directory=/games/q2/baseq2/maps/\r\n"
                   "game_type=1\r\n"
                   "client_path=/opt/v/client\r\n"
                   "quake_ii_qbsp=q2tool -bsp\r\n"
                   "[template_settings]\r\nx=10\r\nz=1\r\npercent_to_fill= 0.75x\r\n");
    Config& s = config_;
    s.Load();
    // A key that is present but empty does not fall back to the default. The separator is added to
    // the empty text, which leaves the root, and the key is noted in empty_directory_keys under
    // its declared lower-case name.
    EXPECT_EQ(s.template_directory, SEP);
    // The separator is added only where it is missing: this value gains one, while
    // target_directory already ends in a slash and stays as typed.
    EXPECT_EQ(s.source_directory, d_ + "../maps/S2" + SEP);
    EXPECT_EQ(s.target_directory, "/games/q2/baseq2/maps/");
    EXPECT_EQ(s.empty_directory_keys, std::vector<std::string>{"template_directory"});
    EXPECT_EQ(s.game_type, 1);
    EXPECT_EQ(s.client_path, "/opt/v/client");
    EXPECT_EQ(s.quake_ii_qbsp, "q2tool -bsp");
    // Defaults apply key by key. This tool is not in the file, so it keeps its default although
    // its neighbour quake_ii_qbsp was set; in the same way y stays 4 between x=10 and z=1.
    EXPECT_EQ(s.quake_ii_vis, d_ + Program("qvis3"));
    EXPECT_EQ(s.x, 10);
    EXPECT_EQ(s.y, 4);
    EXPECT_EQ(s.z, 1);
    EXPECT_FLOAT_EQ(s.percent_to_fill, 0.75f);
}

TEST_F(SettingsTest, PercentToFillTakesTheDecimalPrefix) {
    // Reading stops at the first character that cannot continue the number, so "-0.25x" gives
    // -0.25. Text with no number at all gives 0, not the default 0.6, because the key is present.
    // No range is applied at this stage, which is why the negative value comes through.
    const std::pair<const char*, float> cases[] = {
        {"0.60", 0.6f}, {"  .5", 0.5f}, {"1", 1.0f}, {"abc", 0.0f}, {"", 0.0f}, {"-0.25x", -0.25f}};
    for (const auto& [text, expected] : cases) {
        WriteBytes(Ini(), std::string("[template_settings]\npercent_to_fill=") + text + "\n");
        // The same object is loaded again for each case, so a load that failed to overwrite the
        // field would show: "abc" comes right after "1" and must give 0.
        config_.Load();
        EXPECT_FLOAT_EQ(config_.percent_to_fill, expected) << text;
    }
}

TEST_F(SettingsTest, EmptyDirectoriesBecomeTheRoot) {
    MakeSourceDirectory();
    WriteBytes(Ini(), "[globals]\ntemplate_directory=\ntarget_directory=\n");
    config_.Load();
    EXPECT_EQ(config_.template_directory, SEP);
    EXPECT_EQ(config_.target_directory, SEP);
    // source_directory is absent, not empty, so it takes its default and is not named here.
    EXPECT_EQ(config_.empty_directory_keys,
              (std::vector<std::string>{"template_directory", "target_directory"}));
}

// The text of the default settings file for settings directory d.
std::string DefaultFileText(const std::string& d) {
    // The target appears twice in the file, once as advice in a comment and once as the value, and
    // both must agree with the platform's default.
    const std::string target = platform::DefaultTargetDirectory(d) + SEP;
    // Each element is one line without its end; the loop below adds the line ends and NativeText
    // turns them into the platform's form. Program names go through Program(), since their file
    // names depend on the platform.
    const std::vector<std::string> lines = {
        "; This INI file is read by " + Program("server") + ", " + Program("client") + " and " +
            Program("foundry") + ".",
        "; It is highly recommended that prior to editing this file, you first",
        "; create a backup.",
        ";",
        "[globals]",
        ";",
        "; The template directory specifies where the template files will be written.",
        "template_directory=" + d + NativePath("../maps/templates/"),
        ";",
        "; The source directory specifies the location of the prefab foundry.",
        "source_directory=" + d + NativePath("../maps/S2/"),
        ";",
        "; The target directory specifies where the map files will be written.",
        "; It is highly recommended that this be set to " + target,
        "; Of course you should ensure that this corresponds to your machine's",
        "; current configuration.",
        "target_directory=" + target,
        ";",
        "; The game type picks the compile tools the server runs on the level:",
        "; 1= the Quake I tools (quake_i_*), any other value the Quake II tools",
        "; (quake_ii_*); 2= Quake2, the game the levels are made for.",
        "game_type=2",
        ";",
        "; The client path is the location of the client program (" + Program("client") +
            " by default),",
        "; which the server runs to write the level's .map file.",
        "client_path=" + d + Program("client"),
        ";",
        "; The location of the Quake I BSP tool (" + Program("qbsp") + " by default), run on the level's .map",
        "quake_i_qbsp=" + d + Program("qbsp"),
        ";",
        "; The location of the Quake I lighting tool (" + Program("light") + " by default), run on the level's name",
        "quake_i_light=" + d + Program("light"),
        ";",
        "; The location of the Quake I visibility tool (" + Program("vis") + " by default), run on the level's .bsp",
        "quake_i_vis=" + d + Program("vis"),
        ";",
        "; The location of the Quake II BSP tool (" + Program("qbsp3") + " by default), run on the level's .map",
        "quake_ii_qbsp=" + d + Program("qbsp3"),
        ";",
        "; The location of the Quake II visibility tool (" + Program("qvis3") + " by default), run on the level's .bsp",
        "quake_ii_vis=" + d + Program("qvis3"),
        ";",
        "; The location of the Quake II lighting tool (" + Program("qrad3") + " by default), run on the level's name",
        "quake_ii_light=" + d + Program("qrad3"),
        ";",
        "; This next set of variables sets the size of the grid, in cells, the level grows on:",
        "; x and y at least 3, z at least 1, none above 1024. The game's limits hold a",
        "; level of the bundled foundry to about 20x20x2 at the default fill.",
        "[template_settings]",
        "x=4",
        "y=4",
        "z=2",
        "; This next line sets the share of the grid's cells a layout must fill,",
        "; a fraction from 0 to 1 (0.60 fills 60 % of the grid).",
        "; It is highly recommended that you not exceed 0.75.",
        "percent_to_fill=0.600000",
    };
    // The count guards the table itself: if a comma is lost, the compiler joins two neighbouring
    // literals into one element, and this would drop to 55 without any other sign.
    EXPECT_EQ(lines.size(), 56u);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return NativeText(text);
}

TEST_F(SettingsTest, WriteDefaultFileWritesTheCommentedDefaults) {
    MakeSourceDirectory();
    ASSERT_TRUE(config_.WriteDefaultFile());
    // The whole file is compared byte for byte, so any change to the wording, order or line ends
    // of the default file has to be made in DefaultFileText() too.
    EXPECT_EQ(ReadBytes(Ini()), DefaultFileText(d_));
    EXPECT_EQ(root_.Entries("q2/tools/velloran/bin"), std::vector<std::string>{"Velloran.INI"});

    // The file reads back as the same settings.
    Config written = config_;
    // No Load() came before the copy, so written holds what WriteDefaultFile() itself left in the
    // object. The comparisons below therefore check that the values in memory and the values in
    // the file agree.
    config_.Load();
    EXPECT_EQ(config_.template_directory, written.template_directory);
    EXPECT_EQ(config_.target_directory, written.target_directory);
    EXPECT_EQ(config_.quake_ii_light, written.quake_ii_light);
    EXPECT_EQ(config_.x, 4);
    EXPECT_FLOAT_EQ(config_.percent_to_fill, 0.6f);
}

TEST_F(SettingsTest, WriteDefaultFileWritesFixedGridSize) {
    // x, y, z in memory play no part: the default file always says 4, 4, 2.
    MakeSourceDirectory();
    // The old file says 9 throughout and is never loaded, so a 9 in the result would mean that the
    // old file had been merged instead of replaced.
    WriteBytes(Ini(), "[template_settings]\nx=9\ny=9\nz=9\n");
    ASSERT_TRUE(config_.WriteDefaultFile());
    const std::string text = ReadBytes(Ini());
    // The leading line end ties x to the start of a line, and the single search string also
    // requires the three keys to follow one another directly.
    EXPECT_NE(text.find(NativeText("\nx=4\ny=4\nz=2\n")), std::string::npos);
}

TEST_F(SettingsTest, WriteDefaultFileNamesTheFileAndWhyItFailed) {
    config_.settings_path = SettingsFileBeside(root_ / "missing/server");
    const Status missing = config_.WriteDefaultFile();
    ASSERT_TRUE(missing.Failed());
    EXPECT_EQ(missing.Text(), config_.settings_path + ": the directory is not writable");
    // A missing settings folder is reported, not created.
    EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));

    // A folder in the file's place is left as it is.
    config_.settings_path = root_ / "Velloran.INI";
    std::filesystem::create_directory(config_.settings_path);
    const Status folder = config_.WriteDefaultFile();
    EXPECT_EQ(folder.File(), config_.settings_path);
    // Message() gives the cause alone and File() the path; Text(), as checked above for the
    // missing folder, joins the two with a colon.
    EXPECT_EQ(folder.Message(), "it is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(config_.settings_path));
}

TEST_F(SettingsTest, CheckRangesNamesTheFileOnlyForValuesFromIt) {
    MakeSourceDirectory();
    // x=2 lies just below its minimum of 3 and y=5 is within range. z=2000 is too large but is
    // never judged, because the override below takes its place.
    WriteBytes(Ini(), "[template_settings]\nx=2\ny=5\nz=2000\n");
    // The override has to be set before loading, as that is when it displaces the file's value.
    // Its 0 is below the minimum of 1 for z, so two values are refused in all: x from the file and
    // z from the command line.
    config_.overrides["z"] = "0";
    config_.LoadFile();
    const std::vector<Status> refused = config_.CheckRanges();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].Message(), "setting x in " + Ini() + " is 2: it must be from 3 to 1024");
    EXPECT_EQ(refused[0].File(), Ini());
    EXPECT_EQ(refused[1].Message(), "setting z (from the command line) is 0: it must be from 1 to 1024");
    // No file is given for a value from the command line, so a front end does not send the user to
    // an INI that is not at fault.
    EXPECT_EQ(refused[1].File(), "");
}

TEST_F(SettingsTest, SaveGlobalsKeepsTheFileAndAddsMissingKeys) {
    VELLORAN_SKIP_ON_WINDOWS(
        "the system's profile write under Wine rewrites the whole file in CR LF and adds keys "
        "after a section's trailing comments; win32_platform_test checks the programs' own files");
    MakeSourceDirectory();
    // The file is built in two halves so that the test can find what was added between them. head
    // holds just two of the [globals] keys; all the others have to be added.
    const std::string head =
        "; my notes\n[globals]\n; where templates go\n"
        "template_directory=/t\n"
        "game_type=1\n";
    // By position "; grid" still belongs to [globals], but it describes the section that follows.
    // Keys appended right before the [template_settings] header would separate the comment from
    // its section.
    const std::string tail = "; grid\n[template_settings]\nx=7\n; keep\npercent_to_fill=0.5\n";
    WriteBytes(Ini(), head + tail);
    Config& s = config_;
    s.Load();
    // This key is missing from the file and changed after loading, so it must be added with the
    // new value, while the other missing keys are added with their defaults.
    s.client_path = "/changed/client";
    ASSERT_TRUE(s.SaveGlobals());

    // In the check below, rfind with position 0 can match only at the very start, so it tests a
    // prefix without searching the rest of the text.
    const std::string text = ReadBytes(Ini());
    // Every original line stays, in order; [template_settings] is untouched.
    EXPECT_EQ(text.rfind("; my notes\n[globals]\n; where templates go\ntemplate_directory=/t/\n"
                         "game_type=1\n",
                         0),
              0u)
        << text;
    // The sizes are unsigned, so without this check a shorter text would wrap the subtraction
    // round to a huge offset and substr would throw instead of failing the test plainly.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The missing [globals] keys were added inside [globals], before the comment of the next
    // section.
    const std::size_t start = head.size() + 1;  // "/t" became "/t/"
    ASSERT_GE(text.size(), start + tail.size());
    const std::string added = text.substr(start, text.size() - start - tail.size());
    // The order is part of the expectation. template_directory and game_type do not appear, since
    // the file already had them and a second copy would be a duplicate key.
    EXPECT_EQ(added, "source_directory=" + d_ +
                         "../maps/S2/\n"
                         "target_directory=" +
                         d_ +
                         "../../../baseq2/maps/\n"
                         "client_path=/changed/client\n"
                         "quake_i_qbsp=" +
                         d_ +
                         "qbsp\n"
                         "quake_i_light=" +
                         d_ +
                         "light\n"
                         "quake_i_vis=" +
                         d_ +
                         "vis\n"
                         "quake_ii_qbsp=" +
                         d_ +
                         "qbsp3\n"
                         "quake_ii_vis=" +
                         d_ +
                         "qvis3\n"
                         "quake_ii_light=" +
                         d_ + "qrad3\n");
    EXPECT_EQ(root_.Entries("q2/tools/velloran/bin"), std::vector<std::string>{"Velloran.INI"});
}

// An unreadable Velloran.INI, or one saved as UTF-16, gave a run on the
// defaults without a word (and UTF-16 got a UTF-8 [globals] appended): both
// are refused, naming the file and the cause.
TEST_F(SettingsTest, SettingsFileThatCannotBeReadIsRefused) {
    MakeSourceDirectory();
    // The length is given because the text is full of NULs: 2 bytes of byte order mark and 9
    // characters of 2 bytes each make the 20.
    const std::string utf16("\xFF\xFE[\0g\0l\0o\0b\0a\0l\0s\0]\0\n\0", 20);
    // The literal is split before the 5 because "\05" would be read as a single octal escape
    // instead of a NUL and a digit.
    const std::string utf16_big_endian("\xFE\xFF\0[\0x\0=\0" "5", 11);
    // Each problem is searched for inside the message, so a row need give only the part that sets
    // it apart; the first row spells out the full sentence with the path.
    const struct {
        const char* name;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"UTF-16", utf16, "the settings file " + Ini() + " is saved as UTF-16, which velloran cannot read"},
        {"UTF-16 big-endian", utf16_big_endian, "is saved as UTF-16"},
        {"NUL bytes", std::string("[globals]\0x=1\n", 14), "holds NUL bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Ini(), c.bytes);
        config_.Load();
        ASSERT_FALSE(config_.problems.empty());
        EXPECT_NE(config_.problems[0].Message().find(c.problem), std::string::npos) << config_.problems[0].Message();
        // A refused file must stay byte for byte as it was: loading may not convert, extend or
        // replace it.
        EXPECT_EQ(ReadBytes(Ini()), c.bytes);
    }
#ifndef _WIN32
    if (::geteuid() != 0) {  // (permission bits do not stop root)
        WriteBytes(Ini(), "[globals]\n");
        ::chmod(Ini().c_str(), 0);
        config_.Load();
        ASSERT_FALSE(config_.problems.empty());
        // The ending is the system's own text for a refused access, which is one more reason why
        // this part runs on POSIX systems only.
        EXPECT_EQ(config_.problems[0].Message(), "cannot read the settings file " + Ini() + ": Permission denied");
        ::chmod(Ini().c_str(), 0644);
    }
#endif
}

// Keys of [globals] edited while a run went on were put back to the loaded
// values at its end: only what the run changed is written, into the file as
// it is then.
TEST_F(SettingsTest, SaveGlobalsKeepsWhatWasEditedMeanwhile) {
    MakeSourceDirectory();
    WriteBytes(Ini(), "[globals]\ntemplate_directory=/t/\nclient_path=/a/client\ngame_type=2\n");
    config_.Load();
    // Load() gave 2, so this is the only key that differs from what was loaded. template_directory
    // is still /t/ in memory, and writing every key back would undo the user's /edited/ below.
    config_.game_type = 1;  // what the run changed
    // Meanwhile the user edits the file.
    WriteBytes(Ini(), "[globals]\ntemplate_directory=/edited/\nclient_path=/a/client\ngame_type=2\n; new note\n");
    // Saving has to start from the file as it is now, not from the text seen by Load(); otherwise
    // the new note would be lost along with the edited directory.
    ASSERT_TRUE(config_.SaveGlobals());
    std::string text = ReadBytes(Ini());
    std::erase(text, '\r');  // (lines written on Windows end in CR LF)
    EXPECT_NE(text.find("template_directory=/edited/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("game_type=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; new note\n"), std::string::npos) << text;
}

TEST_F(SettingsTest, SaveGlobalsReportsAnUnwritableFile) {
    config_.settings_path = SettingsFileBeside(root_ / "missing/server");
    // The folder does not exist, so loading finds no file and goes on; the failure is expected
    // only from the save that follows.
    config_.Load();
    const Status saved = config_.SaveGlobals();
    EXPECT_TRUE(saved.Failed());
    EXPECT_NE(saved.Text().find("Velloran.INI"), std::string::npos) << saved.Text();
}

// This is the exact text expected of a newly written summary.INI, with plain line ends; the test
// passes it through NativeText before comparing.
const char* const DEFAULT_SUMMARY =
    "; Prefab Foundry Summary Data File\n"
    ";\n"
    "[general]\n"
    ";\n"
    "; The description field should provide a brief friendly description of\n"
    "; the style of map that will be produced by using this Prefab Foundry.\n"
    "description=not yet described\n"
    ";\n"
    "; The gen_class_name field must match the name of the class that\n"
    "; is required to generate maps using this Foundry.\n"
    "gen_class_name=Generic\n"
    ";\n"
    "; The game_type field must be one of the following values:\n"
    "; 1= Quake\n"
    "; 2= Quake II\n"
    "; 3= Hexen II\n"
    "game_type=2\n"
    ";\n"
    "; The quantum_unit fields must equal the quantum unit size you have de-\n"
    "; cided upon for this Foundry.\n"
    "quantum_unit_x=256\n"
    "quantum_unit_y=256\n"
    "quantum_unit_z=256\n";

TEST_F(SettingsTest, MissingSummaryIsWrittenAndInitialValuesKept) {
    const std::string source = MakeSourceDirectory();
    Config& s = config_;
    // The source directory exists but holds no summary.INI. This load writes the default file
    // without reading it back, so the description stays empty and the cell sizes keep their
    // initial 256; only the second load sees "not yet described".
    s.Load();
    EXPECT_EQ(ReadBytes(source + "summary.INI"), NativeText(DEFAULT_SUMMARY));
    EXPECT_EQ(s.summary.description, "");
    EXPECT_EQ(s.summary.quantum_unit_x, 256);
    EXPECT_EQ(s.summary.quantum_unit_z, 256);

    s.Load();  // the next load reads the default file
    EXPECT_EQ(s.summary.description, "not yet described");
    EXPECT_EQ(s.summary.game_type, 2);
    EXPECT_EQ(s.summary.quantum_unit_y, 256);
    // The listing also shows that writing the summary left no temporary file beside it.
    EXPECT_EQ(root_.Entries("q2/tools/velloran/maps/S2"), std::vector<std::string>{"summary.INI"});
}

// A cell size of 0, negative or missing was taken with a warning, and the
// level leaked later: each is refused, naming the key and the file.
TEST_F(SettingsTest, SummaryWithoutAUsableCellSizeIsRefused) {
    const std::string source = MakeSourceDirectory();
    const std::string summary = source + "summary.INI";
    // SUMMARY stands for the path, which is known only at run time. Only the x line varies while y
    // and z are valid, so each case must give exactly one problem. A missing key has a message of
    // its own and is not reported as a size of 0.
    const struct {
        const char* lines;
        const char* problem;
    } cases[] = {
        {"quantum_unit_x=0\n", "setting quantum_unit_x in SUMMARY is 0: the size of a cell must be above 0"},
        {"quantum_unit_x=-256\n", "setting quantum_unit_x in SUMMARY is -256: the size of a cell must be above 0"},
        {"", "setting quantum_unit_x is missing from SUMMARY: the size of a cell must be given, in units above 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        WriteBytes(summary, std::string("[general]\n") + c.lines + "quantum_unit_y=256\nquantum_unit_z=256\n");
        config_.Load();
        std::string expected = c.problem;
        // 7 is the length of the word SUMMARY, which is swapped for the real path.
        expected.replace(expected.find("SUMMARY"), 7, summary);
        ASSERT_EQ(config_.problems.size(), 1u);
        EXPECT_EQ(config_.problems[0].Message(), expected);
    }
}

TEST_F(SettingsTest, SummaryWithoutQuantumKeysReadsZeroAndIsRefused) {
    const std::string source = MakeSourceDirectory();
    // A summary that exists but lacks the cell sizes is treated differently from one that does not
    // exist: the sizes read as 0 instead of keeping the initial 256, and each of the three axes
    // gives its own problem.
    WriteBytes(source + "summary.INI", "[General]\r\nDescription = caves \r\ngame_type=3\r\n");
    Config& s = config_;
    s.Load();
    // The blanks round the value in the file are dropped.
    EXPECT_EQ(s.summary.description, "caves");
    EXPECT_EQ(s.summary.game_type, 3);
    EXPECT_EQ(s.summary.quantum_unit_x, 0);
    EXPECT_EQ(s.summary.quantum_unit_y, 0);
    EXPECT_EQ(s.summary.quantum_unit_z, 0);
    EXPECT_EQ(s.problems.size(), 3u);
}

TEST_F(SettingsTest, SummaryReadsQuantumUnits) {
    const std::string source = MakeSourceDirectory();
    // Three different sizes are used so that a mix-up between the axes would show.
    WriteBytes(source + "summary.INI",
               "[general]\nquantum_unit_x=128\nquantum_unit_y=64\nquantum_unit_z=192\n");
    config_.Load();
    EXPECT_EQ(config_.summary.quantum_unit_x, 128);
    EXPECT_EQ(config_.summary.quantum_unit_y, 64);
    EXPECT_EQ(config_.summary.quantum_unit_z, 192);
}

TEST_F(SettingsTest, SummaryPaths) {
    EXPECT_EQ(SummaryLoader::ReadPath("/f/S2/"), "/f/S2/summary.INI");
    EXPECT_EQ(SummaryLoader::WritePath("/f/S2/"), "/f/S2/summary.INI");
    // A separator is added when the directory comes without one, and none is doubled when it is
    // already there, as in the two calls above.
    EXPECT_EQ(SummaryLoader::WritePath("/f/S2"), "/f/S2" + SEP + "summary.INI");
}

// Numbers must be numbers: anything else is a problem naming the key, the
// value and the file, while the value still reads as the profile functions read it.
TEST_F(SettingsTest, MalformedNumbersAreProblemsNamingKeyValueAndFile) {
    const std::string source = MakeSourceDirectory();
    // A decimal comma, trailing characters, an empty value and nan are refused for the fraction,
    // while a missing leading zero, a sign and an exponent are accepted. For whole numbers "2.0"
    // is refused, but blanks and a plus sign round " +7 " are not.
    const struct {
        const char* section;
        const char* line;
        const char* problem;  // empty: a valid spelling
    } cases[] = {
        {"template_settings", "percent_to_fill=0,6", "setting percent_to_fill in INI is \"0,6\": it must be a decimal number"},
        {"template_settings", "percent_to_fill=0.75x", "setting percent_to_fill in INI is \"0.75x\""},
        {"template_settings", "percent_to_fill=", "setting percent_to_fill in INI is \"\""},
        {"template_settings", "percent_to_fill=nan", "setting percent_to_fill in INI is \"nan\""},
        {"template_settings", "x=abc", "setting x in INI is \"abc\": it must be a whole number"},
        {"template_settings", "z=2.0", "setting z in INI is \"2.0\""},
        {"globals", "game_type=2x", "setting game_type in INI is \"2x\""},
        {"template_settings", "percent_to_fill=.5", ""},
        {"template_settings", "percent_to_fill=-0.25", ""},
        {"template_settings", "percent_to_fill=1e-1", ""},
        {"template_settings", "x= +7 ", ""},
        {"template_settings", "y=-3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteBytes(Ini(), "[" + std::string(c.section) + "]\n" + c.line + "\n");
        config_.Load();
        const std::vector<Status>& problems = config_.problems;
        if (!*c.problem) {
            // The streamed front() is evaluated only if the expectation fails, and then the list
            // has at least one element; on success it is not touched.
            EXPECT_TRUE(problems.empty()) << problems.front().Message();
            continue;
        }
        // One malformed value gives one problem and no more, though it also reads as some number.
        ASSERT_EQ(problems.size(), 1u);
        std::string expected = c.problem;
        expected.replace(expected.find("INI"), 3, Ini());
        // The match is on the start of the message, so the rows that repeat a kind of fault can
        // leave out the explanation after the colon.
        EXPECT_EQ(problems[0].Message().rfind(expected, 0), 0u) << problems[0].Message();
        EXPECT_EQ(problems[0].File(), Ini());
    }
    // The reading of the values themselves stays atof's and the profile functions'.
    WriteBytes(Ini(), "[template_settings]\npercent_to_fill=0,6\nx=abc\n");
    config_.Load();
    // "0,6" reads as 0 because the number ends at the comma, and "abc" reads as 0 as well. Neither
    // falls back to the defaults 0.6 and 4, so a caller has to look at problems before using the
    // values.
    EXPECT_FLOAT_EQ(config_.percent_to_fill, 0.0f);
    EXPECT_EQ(config_.x, 0);

    // The INI is emptied so that the one problem expected next can come only from the summary. "25
    // 6" must be refused as a whole and not pass quietly as 25.
    WriteBytes(Ini(), "");
    WriteBytes(source + "summary.INI",
               "[general]\nquantum_unit_x=25 6\nquantum_unit_y=128\nquantum_unit_z=128\n");
    config_.Load();
    ASSERT_EQ(config_.problems.size(), 1u);
    EXPECT_EQ(config_.problems[0].Message(),
              "setting quantum_unit_x in " + source + "summary.INI is \"25 6\": it must be a whole number");
}

TEST_F(SettingsTest, UnknownKeysAreNamedWithTheNearestKnownOne) {
    const std::string source = MakeSourceDirectory();
    // The table of known keys covers certain sections only: a key under [my own] gives no warning.
    // "Items" and "X" are known despite their capitals, and the section [Gameplay] appears in the
    // warning under its declared lower-case name.
    WriteBytes(Ini(),
               "[globals]\nsorce_directory=/x\nclient_path=c\n[template_settings]\n"
               "percent_to_fil=0.5\nX=5\n[my own]\nanything=1\n[Gameplay]\nmonster=2\nItems=3\n");
    // This key is as near to the y and z sizes as to x, and the first of them is the one
    // suggested. The missing sizes are reported in problems, so they add nothing to the warnings
    // compared here.
    WriteBytes(source + "summary.INI", "[general]\nquantum_unit=64\n");
    config_.Load();
    const std::vector<std::string> expected = {
        "setting sorce_directory in [globals] of " + Ini() +
            " is not one velloran knows and is ignored; did you mean source_directory?",
        "setting percent_to_fil in [template_settings] of " + Ini() +
            " is not one velloran knows and is ignored; did you mean percent_to_fill?",
        "setting monster in [gameplay] of " + Ini() +
            " is not one velloran knows and is ignored; did you mean monsters?",
        "setting quantum_unit in [general] of " + source +
            "summary.INI is not one velloran knows and is ignored; did you mean quantum_unit_x?",
    };
    // The order is fixed too: the settings file's warnings come first, in the order of its lines,
    // and the summary's follow.
    EXPECT_EQ(Messages(config_.warnings), expected);
    EXPECT_EQ(config_.warnings.front().File(), Ini());
    EXPECT_EQ(config_.warnings.back().File(), source + "summary.INI");
    EXPECT_EQ(config_.x, 5);  // key names match without regard to case
}

// Only the first section of a name is read: a repeat (in any case) is named
// with its file and line, in both settings files; every [population] of a
// summary is read, so a second one is no repeat.
TEST_F(SettingsTest, RepeatedSectionsAreNamedByFileAndLine) {
    const std::string source = MakeSourceDirectory();
    WriteBytes(Ini(),
               "[gameplay]\nmonsters=1\n[template_settings]\nx=5\n; note\n[GamePlay]\nmonsters=3\n"
               "[my own]\n[my own]\n[gameplay]\n");
    WriteBytes(source + "summary.INI",
               "[general]\nquantum_unit_x=64\n[population]\na=1\n[population]\nb=2\n[General]\n");
    config_.Load();
    const std::string ignored = "only the first is read, so the settings under this one are ignored; "
                                "move them into the first ";
    const std::vector<std::string> expected = {
        Ini() + ":6: the section [GamePlay] is repeated (first at line 1): " + ignored + "[GamePlay]",
        Ini() + ":10: the section [gameplay] is repeated (first at line 1): " + ignored + "[gameplay]",
        source + "summary.INI:7: the section [General] is repeated (first at line 1): " + ignored + "[General]",
    };
    EXPECT_EQ(Messages(config_.warnings), expected);
    // Each carries its file and line apart, and its text names them once.
    ASSERT_EQ(config_.warnings.size(), 3u);
    const std::pair<std::string, int> where[] = {{Ini(), 6}, {Ini(), 10}, {source + "summary.INI", 7}};
    // Text() equals the message here because the message already opens with the file and line;
    // adding them again would name the place twice.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(config_.warnings[i].File(), where[i].first);
        EXPECT_EQ(config_.warnings[i].Line(), where[i].second);
        EXPECT_EQ(config_.warnings[i].Text(), expected[i]);
    }
    // The x=5 between the repeated sections is still read, so a repeat silences only its own
    // lines.
    EXPECT_EQ(config_.x, 5);
    // population is optional, so it is checked before it is dereferenced. Its two entries, a and
    // b, come from two separate sections.
    ASSERT_TRUE(config_.summary.population.has_value());
    EXPECT_EQ(config_.summary.population->size(), 2u);
}

// 100,000 unknown keys took 86 s (each compared with every one before it)
// and gave 200,000 warnings: the first few are named, the rest counted.
TEST_F(SettingsTest, ThousandsOfUnknownKeysAreCountedNotListed) {
    const std::string source = MakeSourceDirectory();
    std::string text = "[globals]\n";
    for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + "=1\n";
    WriteBytes(Ini(), text);
    config_.Load();
    const std::vector<std::string> w = Messages(config_.warnings);
    // The one extra warning is the closing count. With 100,000 unknown keys and 99,990 in that
    // count, ten are named one by one, starting with the first in the file.
    ASSERT_EQ(w.size(), ProfileReader::MAX_NAMED_UNKNOWN_KEYS + 1);
    EXPECT_EQ(w.front().rfind("setting key0 in [globals] of " + Ini(), 0), 0u) << w.front();
    EXPECT_EQ(w.back(), "99990 more settings in " + Ini() + " are not ones velloran knows and are ignored");
}

// A relative value typed into the file is relative to the file's folder; it
// is written back as it was typed.
TEST_F(SettingsTest, RelativeValuesAreRelativeToTheSettingsFile) {
    VELLORAN_SKIP_ON_WINDOWS("the system's profile write rewrites the file; the values are the same");
    MakeSourceDirectory();
    WriteBytes(Ini(), "[globals]\nsource_directory=../maps/S2\ntemplate_directory=../maps/templates/\n"
                      "target_directory=/abs/maps\nclient_path=tools/client -v\n");
    Config& s = config_;
    s.Load();
    // Directories are resolved against the settings folder while loading, and the closing
    // separator is added then; an absolute value gets only the separator.
    EXPECT_EQ(s.source_directory, d_ + "../maps/S2/");
    EXPECT_EQ(s.template_directory, d_ + "../maps/templates/");
    EXPECT_EQ(s.target_directory, "/abs/maps/");
    EXPECT_EQ(s.client_path, "tools/client -v");
    // A program value stays in its field as typed, arguments included. It is resolved only when
    // CommandLine() builds the call, where the relative program gets the settings folder in front
    // and the extra words follow "-v".
    EXPECT_EQ(s.CommandLine(s.client_path, {"--name", "e1"}), d_ + "tools/client -v --name e1");
    ASSERT_TRUE(s.SaveGlobals());
    const std::string text = ReadBytes(Ini());
    // What goes back into the file is the relative spelling, not the resolved path, though the
    // closing separator added on loading is kept.
    EXPECT_NE(text.find("\nsource_directory=../maps/S2/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntemplate_directory=../maps/templates/\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nclient_path=tools/client -v\n"), std::string::npos) << text;
}

#ifndef VELLORAN_WINDOWS
// A directory value typed with a leading ~/ is in the home folder and is
// written back as typed; ~NAME/ and a ~ without HOME are refused naming the key.
TEST_F(SettingsTest, LeadingTildeIsTheHomeFolder) {
    const char* saved = std::getenv("HOME");
    // The text is copied at once because setenv and unsetenv may invalidate what getenv returned.
    // Later saved serves only to tell whether HOME was set at all.
    const std::string home_before = saved ? saved : "";
    const std::string home = root_ / "home/me";
    // HOME is tried with and without a closing slash, and the result must have neither a doubled
    // nor a missing one. A bare ~ is the home folder itself, whereas ~bob is refused and not
    // looked up as another user's folder.
    const struct {
        const char* value;
        std::string home;     // empty: unset
        std::string source;   // source_directory as loaded; empty: refused
        const char* problem;  // what the refusal says
    } cases[] = {
        {"~/my-foundry/", home, home + "/my-foundry/", ""},
        {"~/my-foundry", home + "/", home + "/my-foundry/", ""},
        {"~", home, home + "/", ""},
        {"~bob/foundry/", home, "", "only a leading ~/ (your home folder) is expanded"},
        {"~/my-foundry/", "", "", "~ names no home folder here (HOME is not set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " with HOME " + (c.home.empty() ? "unset" : c.home));
        if (!c.home.empty())
            ::setenv("HOME", c.home.c_str(), 1);
        else
            ::unsetenv("HOME");
        WriteBytes(Ini(), "[globals]\nsource_directory=" + std::string(c.value) + "\n");
        Config& s = config_;
        s.Load();
        // An empty source marks a row that must be refused; such a row ends here, without saving.
        if (c.source.empty()) {
            ASSERT_EQ(s.problems.size(), 1u);
            EXPECT_NE(s.problems[0].Message().find("setting source_directory in " + Ini() + " is \"" +
                                                   c.value + "\": " + c.problem),
                      std::string::npos)
                << s.problems[0].Message();
            continue;
        }
        EXPECT_TRUE(s.problems.empty());
        EXPECT_EQ(s.source_directory, c.source);
        ASSERT_TRUE(s.SaveGlobals());
        // The search string has no line end after the value, so "~/my-foundry" also matches when
        // it is written back with a closing separator. What matters is that the ~ was not replaced
        // by the home folder.
        EXPECT_NE(ReadBytes(Ini()).find("\nsource_directory=" + std::string(c.value)), std::string::npos);
    }
    // The environment belongs to the whole process, so HOME is put back for the tests that run
    // after this one, and is unset again if it was not set before.
    if (saved)
        ::setenv("HOME", home_before.c_str(), 1);
    else
        ::unsetenv("HOME");
}
#endif

// A program value that names a file is the program, blanks and all; a quoted
// program may carry arguments; the value is written back exactly as read.
TEST_F(SettingsTest, ProgramPathsWithBlanks) {
    const std::string game = root_ / "Quake 2/";
    std::filesystem::create_directories(game + "tools");
    // Empty files are enough, since a value counts as a program path when it names an existing
    // file; nothing is run here.
    WriteBytes(game + "q2tool", "");
    WriteBytes(game + "tools/qbsp3", "");
    MakeSourceDirectory();
    // In the first row the whole value is an existing file, so the blank in "Quake 2" does not
    // split it. In the last row no such file exists, so the value is split at its blanks and the
    // program becomes everything up to "Quake". Quotes settle the matter for a program with
    // arguments, and they are not part of the resulting words.
    const struct {
        std::string value;
        std::vector<std::string> words;
    } cases[] = {
        {game + "q2tool", {game + "q2tool", "x.map"}},
        {"\"" + game + "q2tool\" -bsp", {game + "q2tool", "-bsp", "x.map"}},
        {"\"" + game + "q2tool\" -bsp -basedir \"" + game + "\"",
         {game + "q2tool", "-bsp", "-basedir", game, "x.map"}},
        {"\"" + game + "q2tool\"", {game + "q2tool", "x.map"}},
        {game + "tools/qbsp3", {game + "tools/qbsp3", "x.map"}},
        {"q2tool -bsp", {"q2tool", "-bsp", "x.map"}},  // a bare name is looked up on PATH
        {game + "missing -bsp", {root_ / "Quake", "2/missing", "-bsp", "x.map"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteBytes(Ini(), NativeText("[globals]\nquake_ii_qbsp=" + c.value + "\n"));
        Config& s = config_;
        s.Load();
        EXPECT_EQ(s.quake_ii_qbsp, c.value);
        // The command line is split again before comparing, so the test depends on the words a
        // program would receive and not on how CommandLine() quotes them.
        EXPECT_EQ(platform::SplitCommandLine(s.CommandLine(s.quake_ii_qbsp, {"x.map"})), c.words);
        ASSERT_TRUE(s.SaveGlobals());
        EXPECT_EQ(platform::ProfileLookup(ReadBytes(Ini()), "globals", "quake_ii_qbsp", true), c.value);
    }
}

TEST_F(SettingsTest, OverridesServeOneRunAndAreNotWrittenBack) {
    MakeSourceDirectory();
    WriteBytes(Ini(), NativeText("[globals]\nsource_directory=../maps/S2/\n[template_settings]\nx=abc\n"));
    Config& s = config_;
    // Both overrides displace a value in the file: a valid relative directory, and an x that would
    // otherwise be reported as malformed.
    s.overrides = {{"source_directory", "elsewhere"}, {"x", "6"}};
    s.Load();
    // A relative directory from the command line is resolved against the current directory, where
    // the user typed it, and not against the settings folder as a value from the file would be.
    EXPECT_EQ(s.source_directory,
              (std::filesystem::current_path() / "elsewhere").string() + SEP);
    EXPECT_EQ(s.x, 6);
    EXPECT_TRUE(s.problems.empty());  // the file's x is not used in this run
    ASSERT_TRUE(s.SaveGlobals());
    // The file keeps its own directory. The resolved override is in memory at this point and must
    // not be taken for a change made by the run.
    EXPECT_EQ(platform::GetPrivateProfileString("globals", "source_directory", "", Ini()),
              "../maps/S2/");
}

// The [globals] keys go back in one replacement of the file, not one per key.
TEST_F(SettingsTest, SaveGlobalsReplacesTheFileOnce) {
    VELLORAN_SKIP_ON_WINDOWS("counts the temporary files of the POSIX write");
    MakeSourceDirectory();
    WriteBytes(Ini(), "[globals]\n");
    config_.Load();
    // Every replacement takes a fresh temporary name, numbered in turn.
    const auto number = [&] {
        // Asking for a name uses up a number, so the probe itself counts. The digits at the end of
        // the name are cut out by finding the last character that is not a digit.
        const std::string t = platform::TemporaryPathFor(Ini());
        return std::stoi(t.substr(t.find_last_not_of("0123456789") + 1));
    };
    const int before = number();
    ASSERT_TRUE(config_.SaveGlobals());
    // If the first probe gets n, the single replacement takes n + 1 and this probe gets n + 2. One
    // replacement per key would move the number much further, as [globals] starts out empty.
    EXPECT_EQ(number(), before + 2);
    // A key from the end of the list is looked for, to show that the one replacement carried the
    // other keys as well.
    EXPECT_NE(ReadBytes(Ini()).find("quake_ii_light="), std::string::npos);
}

TEST_F(SettingsTest, LoadFoundryStartsFromAnEmptyFoundry) {
    const std::string source = MakeSourceDirectory();
    PrefabModule m;
    m.id = 7;
    m.map_name = "a.map";
    m.extent = {1, 1, 1};
    // One cell in a 1x1x1 extent is enough for a module that the foundry accepts; the test needs
    // only something it can count.
    m.cells.push_back(Cell());
    ASSERT_TRUE(DescriptorWriter().Write(source + "a.mmd", m));
    Config& s = config_;
    // The settings have to be loaded first, because both the source directory and the cell sizes
    // passed to the foundry come from them.
    s.Load();
    Foundry foundry;
    ASSERT_TRUE(foundry.Load(s.source_directory, s.QuantumUnits()));
    // The second load on the same object must replace the first one's modules; if it added to
    // them, the size would be 2.
    ASSERT_TRUE(foundry.Load(s.source_directory, s.QuantumUnits()));
    EXPECT_EQ(foundry.size(), 1u);
}

TEST_F(SettingsTest, EveryKeyIsDeclaredOnce) {
    std::vector<std::string> names;
    // The section is part of the name, so the same key in two different sections is not taken for
    // a duplicate.
    for (const ProfileKey& k : Config::Keys()) names.push_back(std::string(k.section) + "." + k.key);
    // Declaring a new key changes this number, so it has to be raised here together with the
    // table.
    EXPECT_EQ(names.size(), 27u);
    std::sort(names.begin(), names.end());
    // Sorting puts equal names next to each other, so adjacent_find reaches the end only when no
    // name occurs twice.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(SummaryLoader::Keys().size(), 6u);
}

}  // namespace
