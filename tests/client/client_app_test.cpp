// The whole client run in-process: settings file beside the program, foundry,
// template file, and what the user is told when something is missing.
#include "client/client_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "growth/template.h"
#include "growth/template_file.h"
#include "platform/files.h"
#include "tests/client/client_world.h"
#include "tests/support/box_brush.h"
#include "tests/support/platform_skip.h"

namespace {

// The smallest prefab whose move can be read from the output: one face near the origin and one
// player start. The brush is no closed solid, so tests that measure corners use BOX_ROOM instead.
const std::string ROOM =
    "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n}\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"8 8 8\"\n}\n";

// GoogleTest builds a new fixture for each test, so files, messages and the app start afresh
// there. Runs within one test share them, and messages from an earlier run stay until
// world.messages is cleared.
class ClientRun : public ::testing::Test {
protected:
    ClientWorld world;
    ClientApp app;

    // Prepares everything a run needs except the template: settings, a foundry with 256-unit cells
    // and module 1. A test that calls Run without WriteTemplate therefore meets a missing
    // sample.mtf.
    void SetUp() override {
        world.dir.Write("bin/Velloran.INI",
                        "[globals]\ntemplate_directory=" + world.dir.Path("templates/") +
                            "\nsource_directory=" + world.dir.Path("foundry/") +
                            "\ntarget_directory=" + world.dir.Path("maps/") + "\n");
        world.dir.Write("foundry/summary.INI",
                        "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=256\n");
        world.WritePrefab("room.map", ROOM);
        world.WriteModule(1, "room.map");
        // The settings are looked for beside this path, so bin/client leads to bin/Velloran.INI.
        // The first test checks that through settings_path.
        app.executable_path = world.dir.Path("bin/client");
    }
    // Writes sample.mtf with modules at origins, as the server would.
    void WriteTemplate(const GridPos& size,
                       const std::vector<std::pair<PrefabModule, GridPos>>& placed) {
        // Init sets the grid size before any module is placed in it. The file name is fixed, so a
        // second call replaces the earlier layout.
        Template layout;
        layout.Init(size);
        for (const auto& [module, at] : placed) layout.Place(at, module);
        TemplateFile file;
        const Status stored = file.Write(world.dir.Path("templates/sample.mtf"), layout);
        // A fatal assertion returns from this helper alone; the test that called it goes on, with
        // the failure recorded.
        ASSERT_TRUE(stored) << stored.Text();
    }
    // Takes the arguments by value because the program name has to be put in front, as in a real
    // argument list. The result is the exit code: 0 for success, 1 for a run that failed, 2 for a
    // command line that was refused.
    int Run(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "client");
        return app.Run(args);
    }
    // Reads the map of the default level name; a run with --name writes elsewhere.
    std::string Map() const { return world.dir.Read("maps/sample.map"); }
};

