// What the server makes of its settings as a user writes them: paths with
// blanks and relative paths, mistakes in numbers and names, grids beyond the
// game's world, one-run overrides from the command line, and the seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "foundation/config.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "server/level_estimate.h"
#include "gameplay/live_entities.h"
#include "growth/template.h"
#include "server/server_options.h"
#include "tests/server/server_world.h"
#include "tests/support/message_log.h"
#include "tests/support/platform_skip.h"

namespace {

using test_support::NativePath;

// Splits on newlines without adding an empty last entry, so "a\nb\n" gives two lines and the tests
// can count log lines directly. Blank lines in between are kept, and an empty text gives an empty
// vector. A carriage return before the newline is dropped, so a log with Windows line ends
// compares equal too.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // On a last line without a newline nl is npos; the huge count nl - start is then clamped
        // by substr to the end of the text.
        lines.push_back(text.substr(start, nl - start));
        if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
        // The npos case needs its own branch: npos + 1 wraps to 0 and would start the loop over
        // for ever.
        start = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

class ServerSettings : public ::testing::Test {
protected:
    void SetUp() override { world.WriteOneCellFoundry(AllOneCellMasks()); }
    // A stand-in tool at path that logs and writes target/NAME.bsp as a compiler does.
    std::string Tool(const std::string& path, const std::string& name, const std::string& level = "sample") {
        // Unlike ServerWorld::WriteTool, the path and the level name are free here, so a tool can
        // sit in a folder with a blank or produce e1.bsp. The name is what the tool logs itself
        // as, which may differ from its file name.
        StandInRun run;
        run.append_to = world.root.Path("target/" + level + ".bsp");
        return WriteStandIn(path, {name, world.root.Path("tools.log"), 0, "", ""}, run);
    }
    // A stand-in client at path that logs and writes the one-room map as target/NAME.map.
    std::string Client(const std::string& path, const std::string& level = "sample") {
        world.WriteClient();
        return WriteStandIn(path, {"client", world.root.Path("tools.log"), 0,
                                   world.root.Path("tools/client.map"),
                                   world.root.Path("target/" + level + ".map")});
    }
    // Reads the file on disk instead of the loaded settings, so a test sees what the run wrote
    // back. "(absent)" keeps a missing key apart from one with an empty value.
    std::string RawValue(const std::string& key) {
        return platform::ProfileLookup(world.root.Read("bin/Velloran.INI"), "globals", key, true)
            .value_or("(absent)");
    }
    ServerWorld world;
    MessageLog messages;
};

// Game folders such as ".../common/Quake 2": a value that names a file is the
// program whole; a quoted program carries its arguments. Both are written
// back exactly as they were.
TEST_F(ServerSettings, ProgramsInAFolderWithABlank) {
    const std::string game = world.root.Path("Quake 2/");
    const std::string client = Client(game + "client");
    const std::string q2tool = Tool(game + "q2tool", "q2tool");
    // Here the quotes end the program's name, and what follows is its arguments. The light step
    // below gets the same path bare, blank included, to cover the other form.
    const std::string qbsp = "\"" + q2tool + "\" -bsp";
    const std::string vis = "\"" + q2tool + "\" -vis -basedir \"" + game + "\"";
    world.WriteSettings({{"client_path", client},
                         {"quake_ii_qbsp", qbsp},
                         {"quake_ii_vis", vis},
                         {"quake_ii_light", q2tool}});
    ASSERT_EQ(world.Run({"--seed", "4"}), 0) << messages.all;
    const std::string target = NativePath(world.root.Path("target"));
    const std::vector<std::string> log = Lines(world.root.Read("tools.log"));
    // One line per program, in the order they ran: client, BSP, visibility, light.
    ASSERT_EQ(log.size(), 4u) << messages.all;
    // Two blanks, because the argument list between the name and the @ is empty: the client gets
    // no arguments for a level with the default name.
    EXPECT_EQ(log[0].rfind("client  @ ", 0), 0u);
    EXPECT_EQ(log[1], "q2tool -bsp sample.map @ " + target);
    // The quoted folder must arrive as one argument without its quotes. The level's file comes
    // after the user's own arguments, as sample.bsp here, as sample.map for the BSP step and
    // without an extension for the light step.
    EXPECT_EQ(log[2], "q2tool -vis -basedir " + game + " sample.bsp @ " + target);
    EXPECT_EQ(log[3], "q2tool sample @ " + target);
    EXPECT_TRUE(messages.Contains("(1 entity checked)")) << messages.all;
    EXPECT_EQ(RawValue("client_path"), client);
    EXPECT_EQ(RawValue("quake_ii_qbsp"), qbsp);
    EXPECT_EQ(RawValue("quake_ii_vis"), vis);
}

// Relative values are relative to the settings file, wherever the server is
// started from; they are written back as typed.
TEST_F(ServerSettings, RelativeValuesAreRelativeToTheSettingsFile) {
    const std::string client = Client(world.root.Path("tools/client"));
    Tool(world.root.Path("tools/q2bsp"), "q2bsp");
    const std::string up = NativePath("../");
    world.WriteSettings({{"template_directory", up + NativePath("maps/templates")},
                         {"source_directory", up + NativePath("maps/S2/")},
                         {"target_directory", up + "target"},
                         {"client_path", up + NativePath("tools/client")},
                         {"quake_ii_qbsp", up + NativePath("tools/q2bsp")}});
    // Were the test started from bin, paths relative to the working directory and to the settings
    // file would be the same, and the test would prove nothing.
    ASSERT_NE(std::filesystem::current_path(), std::filesystem::path(world.root.Path("bin")));
    ASSERT_EQ(world.Run({"--seed", "4"}), 0) << messages.all;
    EXPECT_TRUE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
    // The client and the BSP tool. The visibility and light commands keep their empty defaults,
    // and those steps run nothing.
    EXPECT_EQ(Lines(world.root.Read("tools.log")).size(), 2u);
    if (!test_support::OnWindows()) {
        // The folder was typed without a final slash and comes back with one, yet it stays
        // relative. Windows is left out because NativePath may spell the separators differently
        // there.
        EXPECT_EQ(RawValue("template_directory"), "../maps/templates/");
        EXPECT_EQ(RawValue("client_path"), "../tools/client");
    }
}

// Two kinds of mistake: a value that cannot be read stops the run, while an unknown key only draws
// a suggestion and the run goes on with the defaults. The suggestion for percent_to_fil names
// [template_settings] although the key stands in [globals], so the search has to look across
// sections.
TEST_F(ServerSettings, MistakesAreRefusedOrNamed) {
    const struct {
        std::map<std::string, std::string> settings;
        // The temporary path is not known when the table is built; the loop puts world.Ini() in
        // place of the first "INI".
        std::string message;  // with INI for the settings file
        bool refused;
    } cases[] = {
        {{{"percent_to_fill", "0,6"}}, "setting percent_to_fill in INI is \"0,6\": it must be a decimal number", true},
        {{{"x", "abc"}}, "setting x in INI is \"abc\": it must be a whole number", true},
        {{{"percent_to_fil", "0.6"}}, "did you mean percent_to_fill in [template_settings]?", false},
        {{{"sorce_directory", "/x"}}, "did you mean source_directory?", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::map<std::string, std::string> settings = c.settings;
        // A case that should succeed gets a working client, so that the run can end with status 0.
        if (!c.refused) settings["client_path"] = world.WriteClient();
        world.WriteSettings(settings);
        // An unknown key lands in [globals] (ServerWorld puts every key it does not know there).
        std::remove(world.root.Path("maps/templates/sample.mtf").c_str());
        // A fresh log for each case, so a message from an earlier one cannot satisfy the check.
        MessageLog log;
        const int status = world.Run({"--seed", "2"});
        std::string expected = c.message;
        if (expected.find("INI") != std::string::npos)
            expected.replace(expected.find("INI"), 3, world.Ini());
        EXPECT_TRUE(log.Contains(expected)) << log.all;
        EXPECT_EQ(status != 0, c.refused) << log.all;
        // The template was removed before the run, so its presence tells about this case alone.
        EXPECT_EQ(platform::FileExists(world.root.Path("maps/templates/sample.mtf")), !c.refused)
            << log.all;
    }
}

// A server named as its own client would wait for its own lock: refused, by
// the path the server was started from (found once), before growth.
TEST_F(ServerSettings, AClientPathNamingTheServerItselfIsRefused) {
    world.root.Write("bin/server", "");
    world.WriteSettings({{"client_path", world.Exe()}});
    MessageLog log;
    EXPECT_EQ(world.Run({"--seed", "2"}), 1);
    EXPECT_TRUE(log.Contains("setting client_path in " + world.Ini() + " names the server itself"))
        << log.all;
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
}

// The client centres a level; what is wider than the world even then is
// refused before growth, naming the settings.
TEST_F(ServerSettings, GridsBeyondTheWorldAreRefused) {
    // One cell too many: 33 x 256 = 8448 units against a world of 8192, while 32 cells would fit
    // exactly.
    world.WriteSettings({{"x", "33"}, {"client_path", world.WriteClient()}});
    EXPECT_EQ(world.Run({"--seed", "2"}), 1);
    EXPECT_TRUE(messages.Contains("setting x in " + world.Ini() + " is 33 cells of quantum_unit_x = 256 "
                                  "units (in "))
        << messages.all;
    EXPECT_TRUE(messages.Contains("summary.INI): the level would be 8448 units long along x, but "
                                  "the game's world is 8192 units across"))
        << messages.all;
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
    // Cells are now 512 units high, so z = 17 gives 17 x 512 = 8704 and is too long, while x = 32
    // gives 8192 and just fits. Only z may be complained about.
    world.root.Write("maps/S2/summary.INI",
                     "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=512\n");
    world.WriteSettings({{"x", "32"}, {"z", "17"}});
    // The first run's refusal contains "along x,", so the check that x is not named needs a log of
    // its own.
    MessageLog second;
    EXPECT_EQ(world.Run({"--seed", "2"}), 1);
    EXPECT_TRUE(second.Contains("8704 units long along z")) << second.all;
    EXPECT_FALSE(second.Contains("along x,")) << second.all;
}

TEST(LevelEstimateTest, CountsBrushesAndTheLightOfVisibleFaces) {
    ServerWorld world;
    world.WriteClient();  // tools/client.map: one sealed room of 256 units, walls 16 thick
    LevelEstimate::Piece room;
    const Status measured = LevelEstimate::Measure(world.root.Path("tools/client.map"), room);
    ASSERT_TRUE(measured) << measured.Text();
    EXPECT_EQ(room.brushes, 6);
    // Floor and ceiling 17 x 17 samples, the x walls 17 x 15, the y walls
    // 15 x 15, 3 bytes each; faces against other brushes or the outside are not lit.
    EXPECT_DOUBLE_EQ(room.light_bytes, 3.0 * (2 * 289 + 2 * 255 + 2 * 225));
    const Status missing = LevelEstimate::Measure(world.root.Path("tools/none.map"), room);
    EXPECT_NE(missing.Text().find("none.map"), std::string::npos) << missing.Text();
}

TEST(LevelEstimateTest, SumsThePlacedPiecesAndNamesEachLimitPassed) {
    ServerWorld world;
    world.WriteClient();
    Foundry foundry;
    PrefabModule m;
    m.id = 7;
    m.map_name = "client.map";
    m.cells.resize(1);
    foundry.modules.push_back(m);
    LevelEstimate estimate;
    estimate.MeasureFoundry(foundry, world.root.Path("tools/"));
    ASSERT_EQ(estimate.PiecesMeasured(), 1u);
    LevelEstimate::Piece room;
    ASSERT_TRUE(LevelEstimate::Measure(world.root.Path("tools/client.map"), room));

    // Three placements of the room in a grid: three times its figures.
    Template layout;
    layout.Init({4, 4, 1});
    m.cells[0].module_id = 7;
    for (int x : {0, 1, 3}) layout.Place({x, 0, 0}, m);
    const LevelEstimate::Figures f = estimate.ForLayout(layout, 10);
    EXPECT_DOUBLE_EQ(f.brushes, 3.0 * room.brushes);
    EXPECT_DOUBLE_EQ(f.light_bytes, 3 * room.light_bytes * LevelEstimate::LIGHT_SCALE);
    EXPECT_DOUBLE_EQ(f.patches, 3 * room.patches * LevelEstimate::PATCH_SCALE);
    EXPECT_DOUBLE_EQ(f.live_entities, 3.0 * room.live_entities + 10 + LiveEntities::GAME_OWN);
    // The room's player start is not carried; the world is one entity.
    EXPECT_EQ(room.map_entities, 0);
    EXPECT_DOUBLE_EQ(estimate.ForLayout(layout, 0, 40).map_entities, 41);
    EXPECT_TRUE(LevelEstimate::Exceeded(f).empty());
    // The average cell of the foundry gives the same for three cells.
    EXPECT_DOUBLE_EQ(estimate.ForCells(3, 10).light_bytes, f.light_bytes);

    // Past the compiler's limits a figure counts once it uses more than the
    // headroom of its limit; past the game's live entities, once over.
    LevelEstimate::Figures big;
    big.brushes = 8000;
    big.light_bytes = 2050000;
    big.patches = 60000;
    big.live_entities = static_cast<double>(q2::MAX_EDICTS - LiveEntities::PLAY_ROOM);
    const std::vector<LevelEstimate::Excess> excess = LevelEstimate::Exceeded(big);
    ASSERT_EQ(excess.size(), 2u);
    EXPECT_EQ(LevelEstimate::Describe(excess),
              "8000 brushes of the 8192 the compiler takes, 2050000 bytes of light data of the "
              "2097152 the compiler takes");
    big.live_entities += 1;
    EXPECT_EQ(LevelEstimate::Exceeded(big).back().what, "live entities");
    big.map_entities = 2000;
    EXPECT_EQ(LevelEstimate::Exceeded(big).back().what, "entities");
}

TEST(LevelEstimateTest, TheBundledFoundryFillsTheLightDataAtAbout400Cells) {
    // One figure to hold the estimate to: the light step of the real compiler
    // fails at about 413 single-cell pieces of the bundled foundry.
    LevelEstimate::Piece piece;
    const Status measured = LevelEstimate::Measure(VELLORAN_SOURCE_DIR "/maps/S2/end_e.map", piece);
    ASSERT_TRUE(measured) << measured.Text();
    const double pieces = LevelEstimate::MAX_LIGHT_BYTES / piece.light_bytes;
    EXPECT_GT(pieces, 300);
    EXPECT_LT(pieces, 550);
}

// server --name e1 --size 6 6 2 --fill 0.5 --seed 3: the level's files are
// named e1, the settings file is left as it was.
TEST_F(ServerSettings, OneRunOverridesAndTheLevelsName) {
    const std::string client = Client(world.root.Path("tools/client"), "e1");
    world.WriteSettings({{"client_path", client},
                         {"quake_ii_qbsp", Tool(world.root.Path("tools/q2bsp"), "q2bsp", "e1")},
                         {"quake_ii_vis", Tool(world.root.Path("tools/q2vis"), "q2vis", "e1")},
                         {"quake_ii_light", Tool(world.root.Path("tools/q2rad"), "q2rad", "e1")}});
    // Taken before the run, because the server writes the file again at its end.
    const std::string before = world.root.Read("bin/Velloran.INI");
    ASSERT_EQ(world.Run({"--name", "e1", "--size", "6", "6", "2", "--fill", "0.5", "--seed", "3"}), 0)
        << messages.all;
    EXPECT_TRUE(messages.Contains("layout: 6 x 6 x 2 grid")) << messages.all;
    // The whole listing is compared, so a stray sample.mtf would fail the test too.
    EXPECT_EQ(world.root.Entries("maps/templates"),
              (std::vector<std::string>{"e1.log", "e1.mtf", "e1.play", "e1.svg"}));
    for (const std::string& name : world.root.Entries("target"))
        EXPECT_EQ(name.rfind("e1.", 0), 0u) << name;
    const std::string target = NativePath(world.root.Path("target"));
    const std::vector<std::string> log = Lines(world.root.Read("tools.log"));
    ASSERT_EQ(log.size(), 4u);
    // The client is told the name, so that it writes e1.map; for the default name it gets no
    // argument.
    EXPECT_EQ(log[0].rfind("client --name e1 @ ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "q2bsp e1.map @ " + target);
    EXPECT_EQ(log[2], "q2vis e1.bsp @ " + target);
    EXPECT_EQ(log[3], "q2rad e1 @ " + target);
    // 6 x 6 x 2 from the template file's header, not the settings' 4 x 4 x 1.
    const std::string mtf = world.root.Read("maps/templates/e1.mtf");
    // Stops the test before the reads at 34 and 42 could go past the end of a short file.
    ASSERT_GE(mtf.size(), 46u);
    EXPECT_EQ(static_cast<unsigned char>(mtf[34]), 6);
    EXPECT_EQ(static_cast<unsigned char>(mtf[42]), 2);
    // The [globals] keys are written back as after every run; nothing of this run's own.
    const std::string after = world.root.Read("bin/Velloran.INI");
    // Compared from this heading to the end of the file: the section holds the grid and the fill,
    // the very values overridden for this run.
    EXPECT_EQ(after.substr(after.find("[template_settings]")),
              before.substr(before.find("[template_settings]")));
    EXPECT_EQ(after.find("e1"), std::string::npos) << after;
}

TEST_F(ServerSettings, OverridesAreCheckedLikeSettings) {
    world.WriteSettings();
    const struct {
        std::vector<std::string> args;
        std::string message;
        int status;
    } cases[] = {
        {{"--size", "6", "x", "2"}, "--size: \"x\" is not a whole number", 2},
        {{"--size", "6", "6"}, "--size needs X Y Z", 2},
        {{"--fill", "0,5"}, "--fill: \"0,5\" is not a decimal number", 2},
        {{"--name", "../e1"}, "--name: \"../e1\" is no level name", 2},
        {{"--name", ""}, "--name: \"\" is no level name", 2},
        // One rule for a level name in every program: a pack named pk.v
        // would give exits to pk.v02, which the game cannot load.
        {{"--name", "pk.v", "--count", "2"}, "--name: \"pk.v\" is no level name (letters, digits", 2},
        {{"--size", "2", "6", "2"}, "setting x (from the command line) is 2: it must be from 3 to 1024", 1},
        {{"--fill", "1.5"}, "setting percent_to_fill (from the command line) is 1.500000", 1},
        {{"--foundry", "no-such-folder"}, "the foundry directory", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        MessageLog log;
        EXPECT_EQ(world.Run(c.args), c.status);
        EXPECT_TRUE(log.Contains(c.message)) << log.all;
    }
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
}

TEST_F(ServerSettings, HelpListsEveryOption) {
    world.WriteSettings();
    ASSERT_EQ(world.Run({"--help"}), 0);
    for (const char* option : {"--seed N", "--size X Y Z", "--fill F", "--foundry DIR", "--name NAME",
                               "--no-leak-check", "--tool-timeout SECONDS", "--help", "--version",
                               "-INIT", "(default: sample)"})
        EXPECT_TRUE(messages.Contains(option)) << option;
}

TEST_F(ServerSettings, VersionAndUsageErrorsAreSpelledAsByTheOtherPrograms) {
    world.WriteSettings();
    ASSERT_EQ(world.Run({"--version"}), 0);
    // The version has to be the last information logged; rfind with position 0 tests for a prefix.
    EXPECT_EQ(messages.infos.back().rfind("server ", 0), 0u);
    EXPECT_EQ(messages.infos.back().find("("), std::string::npos) << messages.infos.back();
    EXPECT_EQ(world.Run({"--frobnicate"}), 2);
    EXPECT_EQ(messages.errors.back(), "server: unknown argument \"--frobnicate\" (see server --help)");
}

// The client's room lacks a wall. Two lines in the log, client and q2bsp, prove that the compile
// step was reached all the same.
TEST_F(ServerSettings, NoLeakCheckRunsTheToolsOnALeakingMap) {
    world.WriteSettings({{"client_path", world.WriteClient(0, true)},
                         {"quake_ii_qbsp", world.WriteTool("q2bsp")}});
    EXPECT_EQ(world.Run({"--no-leak-check"}), 0) << messages.all;
    EXPECT_TRUE(messages.Contains("leak check skipped (--no-leak-check)"));
    EXPECT_EQ(Lines(world.root.Read("tools.log")).size(), 2u);
}

// Without --seed the seed is drawn afresh, so two runs in one second differ.
TEST_F(ServerSettings, SeedsDifferFromRunToRun) {
    world.WriteSettings();
    std::set<std::string> seeds;
    const std::regex seed("seed: ([0-9]+)");
    for (int run = 0; run < 3; ++run) {
        MessageLog log;
        // The status is ignored: only the logged seed matters, and no client is set.
        world.Run({});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log.all, m, seed)) << log.all;
        // Stores a copy of the digits; the match itself points into log.all, which is gone after
        // this round. Equal seeds would merge in the set and leave fewer than three.
        seeds.insert(m[1]);
    }
    EXPECT_EQ(seeds.size(), 3u);
}

// Uses no fixture, so the first run, with -INIT, has no foundry at all. One is added before the
// second run so that the settings path is what stops it.
TEST(FirstRunSettings, ASettingsFileThatIsADirectoryIsNamedSo) {
    ServerWorld world;
    std::filesystem::create_directories(world.Ini());
    MessageLog messages;
    EXPECT_NE(world.Run({"-INIT"}), 0);
    EXPECT_TRUE(messages.Contains("Unable to write default INI file!"));
    EXPECT_TRUE(messages.Contains(world.Ini() + ": it is a directory")) << messages.all;
    world.WriteOneCellFoundry(AllOneCellMasks());
    EXPECT_EQ(world.Run({"--seed", "1"}), 1);
    EXPECT_TRUE(messages.Contains("the settings file " + world.Ini() + " is a directory"));
    EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
}

}  // namespace

// The bundled foundry's levels against the limits of the compile tools: a
// grid too large for them is refused before growth, and a layout grown past
// them is grown again, all before the client would run.
TEST(LevelLimits, BundledLevelsPastTheLimitsAreRefusedOrGrownAgain) {
    const struct {
        const char* grid[3];
        const char* quantum;  // the foundry's cell size
        int status;
        const char* said;
        bool layout_written;
        bool bare_maps = false;  // the pieces' maps hold a bare world
    } cases[] = {
        {{"24", "24", "2"}, "256", 1, "cannot be built: it is expected to hold", false},
        // 1024 x 1024 x 2 cells of 8 units: fits the world, but its map would
        // run to gigabytes; refused before anything is grown or written.
        {{"1024", "1024", "2"}, "8", 1, "cannot be built: it is expected to hold", false},
        {{"20", "20", "2"}, "256", 1, "growing others until one stays within the limits", true},
        {{"8", "8", "2"}, "256", 1, "estimate: ", true},
        // Pieces of no brushes, but a deathmatch item a module: the entities
        // the gameplay stage writes pass the compiler's limit, which is known
        // before growth (it once grew 300 layouts to find out).
        {{"128", "128", "1"}, "16", 1, "entities of the 2048 the compiler takes", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.grid[0]) + " x " + c.grid[1] + " x " + c.grid[2]);
        ServerWorld world;
        std::filesystem::copy(VELLORAN_SOURCE_DIR "/maps/S2", world.root.Path("maps/S2"),
                              std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
        world.root.Write("maps/S2/summary.INI", std::string("[general]\nquantum_unit_x=") + c.quantum +
                                                    "\nquantum_unit_y=" + c.quantum +
                                                    "\nquantum_unit_z=" + c.quantum + "\n");
        if (c.bare_maps)
            for (const auto& entry : std::filesystem::directory_iterator(world.root.Path("maps/S2")))
                if (entry.path().extension() == ".map")
                    std::ofstream(entry.path()) << "{\n\"classname\" \"worldspawn\"\n}\n";
        world.WriteSettings({{"x", c.grid[0]}, {"y", c.grid[1]}, {"z", c.grid[2]}, {"percent_to_fill", "0.6"}});
        MessageLog log;
        // No client is set: a layout that is accepted is written, then the
        // build stops for want of one.
        EXPECT_EQ(world.Run({"--seed", "7"}), c.status);
        EXPECT_TRUE(log.Contains(c.said)) << log.all;
        if (!c.layout_written) {
            EXPECT_TRUE(log.Contains("nothing was grown")) << log.all;
        }
        EXPECT_EQ(platform::FileExists(world.root.Path("maps/templates/sample.mtf")), c.layout_written)
            << log.all;
        if (!c.layout_written) {
            EXPECT_TRUE(log.Contains("lower x, y, z or percent_to_fill")) << log.all;
        }
    }
}
