// The whole client run in-process: settings file beside the program, foundry,
// template file, and what the user is told when something is missing.
#include "client/client_app.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/template.h"
#include "foundation/template_file.h"
#include "platform/files.h"
#include "tests/client/client_world.h"
#include "tests/support/platform_skip.h"

namespace {

const std::string ROOM =
    "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n}\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"8 8 8\"\n}\n";

class ClientRun : public ::testing::Test {
protected:
    ClientWorld world;
    ClientApp app;

    void SetUp() override {
        world.dir.Write("bin/Velloran.INI",
                        "[globals]\ntemplate_directory=" + world.dir.Path("templates/") +
                            "\nsource_directory=" + world.dir.Path("foundry/") +
                            "\ntarget_directory=" + world.dir.Path("maps/") + "\n");
        world.dir.Write("foundry/summary.INI",
                        "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=256\n");
        world.WritePrefab("room.map", ROOM);
        world.WriteModule(1, "room.map");
        app.executable_path = world.dir.Path("bin/client");
    }
    // Writes sample.mtf with modules at origins, as the server would.
    void WriteTemplate(const GridPos& size,
                       const std::vector<std::pair<PrefabModule, GridPos>>& placed) {
        TheSettings().x = size.x;
        TheSettings().y = size.y;
        TheSettings().z = size.z;
        Template layout;
        layout.Init(size);
        for (const auto& [module, at] : placed) layout.Place(at, module);
        TemplateFile file;
        ASSERT_TRUE(file.Write(world.dir.Path("templates/sample.mtf"), layout)) << file.Reason();
    }
    int Run(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "client");
        return app.Run(args);
    }
    std::string Map() const { return world.dir.Read("maps/sample.map"); }
};

TEST_F(ClientRun, WritesTheIndentedMapAndSaysWhatItWrote) {
    world.dir.Write("maps/sample.map", "an old map\n");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {1, 0, 0}},
                              {ClientWorld::Module(1, "room.map"), {0, 1, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    EXPECT_EQ(Map(), test_support::NativeText(
                         "{\n  \"classname\" \"worldspawn\"\n"
                         " {\n  ( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a 0 0 0 1 1\n }\n"
                         " {\n  ( 0 256 0 ) ( 0 257 0 ) ( 0 256 1 ) a 0 0 0 1 1\n }\n"
                         "}\n"
                         "{\n  \"classname\" \"info_player_start\"\n"
                         "  \"origin\"        \"264 8 8\"\n}\n"));
    EXPECT_EQ(world.Errors(), "");
    EXPECT_EQ(world.Warnings(), "");
    EXPECT_EQ(world.Infos(), "wrote " + platform::DisplayPath(world.dir.Path("maps/sample.map")) +
                                 ": 2 modules placed, 2 brushes, 2 entities\n");
    EXPECT_EQ(world.dir.Path("bin/Velloran.INI"), TheSettings().settings_path);
}

TEST_F(ClientRun, TemplateThatCannotBeReadWritesNoMap) {
    world.dir.Write("maps/sample.map", "an old map\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find(world.dir.Path("templates/sample.mtf")), std::string::npos)
        << world.Errors();
    EXPECT_NE(world.Errors().find("no map written"), std::string::npos) << world.Errors();
    EXPECT_EQ(Map(), "an old map\n");

    world.dir.Write("templates/sample.mtf", "not a template at all");
    world.messages.clear();
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("not a template file"), std::string::npos) << world.Errors();
    EXPECT_EQ(Map(), "an old map\n");
    EXPECT_EQ(world.Infos(), "");
}

TEST_F(ClientRun, ModuleTheFoundryLacksIsNamedWithItsCell) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}},
                              {ClientWorld::Module(7, "room.map"), {2, 1, 0}}});
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("module 7 at cell (2, 1, 0) is not in the foundry"),
              std::string::npos)
        << world.Errors();
    EXPECT_NE(Map().find("\"classname\" \"info_player_start\""), std::string::npos);
}

TEST_F(ClientRun, MissingPrefabIsReportedAndTheRestWritten) {
    world.WriteModule(2, "gone.map");
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(2, "gone.map"), {0, 0, 0}},
                              {ClientWorld::Module(1, "room.map"), {1, 0, 0}}});
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find(world.dir.Path("foundry/gone.map")), std::string::npos)
        << world.Errors();
    EXPECT_NE(world.Errors().find("module 2 at cell (0, 0, 0)"), std::string::npos)
        << world.Errors();
    EXPECT_NE(Map().find("( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a"), std::string::npos) << Map();
    EXPECT_NE(world.Infos().find("1 module placed"), std::string::npos) << world.Infos();
}

TEST_F(ClientRun, MapThatCannotBeWrittenIsAnError) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    world.dir.Write("bin/Velloran.INI",
                    "[globals]\ntemplate_directory=" + world.dir.Path("templates/") +
                        "\nsource_directory=" + world.dir.Path("foundry/") +
                        "\ntarget_directory=" + world.dir.Path("no/such/") + "\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(world.Errors().find("cannot write the map " + world.dir.Path("no/such/sample.map")),
              std::string::npos)
        << world.Errors();
    EXPECT_EQ(world.Infos(), "");
}

TEST_F(ClientRun, FoundryThatFailsToLoadIsReported) {
    WriteTemplate({3, 3, 1}, {{ClientWorld::Module(1, "room.map"), {0, 0, 0}}});
    world.dir.Write("foundry/m1.mmd", "broken");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(
        world.Errors().find("cannot load the prefab foundry: " + world.dir.Path("foundry/m1.mmd")),
        std::string::npos)
        << world.Errors();
}

TEST_F(ClientRun, WarnsWhenTheMapBreaksTheGamesLimits) {
    world.WritePrefab(
        "dark.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a\n}\n}\n");
    world.WriteModule(3, "dark.map");
    WriteTemplate({18, 1, 1}, {{ClientWorld::Module(3, "dark.map"), {17, 0, 0}}});
    EXPECT_EQ(Run(), 0) << world.Errors();
    EXPECT_NE(world.Warnings().find("reaches from 0 to 4352"), std::string::npos)
        << world.Warnings();
    EXPECT_NE(world.Warnings().find("no info_player_start"), std::string::npos) << world.Warnings();
}

TEST_F(ClientRun, Options) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(world.Infos().find("usage: client"), std::string::npos) << world.Infos();
    EXPECT_NE(world.Infos().find("--version"), std::string::npos) << world.Infos();
    world.messages.clear();
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(world.Infos().rfind("client ", 0), 0u) << world.Infos();
    world.messages.clear();
    EXPECT_EQ(Run({"-INIT"}), 2);
    EXPECT_NE(world.Errors().find("unknown argument \"-INIT\""), std::string::npos)
        << world.Errors();
}

}  // namespace