// The old map is there to be replaced, which the full comparison of the text proves.
TEST_F(ClientRun, WritesTheIndentedMapAndSaysWhatItWrote) {
    world.dir.Write("maps/sample.map", "an old map\n");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {1, 0, 0}},
                              {ClientWorld::Module(1, "room.map"), {0, 1, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    // Cell (1, 0, 0) moves its face by 256 in x and cell (0, 1, 0) by 256 in y. Both worldspawns
    // become one entity holding both brushes. Each room brings a player start, but only the first
    // is kept, at 8 + 256 = 264.
    EXPECT_EQ(Map(), test_support::NativeText(
                         "// Game: Quake 2\n// Format: Quake2\n"
                         "{\n  \"classname\" \"worldspawn\"\n"
                         " {\n  ( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a 0 0 0 1 1\n }\n"
                         " {\n  ( 0 256 0 ) ( 0 257 0 ) ( 0 256 1 ) a 0 0 0 1 1\n }\n"
                         "}\n"
                         "{\n  \"classname\" \"info_player_start\"\n"
                         "  \"origin\"        \"264 8 8\"\n}\n"));
    EXPECT_EQ(world.Errors(), "");
    EXPECT_EQ(world.Warnings(), "");
    // The 2 entities are the joined worldspawn and the one player start that was kept.
    EXPECT_EQ(world.Infos(), "wrote " + platform::DisplayPath(world.dir.Path("maps/sample.map")) +
                                 ": 2 modules placed, 2 brushes, 2 entities\n");
    EXPECT_EQ(world.dir.Path("bin/Velloran.INI"), app.Configuration().settings_path);
}

// Covers a template that is missing and then one whose content is not a template. In both cases
// the old map has to survive, since a failed run must not touch the last good output.
TEST_F(ClientRun, TemplateThatCannotBeReadWritesNoMap) {
    world.dir.Write("maps/sample.map", "an old map\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find(world.dir.Path("templates/sample.mtf")), std::string::npos)
        << world.Errors();
    EXPECT_NE(world.Errors().find("no map written"), std::string::npos) << world.Errors();
    EXPECT_EQ(Map(), "an old map\n");

    world.dir.Write("templates/sample.mtf", "not a template at all");
    // Without this the errors of the first run would still be in the list when the second is
    // checked.
    world.messages.clear();
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("not a template file"), std::string::npos) << world.Errors();
    EXPECT_EQ(Map(), "an old map\n");
    EXPECT_EQ(world.Infos(), "");
}

// Module 7 is placed in the layout, but no descriptor is written for it, so the foundry knows
// module 1 alone.
TEST_F(ClientRun, ModuleTheFoundryLacksIsNamedWithItsCellAndNoMapIsWritten) {
    world.dir.Write("maps/sample.map", "an old map\n");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}},
                              {ClientWorld::Module(7, "room.map"), {2, 1, 0}}});
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("module 7 at cell (2, 1, 0) is not in the foundry"),
              std::string::npos)
        << world.Errors();
    // A map without the module would not be the layout: the old one stays.
    EXPECT_EQ(Map(), "an old map\n");
}

// A map with a piece missing would leak: no map is written, every missing
// piece is named, and the old map stays whole.
TEST_F(ClientRun, MissingOrUnreadablePrefabWritesNoMap) {
    world.dir.Write("maps/sample.map", "an old map\n");
    // The descriptors exist and load; just the map files they name are absent. The failure thus
    // comes when the prefabs are read, not when the foundry is loaded.
    world.WriteModule(2, "gone.map");
    world.WriteModule(3, "also_gone.map");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(2, "gone.map"), {0, 0, 0}},
                              {ClientWorld::Module(1, "room.map"), {1, 0, 0}},
                              {ClientWorld::Module(3, "also_gone.map"), {2, 0, 0}},
                              {ClientWorld::Module(2, "gone.map"), {0, 1, 0}}});
    EXPECT_EQ(Run(), 1);
    const std::string errors = world.Errors();
    EXPECT_NE(errors.find(world.dir.Path("foundry/gone.map")), std::string::npos) << errors;
    // Module 2 stands in two cells, so its message names the first and counts the other.
    EXPECT_NE(errors.find("module 2 at cell (0, 0, 0) and 1 more cell"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find(world.dir.Path("foundry/also_gone.map")), std::string::npos) << errors;
    // The count is of distinct prefab maps: three cells lack their piece, but they share two
    // files.
    EXPECT_NE(errors.find("no map written: 2 prefab maps cannot be read"), std::string::npos)
        << errors;
    EXPECT_EQ(Map(), "an old map\n");
    EXPECT_EQ(world.Infos(), "");
    // Lists the folder to show that the failed run left no partial or temporary file behind.
    // Directory order is unspecified, hence the sort before comparing.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(world.dir.Path("maps")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".keep", "sample.map"}));
}

