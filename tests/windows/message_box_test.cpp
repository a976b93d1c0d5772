// The one message box a server run shows on Windows when nobody reads its
// output: it starts with what the run did, carries what the client (and a
// failing tool) printed, and its icon follows the worst line. The box is
// collected through the platform layer instead of shown.
#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"
#include "tests/server/server_world.h"
#include "tests/support/message_log.h"

namespace {

class Win32MessageBox : public ::testing::Test {
   protected:
    void SetUp() override {
        platform::CollectMessageBox();
        platform::TakeMessageBox();
        world.WriteOneCellFoundry(AllOneCellMasks());
    }
    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    ServerWorld world;
    MessageLog messages;
};

TEST_F(Win32MessageBox, FailingClientsOwnWordsLeadTheBox) {
    StandInRun run;
    run.say = "client: reading the template";
    run.complain = "cannot read the prefab map hall.map: no such file";
    world.WriteSettings({{"client_path", world.WriteClient(1, false, run)}});
    EXPECT_NE(world.Run({"--seed", "2"}), 0);
    const platform::MessageBoxText box = platform::TakeMessageBox();
    EXPECT_EQ(FirstLine(box.text), "Failed: cannot read the prefab map hall.map: no such file");
    for (const char* line : {"\nclient: reading the template\n",
                             "\ncannot read the prefab map hall.map: no such file\n",
                             "\nthe client failed with exit status 1; the compile tools were not run"})
        EXPECT_NE(box.text.find(line), std::string::npos) << line << " in\n" << box.text;
    EXPECT_EQ(box.icon, platform::MessageKind::Error);
    // The client's lines reach the server's own report too.
    EXPECT_TRUE(messages.Contains("cannot read the prefab map hall.map: no such file"));
}

TEST_F(Win32MessageBox, BuiltLevelLeadsTheBoxAndAWarningSetsTheIcon) {
    StandInRun run;
    run.complain = "warning: cell (1, 1, 0): the piece has no light";
    world.WriteSettings({{"client_path", world.WriteClient(0, false, run)}});
    EXPECT_EQ(world.Run({"--seed", "2"}), 0) << messages.all;
    const platform::MessageBoxText box = platform::TakeMessageBox();
    EXPECT_EQ(FirstLine(box.text),
              "Built the level " + platform::DisplayPath(world.root.Path("target/sample.map")) + ".");
    EXPECT_NE(box.text.find("\nwarning: cell (1, 1, 0): the piece has no light\n"), std::string::npos)
        << box.text;
    EXPECT_EQ(box.icon, platform::MessageKind::Warning);
}

TEST_F(Win32MessageBox, FailingToolsLastLinesAreInTheBox) {
    StandInRun say;
    say.say = "************ ERROR ************";
    say.complain = "MAX_MAP_BRUSHES";
    const std::string qbsp =
        WriteStandIn(world.root.Path("tools/q2bsp"), {"q2bsp", world.root.Path("tools.log"), 1, "", ""}, say);
    world.WriteSettings({{"client_path", world.WriteClient()}, {"quake_ii_qbsp", qbsp}});
    EXPECT_NE(world.Run({"--seed", "2"}), 0);
    const platform::MessageBoxText box = platform::TakeMessageBox();
    EXPECT_EQ(FirstLine(box.text), "Failed: MAX_MAP_BRUSHES");
    EXPECT_NE(box.text.find("\n************ ERROR ************\n"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("the BSP step failed (quake_ii_qbsp)"), std::string::npos) << box.text;
    EXPECT_EQ(box.icon, platform::MessageKind::Error);
}

// The client and the compile tools start without windows of their own, their
// output captured by the server.
TEST_F(Win32MessageBox, ClientAndToolsStartWithoutWindowsOfTheirOwn) {
    StandInRun client;
    client.surroundings_log = world.root.Path("surroundings.log");
    StandInRun tool = client;
    tool.append_to = world.root.Path("target/sample.bsp");
    const std::string qbsp = WriteStandIn(world.root.Path("tools/q2bsp"),
                                          {"q2bsp", world.root.Path("tools.log"), 0, "", ""}, tool);
    world.WriteSettings(
        {{"client_path", world.WriteClient(0, false, client)}, {"quake_ii_qbsp", qbsp}});
    EXPECT_EQ(world.Run({"--seed", "2"}), 0) << messages.all;
    EXPECT_EQ(world.root.Read("surroundings.log"),
              "client console_window=0 stdout=pipe\nq2bsp console_window=0 stdout=pipe\n");
}

}  // namespace
