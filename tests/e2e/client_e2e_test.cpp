// Runs the built client program on a foundry and a template file made here,
// as the server would start it, and compares the map it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/descriptor_writer.h"
#include "foundation/prefab_module.h"
#include "foundation/config.h"
#include "growth/template.h"
#include "growth/template_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/platform_skip.h"
#include "tests/support/temp_dir.h"

namespace {

// The smallest module that can be placed: an extent of 1 by 1 by 1 with its one cell filled.
PrefabModule OneCell(std::int32_t id, const std::string& map_name) {
    PrefabModule m;
    m.id = id;
    m.map_name = map_name;
    m.extent = {1, 1, 1};
    Cell c;
    c.filled = 1;
    m.cells.push_back(c);
    return m;
}

// Placed twice by the test. Both copies hold a door and a trigger named gate, so without names of
// their own one trigger would open both doors. The killtarget alarm belongs to nothing in the map
// and has to stay as it is.
const char* const DOOR_MAP =
    "// a door that a trigger opens\n"
    "{\n"
    "\"classname\" \"worldspawn\"\n"
    "\"sky\" \"unit1_\"\n"
    "{\n"
    "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/wall 0 0 0 1 1\n"
    "}\n"
    "}\n"
    "{\n"
    "\"classname\" \"info_player_start\"\n"
    "\"origin\" \"16 16 24\"\n"
    "}\n"
    "{\n"
    "\"classname\" \"func_door_rotating\"\n"
    "\"targetname\" \"gate\"\n"
    "{\n"
    "( 8 8 0 ) ( 8 9 0 ) ( 8 8 1 ) common/origin 0 0 0 1 1\n"
    "}\n"
    "}\n"
    "{\n"
    "\"classname\" \"trigger_once\"\n"
    "\"target\" \"gate\"\n"
    "\"killtarget\" \"alarm\"\n"
    "{\n"
    "( 0.5 0 0 ) ( 0.5 1 0 ) ( 0.5 0 1 ) common/trigger 0 0 0 1 1\n"
    "}\n"
    "}\n";

// Written with CR LF line ends and a long comment outside every entity.
std::string HallMap() {
    const std::string lines[] = {"// " + std::string(2000, '-'),
                                 "{",
                                 "\"classname\" \"worldspawn\"",
                                 "\"message\" \"hall\"",
                                 "{",
                                 "( -64 0 0 ) ( -64 1 0 ) ( -64 0 1 ) e1u1/floor 0 0 0 1 1",
                                 "}",
                                 "}",
                                 "{",
                                 "\"classname\" \"info_player_start\"",
                                 "\"origin\" \"0 0 0\"",
                                 "}",
                                 "{",
                                 "\"classname\" \"light\"",
                                 "\"origin\" \"32.25 0 48\"",
                                 "\"light\" \"300\"",
                                 "}"};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Modules follow their position, lowest layer first: the door at {0, 0, 0}, the hall at {2, 1, 0},
// then the door at {1, 0, 1}. They count 1, 2 and 3, which gives gate_1 and gate_3. The hall moves
// by 2 * 128, 1 * 128 and 0, so its brush at -64 0 0 lands at 192 128 0. World keys and the player
// start come from the first module, so the hall's message and start are missing.
const char* const EXPECTED =
    "// Game: Quake 2\n"
    "// Format: Quake2\n"
    "{\n"
    "  \"classname\" \"worldspawn\"\n"
    "  \"sky\" \"unit1_\"\n"
    " {\n"
    "  ( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/wall 0 0 0 1 1\n"
    " }\n"
    " {\n"
    "  ( 192 128 0 ) ( 192 129 0 ) ( 192 128 1 ) e1u1/floor 0 0 0 1 1\n"
    " }\n"
    " {\n"
    "  ( 128 0 64 ) ( 128 1 64 ) ( 128 0 65 ) e1u1/wall 0 0 0 1 1\n"
    " }\n"
    "}\n"
    "{\n"
    "  \"classname\" \"info_player_start\"\n"
    "  \"origin\"        \"16 16 24\"\n"
    "}\n"
    "{\n"
    "  \"classname\" \"func_door_rotating\"\n"
    "  \"targetname\" \"gate_1\"\n"
    " {\n"
    "  ( 8 8 0 ) ( 8 9 0 ) ( 8 8 1 ) common/origin 0 0 0 1 1\n"
    " }\n"
    "}\n"
    "{\n"
    "  \"classname\" \"trigger_once\"\n"
    "  \"target\" \"gate_1\"\n"
    "  \"killtarget\" \"alarm\"\n"
    " {\n"
    "  ( 0.5 0 0 ) ( 0.5 1 0 ) ( 0.5 0 1 ) common/trigger 0 0 0 1 1\n"
    " }\n"
    "}\n"
    "{\n"
    "  \"classname\" \"light\"\n"
    "  \"origin\"        \"288.25 128 48\"\n"
    "  \"light\" \"300\"\n"
    "}\n"
    "{\n"
    "  \"classname\" \"func_door_rotating\"\n"
    "  \"targetname\" \"gate_3\"\n"
    " {\n"
    "  ( 136 8 64 ) ( 136 9 64 ) ( 136 8 65 ) common/origin 0 0 0 1 1\n"
    " }\n"
    "}\n"
    "{\n"
    "  \"classname\" \"trigger_once\"\n"
    "  \"target\" \"gate_3\"\n"
    "  \"killtarget\" \"alarm\"\n"
    " {\n"
    "  ( 128.5 0 64 ) ( 128.5 1 64 ) ( 128.5 0 65 ) common/trigger 0 0 0 1 1\n"
    " }\n"
    "}\n";

TEST(ClientProgram, AssemblesTheTemplateIntoOneMap) {
    TempDir dir;
    // The program is copied so that it runs in a folder of the test's own, next to the settings
    // file written below.
    const std::string client = dir.Path("bin/" + platform::ProgramName("client"));
    std::filesystem::create_directories(dir.Path("bin"));
    std::filesystem::create_directories(dir.Path("templates"));
    std::filesystem::copy_file(VELLORAN_BINARY_DIR "/client/" + platform::ProgramName("client"),
                               client);
    // The settings have CR LF line ends and the foundry's summary plain LF, so one run reads both.
    dir.Write("bin/Velloran.INI", "[globals]\r\ntemplate_directory=" + dir.Path("templates") +
                                      "\r\nsource_directory=" + dir.Path("foundry") +
                                      "\r\ntarget_directory=" + dir.Path("baseq2/maps") + "\r\n");
    // Cells of unequal height and width: one step up moves a copy by 64, one step sideways by 128.
    dir.Write(
        "foundry/summary.INI",
        "[general]\ngame_type=2\nquantum_unit_x=128\nquantum_unit_y=128\nquantum_unit_z=64\n");
    dir.Write("foundry/rooms/door.map", DOOR_MAP);
    dir.Write("foundry/hall.map", HallMap());
    // Map names are relative to the foundry, so the door's map may lie in a folder below it. The
    // ids run against the order of the output: the hall has the lower one but is written second.
    const PrefabModule door = OneCell(20, "rooms/door.map");
    const PrefabModule hall = OneCell(10, "hall.map");
    DescriptorWriter descriptors;
    ASSERT_TRUE(descriptors.Write(dir.Path("foundry/door.mmd"), door));
    ASSERT_TRUE(descriptors.Write(dir.Path("foundry/hall.mmd"), hall));
    // An older map stands at the target, so the comparison below also shows that it is replaced
    // whole and not added to.
    dir.Write("baseq2/maps/sample.map", "the map of the last run\n");

    Template layout;
    layout.Init({3, 2, 2});
    // Placed out of order on purpose: the upper door goes in first and the one at the origin last,
    // while the map must follow the positions.
    layout.Place({1, 0, 1}, door);
    layout.Place({2, 1, 0}, hall);
    layout.Place({0, 0, 0}, door);
    TemplateFile template_file;
    const Status written = template_file.Write(dir.Path("templates/sample.mtf"), layout);
    // Fatal, because without the template the run below would fail for a reason that has nothing
    // to do with the client.
    ASSERT_TRUE(written) << written.Text();

    // Started without arguments, so the client has to find its folders through the settings in the
    // folder it runs in.
    const platform::ProcessResult run = platform::RunProcess(client, dir.Path("bin"));
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_status, 0);
    // The whole file is compared, with the expected text brought to the line ends of the platform.
    EXPECT_EQ(dir.Read("baseq2/maps/sample.map"), test_support::NativeText(EXPECTED));

    // Without its template file the client fails and leaves the map alone.
    std::filesystem::remove(dir.Path("templates/sample.mtf"));
    // The map of the first run is still there, so the last check shows that a failing client
    // neither empties nor removes what an earlier run wrote.
    const platform::ProcessResult failed = platform::RunProcess(client, dir.Path("bin"));
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(dir.Read("baseq2/maps/sample.map"), test_support::NativeText(EXPECTED));
}

}  // namespace