// A coordinate that is no number is refused, naming the prefab, the line and
// the value; the old map stays whole.
TEST_F(ClientRun, NonNumbersInAPrefabAreRefused) {
    // 100000 digits overflow a double, so even with an x at the end the value is reported as not
    // finite rather than as not decimal.
    const std::string huge(100000, '7');
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"nan", "\"nan\" is not a finite number"},
        {"inf", "\"inf\" is not a finite number"},
        {"1e400", "\"1e400\" is not a finite number"},
        {"-Infinity", "\"-Infinity\" is not a finite number"},
        // Read as far as its digits go, 0x100 was written as 0 and the run passed.
        {"0x100", "\"0x100\" is not a decimal number"},
        {"12abc", "\"12abc\" is not a decimal number"},
        {"1.5.5", "\"1.5.5\" is not a decimal number"},
        // A token of 100 KB is named by its start and its length.
        {huge + "x", "\"" + huge.substr(0, 64) + "... (100001 characters)\" is not a finite number"},
    };
    for (const auto& [value, shown] : cases) {
        // Ten characters are enough to tell the cases apart and keep the 100 KB token out of the
        // test output.
        SCOPED_TRACE(value.substr(0, 10));
        world.messages.clear();
        world.dir.Write("maps/sample.map", "an old map\n");
        world.WritePrefab("odd.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 " +
                                         value +
                                         " 0 ) ( 0 0 1 ) a 0 0 0 1 1\n}\n}\n{\n\"classname\" "
                                         "\"light\"\n\"origin\" \"1 2 3\"\n}\n");
        world.WriteModule(4, "odd.map");
        WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}},
                                  {ClientWorld::Module(4, "odd.map"), {1, 0, 0}}});
        EXPECT_EQ(Run(), 1);
        EXPECT_NE(world.Errors().find(world.dir.Path("foundry/odd.map") + ": line 4: the coordinate " + shown),
                  std::string::npos)
            << world.Errors().substr(0, 2000);
        // Caps the whole error text, so a huge token cannot be echoed in full through some other
        // message either.
        EXPECT_LT(world.Errors().size(), 2000u);
        EXPECT_EQ(Map(), "an old map\n");
    }
    // In an origin too.
    world.messages.clear();
    world.WritePrefab("odd.map", "{\n\"classname\" \"light\"\n\"origin\" \"1 NaN 3\"\n}\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("odd.map: line 3: the coordinate \"NaN\""), std::string::npos)
        << world.Errors();
}

// --name names the level: NAME.mtf is read and NAME.map written, and nothing
// named sample is touched.
TEST_F(ClientRun, NameOptionNamesTheLevelsFiles) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    // WriteTemplate can write only sample.mtf, so the file is renamed. That also leaves no
    // sample.mtf, which the last run of this test relies on to fail.
    platform::ReplaceFile(world.dir.Path("templates/sample.mtf"), world.dir.Path("templates/e1.mtf"));
    world.dir.Write("maps/sample.map", "an old map\n");
    EXPECT_EQ(Run({"--name", "e1"}), 0) << world.Errors();
    EXPECT_NE(world.dir.Read("maps/e1.map").find("info_player_start"), std::string::npos);
    EXPECT_EQ(Map(), "an old map\n");
    EXPECT_NE(world.Infos().find("e1.map"), std::string::npos) << world.Infos();
    // An empty name and names with a path in them are refused as command line mistakes, with exit
    // code 2, so a level name cannot lead out of the configured folders.
    for (const char* bad : {"", "../e1", "maps/e1"}) {
        world.messages.clear();
        EXPECT_EQ(Run({"--name", bad}), 2) << bad;
        EXPECT_NE(world.Errors().find("--name"), std::string::npos) << world.Errors();
    }
    // The option as the last argument has no value to take, which is refused in the same way.
    EXPECT_EQ(Run({"--name"}), 2);
    // Without the option the level is sample, as always.
    EXPECT_EQ(Run(), 1);  // there is no sample.mtf now
    EXPECT_NE(world.Errors().find("sample.mtf"), std::string::npos) << world.Errors();
}

// --foundry takes the prefabs from another folder for one run, as the server
// grew the layout from it; the settings' own foundry is not read then.
TEST_F(ClientRun, FoundryOptionTakesThePrefabsFromThere) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    // A foundry folder needs these three here: the cell sizes, the prefab and the descriptor of
    // module 1. The space in the folder name checks that the path is taken whole.
    for (const char* name : {"summary.INI", "room.map", "m1.mmd"})
        world.dir.Write(std::string("my foundry/") + name,
                        world.dir.Read(std::string("foundry/") + name));
    // Breaks the settings' foundry, so the next run can succeed only if it leaves that folder
    // alone.
    world.dir.Write("foundry/m1.mmd", "broken");
    EXPECT_EQ(Run({"--foundry", world.dir.Path("my foundry/")}), 0) << world.Errors();
    EXPECT_NE(Map().find("info_player_start"), std::string::npos);
    EXPECT_EQ(Run({"--foundry"}), 2);
    // Without it, the settings' foundry again.
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("foundry/m1.mmd"), std::string::npos) << world.Errors();
}

// Run by hand with a settings mistake, the client refuses as the server does.
TEST_F(ClientRun, SettingThatIsNoNumberIsRefused) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    // Writes the settings again with the same folders and one bad value, so that nothing but x=abc
    // can make the run fail.
    world.dir.Write("bin/Velloran.INI",
                    "[globals]\ntemplate_directory=" + world.dir.Path("templates/") +
                        "\nsource_directory=" + world.dir.Path("foundry/") +
                        "\ntarget_directory=" + world.dir.Path("maps/") +
                        "\n[template_settings]\nx=abc\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("abc"), std::string::npos) << world.Errors();
    // SetUp writes no map, so its absence shows that the run stopped before any output.
    EXPECT_FALSE(platform::FileExists(world.dir.Path("maps/sample.map")));
}

// Everything up to the output is in order; the target folder no/such/ does not exist. The run must
// then end with an error and must not report a written map.
TEST_F(ClientRun, MapThatCannotBeWrittenIsAnError) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    world.dir.Write("bin/Velloran.INI",
                    "[globals]\ntemplate_directory=" + world.dir.Path("templates/") +
                        "\nsource_directory=" + world.dir.Path("foundry/") +
                        "\ntarget_directory=" + world.dir.Path("no/such/") + "\n");
    EXPECT_EQ(Run(), 1);
    const std::string map = platform::DisplayPath(world.dir.Path("no/such/sample.map"));
    EXPECT_NE(world.Errors().find("cannot write the map " + map), std::string::npos)
        << world.Errors();
    EXPECT_EQ(world.Infos(), "");
}

// A descriptor that cannot be parsed fails the whole load, and the message names that file.
TEST_F(ClientRun, FoundryThatFailsToLoadIsReported) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    world.dir.Write("foundry/m1.mmd", "broken");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(
        world.Errors().find("cannot load the prefab foundry: " + world.dir.Path("foundry/m1.mmd")),
        std::string::npos)
        << world.Errors();
}

// A room of real boxes filling its 256-unit cell.
const std::string BOX_ROOM = "{\n\"classname\" \"worldspawn\"\n" +
                             test_support::BoxBrush(0, 0, 0, 256, 256, 16) +
                             test_support::BoxBrush(0, 0, 240, 256, 256, 256) + "}\n";

// Breaking a limit of the game gives warnings, but the map is still written and the exit code
// stays 0.
TEST_F(ClientRun, WarnsWhenTheMapBreaksTheGamesLimits) {
    world.WritePrefab(
        "dark.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a\n}\n}\n");
    world.WriteModule(3, "dark.map");
    // 40 cells of 256 cannot fit even centred (-5120 to 5120).
    WriteTemplate({40, 1, 1}, {{ClientWorld::Module(3, "dark.map"), {39, 0, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    // The 40 cells are moved by half their number, 20, so cell 39 lands on cell 19. Its face is
    // then at 19 * 256 = 4864, beyond the world's edge at 4096.
    EXPECT_NE(world.Warnings().find("reaches from 0 to 4864"), std::string::npos)
        << world.Warnings();
    EXPECT_NE(world.Warnings().find("no info_player_start"), std::string::npos) << world.Warnings();
}

// The warning measures the brushes' corners: a 16-cell row of 256 ends at
// 4096 exactly. A longer one is placed centred on the origin.
TEST_F(ClientRun, LevelIsCentredWhenItWouldLeaveTheWorld) {
    world.WritePrefab("box.map", BOX_ROOM);
    world.WriteModule(5, "box.map");
    WriteTemplate({16, 1, 1}, {{ClientWorld::Module(5, "box.map"), {15, 0, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    EXPECT_EQ(world.Warnings().find("reaches"), std::string::npos) << world.Warnings();
    // Cell 15 starts at 15 * 256 = 3840, so the level has not been moved.
    EXPECT_NE(Map().find("( 3840 0 0 )"), std::string::npos) << Map();

    world.messages.clear();
    // 32 cells are 8192 units, exactly the width from -4096 to 4096. After the move by 16 cells,
    // cell 31 spans 3840 to 4096 and cell 0 starts at -4096, so both ends just fit. Row 2 in y
    // spans 512 to 768.
    WriteTemplate({32, 3, 1}, {{ClientWorld::Module(5, "box.map"), {31, 2, 0}},
                               {ClientWorld::Module(5, "box.map"), {0, 0, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    EXPECT_EQ(world.Warnings().find("reaches"), std::string::npos) << world.Warnings();
    // x is centred (moved by -16 cells); y fits from 0 and stays.
    EXPECT_NE(Map().find("( 3840 512 0 )"), std::string::npos) << Map();
    EXPECT_NE(Map().find("( -4096 0 0 )"), std::string::npos) << Map();
    EXPECT_NE(Map().find("( 4096 768 256 )"), std::string::npos) << Map();
}

// Editors read the header to know the face format: Valve 220 prefabs say so.
TEST_F(ClientRun, HeaderNamesTheFaceFormat) {
    // The bracketed texture axes after the texture name are what marks a face as Valve 220; ROOM
    // has plain numbers there.
    world.WritePrefab("valve.map",
                      "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a [ 0 1 0 0 "
                      "] [ 0 0 -1 0 ] 0 1 1\n}\n}\n");
    world.WriteModule(6, "valve.map");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(6, "valve.map"), {0, 0, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    // A find from the back limited to position 0 matches only at the very start, so the header has
    // to be the first thing in the file.
    EXPECT_EQ(Map().rfind(test_support::NativeText("// Game: Quake 2\n// Format: Quake2 (Valve)\n{\n"), 0), 0u)
        << Map();
    // Adding the standard room puts both face formats in one map. That earns a warning and not a
    // failure.
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(6, "valve.map"), {0, 0, 0}},
                              {ClientWorld::Module(1, "room.map"), {1, 0, 0}}});
    world.messages.clear();
    EXPECT_EQ(Run(), 0) << world.Errors();
    EXPECT_NE(world.Warnings().find("mix Standard and Valve 220 faces"), std::string::npos)
        << world.Warnings();
}

// No template is written here, and a normal run would return 1 for that. The exit code 0 of --help
// and --version shows that they answer before any level file is needed.
TEST_F(ClientRun, Options) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(world.Infos().find("usage: client"), std::string::npos) << world.Infos();
    EXPECT_NE(world.Infos().find("--version"), std::string::npos) << world.Infos();
    world.messages.clear();
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(world.Infos().rfind("client ", 0), 0u) << world.Infos();
    world.messages.clear();
    EXPECT_EQ(Run({"-INIT"}), 2);
    // The message quotes the argument just as it was typed, capitals included.
    EXPECT_NE(world.Errors().find("unknown argument \"-INIT\""), std::string::npos)
        << world.Errors();
}

}  // namespace
