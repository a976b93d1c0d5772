// The two passes over the template: one worldspawn holding every module's
// world brushes, then the entities; the first-module rules, the walk order,
// and what a missing module or prefab map does.
#include "client/map_assembler.h"
#include "mapfile/map_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "growth/template_file.h"
#include "mapfile/map_geometry.h"
#include "tests/client/client_world.h"
#include "tests/support/box_brush.h"
#include "tests/support/module_builder.h"
#include "tests/support/platform_skip.h"
#include "platform/profile.h"
#include "tools/foundry/foundry_tool.h"
#include "tests/support/succeeded.h"

namespace {

// A prefab whose world key, brush texture and entities carry its label.
std::string Prefab(const std::string& label) {
    // The only face has its points at 0 0 0, one unit along y and one along z, so the offset of a
    // moved copy can be read straight off the first point in the output. The light is named lamp
    // whatever the label, so prefabs with different labels share that name, while the note key
    // tells whose player start was kept.
    return "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + label +
           "\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) " + label +
           " 0 0 0 1 1\n}\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"8 8 "
           "8\"\n\"note\" \"" +
           label +
           "\"\n}\n{\n\"classname\" \"light\"\n\"targetname\" \"lamp\"\n\"origin\" \"16 16 "
           "16\"\n}\n";
}

// Fixture for building a map in memory from a hand-filled foundry and layout. The tests rely on
// the ids: 1 and 2 are full prefabs labelled A and B, 3 has entities but no worldspawn, and 4
// names a map that is never written to disk.
class Assembling : public ::testing::Test {
protected:
    ClientWorld world;
    // Declared after world because members are built in declaration order and this one takes
    // world.config.
    MapAssembler assembler{world.config};

    void SetUp() override {
        world.WritePrefab("a.map", Prefab("A"));
        world.WritePrefab("b.map", Prefab("B"));
        world.WritePrefab("lights.map", "{\n\"classname\" \"light\"\n\"origin\" \"0 0 0\"\n}\n");
        world.AddModule(assembler.foundry, 1, "a.map");
        world.AddModule(assembler.foundry, 2, "b.map");
        world.AddModule(assembler.foundry, 3, "lights.map");
        world.AddModule(assembler.foundry, 4, "missing.map");
        // Every cell the tests use must lie inside this grid; the farthest are (5, 5, 0) in x and
        // y and (0, 0, 1) in z.
        assembler.layout.Init({6, 6, 2});
    }
    // Places the foundry's module with its origin cell at the given position. The lookup result is
    // dereferenced unchecked, so the id must already be in the foundry; a test that needs an
    // unknown id calls layout.Place itself.
    void Place(std::int32_t id, const GridPos& at) {
        assembler.layout.Place(at, *assembler.foundry.FindById(id));
    }
    // Builds the map and checks the outcome against expect_ok. A mismatch is recorded without
    // stopping, and the text is returned even after a failed build, so tests of failures can
    // examine what was still written.
    std::string Build(bool expect_ok = true) {
        std::string text;
        EXPECT_EQ(assembler.BuildMap(text), expect_ok) << world.Errors();
        return text;
    }
};

TEST_F(Assembling, EmptyTemplateGivesABareWorld) {
    EXPECT_EQ(Build(), "{\n\"classname\" \"worldspawn\"\n}\n");
    EXPECT_EQ(assembler.PlacedCount(), 0u);
    // This assembler's layout never had Init called on it, and it must still give the same bare
    // world as a sized but empty one.
    MapAssembler never_sized{world.config};
    std::string text;
    EXPECT_TRUE(never_sized.BuildMap(text));
    EXPECT_EQ(text, "{\n\"classname\" \"worldspawn\"\n}\n");
}

TEST_F(Assembling, OneModuleIsMovedByItsOriginCell) {
    Place(1, {2, 1, 0});
    // A cell is 256 units wide, so cell (2, 1, 0) moves everything by 512 256 0: the face point 0
    // 1 0 becomes 512 257 0 and the start at 8 8 8 becomes 520 264 8. Keys other than origin pass
    // through as written, while the origin line is written anew with its own padding.
    EXPECT_EQ(Build(),
              "{\n\"classname\" \"worldspawn\"\n\"message\" \"A\"\n"
              "{\n( 512 256 0 ) ( 512 257 0 ) ( 512 256 1 ) A 0 0 0 1 1\n}\n"
              "}\n"
              "{\n\"classname\" \"info_player_start\"\n\"origin\"        \"520 264 8\"\n\"note\" "
              "\"A\"\n}\n"
              "{\n\"classname\" \"light\"\n\"targetname\" \"lamp\"\n\"origin\"        \"528 272 "
              "16\"\n}\n");
    EXPECT_EQ(assembler.PlacedCount(), 1u);
    // The worldspawn counts as an entity, beside the player start and the light.
    EXPECT_EQ(assembler.Stats().entities, 3);
    EXPECT_EQ(assembler.Stats().brushes, 1);
    EXPECT_EQ(assembler.Stats().player_starts, 1);
}

TEST_F(Assembling, ATurnedCopyIsWrittenTurnedAndKeepsApartFromTheDrawnOne) {
    world.WritePrefab("t.map",
                      "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) T 0 0 0 1 "
                      "1\n}\n}\n{\n\"classname\" \"info_player_start\"\n\"angle\" \"0\"\n"
                      "\"origin\" \"8 16 24\"\n}\n{\n\"classname\" \"light\"\n"
                      "\"targetname\" \"lamp\"\n\"origin\" \"16 16 16\"\n}\n");
    PrefabModule turning = ClientWorld::Module(9, "t.map");
    // Asks for the turned variants; AddTurnedCopies then adds them to the foundry under ids offset
    // by multiples of ID_STRIDE, which is how the test can place one by number.
    turning.turns = 4;
    Foundry& foundry = assembler.foundry;
    // Replaces the modules from SetUp, so only the turning module and its copies are in the
    // foundry.
    foundry.modules = {turning};
    ASSERT_TRUE(foundry.AddTurnedCopies({256, 256, 256}));
    // The copy turned a quarter comes first in walk order and gives the start.
    Place(9 + Orientation::ID_STRIDE, {0, 0, 0});
    Place(9, {1, 0, 0});
    const std::string text = Build();
    // A quarter turn inside a 256-unit cell takes (x, y) to (256 - y, x): the start at 8 16
    // becomes 240 8 and its angle goes from 0 to 90. The texture must follow the face: the point
    // drawn at y = 1 now lies at x = 255, and shift 256 with scale -1 gives 256 - 255 = 1 again.
    // Both modules use t.map, so its lamp counts as placed twice and gets suffixes, although the
    // module ids differ.
    EXPECT_EQ(text,
              "{\n\"classname\" \"worldspawn\"\n"
              "{\n( 256 0 0 ) ( 255 0 0 ) ( 256 0 1 ) T 256 0 0 -1 1\n}\n"
              "{\n( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) T 0 0 0 1 1\n}\n"
              "}\n"
              "{\n\"classname\" \"info_player_start\"\n\"angle\" \"90\"\n"
              "\"origin\"        \"240 8 24\"\n}\n"
              "{\n\"classname\" \"light\"\n\"targetname\" \"lamp_1\"\n"
              "\"origin\"        \"240 16 16\"\n}\n"
              "{\n\"classname\" \"light\"\n\"targetname\" \"lamp_2\"\n"
              "\"origin\"        \"272 16 16\"\n}\n");
    EXPECT_EQ(assembler.PlacedCount(), 2u);
}

TEST_F(Assembling, TwoCopiesOfOnePrefab) {
    Place(1, {1, 0, 0});
    Place(1, {0, 0, 1});
    // Both brushes go into the one worldspawn, but its message key appears once. Only the first
    // copy in walk order keeps its player start, while both keep their lights. The suffixes follow
    // the walk too: lamp_1 is the copy at z = 0 and lamp_2 the one at z = 1, where the offset is 0
    // 0 256.
    EXPECT_EQ(
        Build(),
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"A\"\n"
        "{\n( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) A 0 0 0 1 1\n}\n"
        "{\n( 0 0 256 ) ( 0 1 256 ) ( 0 0 257 ) A 0 0 0 1 1\n}\n"
        "}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\"        \"264 8 8\"\n\"note\" \"A\"\n}\n"
        "{\n\"classname\" \"light\"\n\"targetname\" \"lamp_1\"\n\"origin\"        \"272 16 "
        "16\"\n}\n"
        "{\n\"classname\" \"light\"\n\"targetname\" \"lamp_2\"\n\"origin\"        \"16 16 "
        "272\"\n}\n");
    EXPECT_EQ(assembler.PlacedCount(), 2u);
}

// Module 1 (label A) goes to cell a and module 2 (label B) to cell b; first is the label that must
// come first in the walk.
struct OrderCase {
    GridPos a, b;
    const char* first;
};

class WalkOrder : public Assembling, public ::testing::WithParamInterface<OrderCase> {};

// Checks four things that must all follow the same walk: the world keys, the first brush, the
// surviving player start and the order of the brushes. Module 1 is always placed first, so the
// cases expecting B show that the order of placing does not matter.
TEST_P(WalkOrder, ZThenYThenX) {
    const OrderCase& c = GetParam();
    Place(1, c.a);
    Place(2, c.b);
    const std::string text = Build();
    const std::string second = std::string(c.first) == "A" ? "B" : "A";
    // The header ends with the opening brace of a brush, so it matches only if the first module's
    // message is the world's only key besides classname.
    const std::string header =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + std::string(c.first) + "\"\n{\n";
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the header.
    EXPECT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_EQ(text.find("\"message\" \"" + second + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"note\" \"" + std::string(c.first) + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"note\" \"" + second + "\""), std::string::npos) << text;
    // The first module's brush comes before the second's.
    EXPECT_LT(text.find(") " + std::string(c.first) + " 0"), text.find(") " + second + " 0"))
        << text;
}

// In turn: a lower y beats a lower x, the same with the cells swapped, a lower z beats both x and
// y however large they are, and x decides when y and z are equal.
INSTANTIATE_TEST_SUITE_P(Assembling, WalkOrder,
                         ::testing::Values(OrderCase{{1, 0, 0}, {0, 1, 0}, "A"},
                                           OrderCase{{0, 1, 0}, {1, 0, 0}, "B"},
                                           OrderCase{{0, 0, 1}, {5, 5, 0}, "B"},
                                           OrderCase{{3, 2, 0}, {4, 2, 0}, "A"}));

TEST_F(Assembling, WorldKeysComeFromTheFirstModuleThatHasAWorld) {
    Place(3, {0, 0, 0});
    Place(1, {1, 0, 0});
    // Module 3 comes first in the walk but has no worldspawn, so the world keys are taken from
    // module 1, the next one that has.
    EXPECT_EQ(Build(),
              "{\n\"classname\" \"worldspawn\"\n\"message\" \"A\"\n"
              "{\n( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) A 0 0 0 1 1\n}\n"
              "}\n"
              "{\n\"classname\" \"light\"\n\"origin\"        \"0 0 0\"\n}\n"
              "{\n\"classname\" \"light\"\n\"targetname\" \"lamp\"\n\"origin\"        \"272 16 "
              "16\"\n}\n");
    // The player start follows a stricter rule than the world keys: it may come only from the
    // first module in the walk. Module 3 has none, and module 1's is dropped rather than used in
    // its place.
    EXPECT_EQ(assembler.Stats().player_starts, 0);
}

TEST_F(Assembling, NoModuleWithAWorldGivesABareWorld) {
    Place(3, {0, 0, 0});
    EXPECT_EQ(Build(),
              "{\n\"classname\" \"worldspawn\"\n}\n"
              "{\n\"classname\" \"light\"\n\"origin\"        \"0 0 0\"\n}\n");
}

TEST_F(Assembling, MissingPrefabIsReportedAndTheRestWritten) {
    Place(4, {0, 0, 0});
    Place(1, {1, 0, 0});
    Place(4, {2, 0, 0});
    const std::string text = Build(false);
    // The unreadable prefab holds the first cell of the walk, yet module 1 still supplies both the
    // world keys and the player start. A module whose map cannot be read does not count as the
    // first.
    EXPECT_EQ(text.rfind("{\n\"classname\" \"worldspawn\"\n\"message\" \"A\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("\"note\" \"A\""), std::string::npos) << text;
    EXPECT_EQ(assembler.PlacedCount(), 1u);
    const std::string errors = world.Errors();
    EXPECT_NE(errors.find(world.dir.Path("foundry/missing.map")), std::string::npos) << errors;
    // The two cells of module 4 share one message, which names the first cell in full and only
    // counts the other.
    EXPECT_NE(errors.find("module 4 at cell (0, 0, 0) and 1 more cell"), std::string::npos)
        << errors;
    EXPECT_EQ(world.messages.size(), 1u);
}

// A name only one prefab uses is that prefab's own: each of its copies
// gets a suffix (a prefab placed once needs none). A name two prefabs use
// links them and stays as written in every copy.
TEST_F(Assembling, OnlyNamesOfOnePrefabPlacedMoreThanOnceGetSuffixes) {
    // The target here makes lamp a name used by two prefabs, a.map and relay.map. Nothing in any
    // prefab carries the targetname elsewhere.
    world.WritePrefab("relay.map",
                      "{\n\"classname\" \"trigger_relay\"\n\"targetname\" \"relay\"\n"
                      "\"target\" \"lamp\"\n\"killtarget\" \"elsewhere\"\n}\n");
    world.WritePrefab("switch.map",
                      "{\n\"classname\" \"func_button\"\n\"target\" \"door\"\n}\n"
                      "{\n\"classname\" \"func_door\"\n\"targetname\" \"door\"\n}\n");
    world.AddModule(assembler.foundry, 5, "relay.map");
    world.AddModule(assembler.foundry, 6, "switch.map");
    Place(5, {0, 0, 0});
    Place(5, {1, 0, 0});
    Place(1, {2, 0, 0});
    Place(1, {3, 0, 0});
    Place(6, {4, 0, 0});
    const std::string text = Build();
    // lamp: defined by a.map, targeted by relay.map; relay: relay.map's own.
    EXPECT_EQ(text.find("lamp_"), std::string::npos) << text;
    EXPECT_NE(text.find("\"targetname\" \"relay_1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"targetname\" \"relay_2\""), std::string::npos) << text;
    // Only relay.map uses this name and it is placed twice, but no entity defines it as a
    // targetname, so it stays as written.
    EXPECT_EQ(text.find("\"elsewhere_"), std::string::npos) << text;
    // switch.map is placed once: its names stay as written.
    EXPECT_NE(text.find("\"target\" \"door\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"targetname\" \"door\"\n"), std::string::npos) << text;
}

TEST_F(Assembling, CellNamingAModuleTheFoundryLacks) {
    // Id 9 is not in the foundry, so the module is put into the layout directly; the fixture's
    // Place would dereference a failed lookup.
    PrefabModule stranger = ClientWorld::Module(9, "a.map");
    assembler.layout.Place({0, 0, 0}, stranger);
    Place(2, {1, 0, 0});
    const std::string text = Build(false);
    EXPECT_NE(world.Errors().find("cell (0, 0, 0) names module 9"), std::string::npos)
        << world.Errors();
    // The unknown cell is skipped and the walk goes on, so module 2 supplies the world keys.
    EXPECT_EQ(text.rfind("{\n\"classname\" \"worldspawn\"\n\"message\" \"B\"\n", 0), 0u) << text;
}

TEST_F(Assembling, OnlyOriginCellsPlaceAModule) {
    // A module of two filled cells. Counting a copy for each cell covered, rather than for the
    // origin alone, would give two.
    PrefabModule wide = ClientWorld::Module(5, "a.map");
    Cell second;
    second.pos = {1, 0, 0};
    second.filled = 1;
    wide.cells.push_back(second);
    assembler.foundry.modules.push_back(wide);
    Place(5, {0, 0, 0});
    Build();
    EXPECT_EQ(assembler.PlacedCount(), 1u);
}

TEST_F(Assembling, EachPrefabMapIsReadOnce) {
    // The first line holds a whole entity, which draws a warning each time the file is read. The
    // number of warnings therefore counts the reads: three placements, but exactly one warning.
    world.WritePrefab("shared.map", "{ \"classname\" \"info_null\" }\n" + Prefab("S"));
    world.AddModule(assembler.foundry, 6, "shared.map");
    Place(6, {0, 0, 0});
    Place(6, {1, 0, 0});
    Place(6, {2, 0, 0});
    Build();
    EXPECT_EQ(world.Warnings(), world.dir.Path("foundry/shared.map") +
                                    ": line 1: items share a line or one spans lines; the map is "
                                    "copied one item per line (its comments left out)\n");
    EXPECT_EQ(assembler.PlacedCount(), 3u);
}

// The map goes out a piece at a time while the passes write it: a map many
// pieces long is still the indented text of both passes.
TEST(AssemblingAFile, MapsManyPiecesLongAreTheIndentedPasses) {
    ClientWorld world;
    std::string world_entity = "{\n\"classname\" \"worldspawn\"\n";
    for (int i = 0; i < 300; ++i)
        world_entity +=
            "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) wall 0 0 0 1 1\n"
            "( 1 1 1 ) ( 1 2 1 ) ( 2 1 1 ) wall 0 0 0 1 1\n}\n";
    world.WritePrefab("big.map", world_entity +
                                     "}\n{\n\"classname\" \"light\"\n\"origin\" \"8 8 8\"\n}\n");
    // Assemble fills its foundry and layout from disk, so this test needs the descriptor and the
    // template as files, unlike the tests that fill the assembler by hand.
    world.WriteModule(1, "big.map");
    Template layout;
    layout.Init({4, 4, 2});
    const PrefabModule module = ClientWorld::Module(1, "big.map");
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) layout.Place({x, y, z}, module);
    const std::string template_path = world.dir.Path("templates/sample.mtf");
    TemplateFile file;
    const Status stored = file.Write(template_path, layout);
    ASSERT_TRUE(stored) << stored.Text();

    MapAssembler assembler{world.config};
    const std::string map_path = world.dir.Path("maps/sample.map");
    ASSERT_TRUE(assembler.Assemble(template_path, map_path)) << world.Errors();
    std::string text;
    // Builds again from what Assemble loaded, this time as flat text in memory, to serve as the
    // reference for the file.
    ASSERT_TRUE(assembler.BuildMap(text));
    // Makes sure the map is long enough to be written in many pieces: the bound is 8 * 65536 =
    // 524288 bytes, and 32 copies of 300 brushes at about 94 bytes or more each come to some
    // 900000.
    ASSERT_GT(text.size(), std::size_t{8} << 16);
    // The file differs from the flat text by its two header lines, the indentation and the
    // platform's line ends. Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts
    // in full.
    EXPECT_TRUE(TempDir::ReadFile(map_path) ==
                test_support::NativeText("// Game: Quake 2\n// Format: Quake2\n" +
                                         MapWriter::Indented(text)));
    // Still 32 after two builds, so the count belongs to the latest build and does not add up.
    EXPECT_EQ(assembler.PlacedCount(), 32u);
}

// A room of six box brushes, every face spelt Valve 220, with its player start.
std::string ValveRoom() {
    // Gives one box brush as text. Three faces pass through its low corner and three through its
    // high corner, and the order of the points makes each face look outward; swapping two points
    // of a face would turn it inside out.
    const auto box = [](int x0, int y0, int z0, int x1, int y1, int z1) {
        const auto p = [](int x, int y, int z) {
            return "( " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
                   " ) ";
        };
        const std::string tex = "e1u1/wall1_1 [ 0.7071 0.7071 0 16 ] [ 0 0 -1 8 ] 0 0.5 0.5\n";
        return "{\n" + p(x0, y0, z0) + p(x0, y0 + 1, z0) + p(x0, y0, z0 + 1) + tex +
               p(x0, y0, z0) + p(x0, y0, z0 + 1) + p(x0 + 1, y0, z0) + tex + p(x0, y0, z0) +
               p(x0 + 1, y0, z0) + p(x0, y0 + 1, z0) + tex + p(x1, y1, z1) + p(x1, y1 + 1, z1) +
               p(x1 + 1, y1, z1) + tex + p(x1, y1, z1) + p(x1 + 1, y1, z1) + p(x1, y1, z1 + 1) +
               tex + p(x1, y1, z1) + p(x1, y1, z1 + 1) + p(x1, y1 + 1, z1) + tex + "}\n";
    };
    // Floor, ceiling, two full-width x walls and two y walls fitted between them, all 16 thick.
    // They enclose the space from 16 to 240 on each axis with the player start inside, so the room
    // is closed; without any one of the six it would leak.
    return "{\n\"classname\" \"worldspawn\"\n" + box(0, 0, 0, 256, 256, 16) +
           box(0, 0, 240, 256, 256, 256) + box(0, 0, 16, 16, 256, 240) +
           box(240, 0, 16, 256, 256, 240) + box(16, 0, 16, 240, 16, 240) +
           box(16, 240, 16, 240, 256, 240) +
           "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"128 128 64\"\n}\n";
}

// A Valve 220 prefab is copied like a Standard one: its points moved, its
// texture axes carried as written; the map it gives reads and seals.
TEST(AssemblingAFile, Valve220PrefabsAreMovedAndCarriedAndSeal) {
    ClientWorld world;
    world.WritePrefab("valve.map", ValveRoom());
    world.WriteModule(1, "valve.map");
    Template layout;
    layout.Init({3, 3, 1});
    // The rooms lie side by side, moved by 256 512 0 and 512 512 0.
    layout.Place({1, 2, 0}, ClientWorld::Module(1, "valve.map"));
    layout.Place({2, 2, 0}, ClientWorld::Module(1, "valve.map"));
    const std::string template_path = world.dir.Path("templates/sample.mtf");
    TemplateFile file;
    const Status stored = file.Write(template_path, layout);
    ASSERT_TRUE(stored) << stored.Text();
    MapAssembler assembler{world.config};
    const std::string map_path = world.dir.Path("maps/sample.map");
    ASSERT_TRUE(assembler.Assemble(template_path, map_path)) << world.Errors();
    const std::string text = TempDir::ReadFile(map_path);
    EXPECT_NE(text.find("  ( 256 512 0 ) ( 256 513 0 ) ( 256 512 1 ) e1u1/wall1_1 [ 0.7071 0.7071 "
                        "0 16 ] [ 0 0 -1 8 ] 0 0.5 0.5"),
              std::string::npos)
        << text;
    // The last face of the second room's ceiling: its high corner 256 256 256 plus 512 512 0 gives
    // 768 768 256.
    EXPECT_NE(text.find("( 768 768 256 ) ( 768 768 257 ) ( 768 769 256 ) e1u1/wall1_1 [ 0.7071"),
              std::string::npos)
        << text;
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Load(map_path)));
    EXPECT_TRUE(map.HasValve220Faces());
    EXPECT_FALSE(map.HasStandardFaces());
    ASSERT_NE(map.World(), nullptr);
    EXPECT_EQ(map.World()->brushes.size(), 12u);
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", map_path}), 0) << world.Errors();
}

}  // namespace

// The gameplay stage in the entity pass: the prefabs' player starts give way
// to the one it places, and its exit and population follow the entities.
class AssemblingGameplay : public ::testing::Test {
protected:
    ClientWorld world;
    MapAssembler assembler{world.config};

    // A room of one cell with doorways in its -x and +x walls.
    static std::string Room(const std::string& extra = "") {
        using test_support::BoxBrush;
        std::string brushes;
        // Each x wall is two brushes, from y = 0 to 96 and from 160 to 256, which leaves a doorway
        // 64 wide between them. The y walls are whole.
        for (const auto& b : std::vector<std::vector<double>>{
                 {0, 0, 0, 256, 256, 16},     {0, 0, 240, 256, 256, 256},
                 {0, 0, 16, 16, 96, 240},     {0, 160, 16, 16, 256, 240},
                 {240, 0, 16, 256, 96, 240},  {240, 160, 16, 256, 256, 240},
                 {16, 0, 16, 240, 16, 240},   {16, 240, 16, 240, 256, 240}})
            brushes += BoxBrush(b[0], b[1], b[2], b[3], b[4], b[5], "e1u1/wall1_1");
        return test_support::WorldMap(brushes, test_support::PointEntity("info_player_start", "64 64 40") +
                                                   test_support::PointEntity("light", "128 128 200") + extra);
    }

    void SetUp() override {
        world.WritePrefab("room.map", Room());
        // The openings make a row: module 1 opens only to +x, module 2 both ways and module 3 only
        // to -x. All three share one prefab map.
        assembler.foundry.modules.push_back(test_support::Module(1, {{OPEN_POS_X, {0, 0, 0}}}));
        assembler.foundry.modules.push_back(test_support::Module(2, {{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}}}));
        assembler.foundry.modules.push_back(test_support::Module(3, {{OPEN_NEG_X, {0, 0, 0}}}));
        for (PrefabModule& m : assembler.foundry.modules) m.map_name = "room.map";
        world.config.settings_path = world.dir.Path("Velloran.INI");
        assembler.layout.Init({5, 3, 1});
        // The id doubles as the x coordinate, so the modules stand in cells (1, 1, 0), (2, 1, 0)
        // and (3, 1, 0), each opening facing its neighbour's.
        for (std::int32_t id : {1, 2, 3})
            assembler.layout.Place({id, 1, 0}, *assembler.foundry.FindById(id));
    }
    // Counts occurrences, starting each search one character after the last match. Callers put
    // quotes around a class name to match it whole, and leave the closing quote off to match a
    // prefix such as monster_.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(AssemblingGameplay, OneStartAnExitToTheNextMapAndTheSameMapForTheSameSeed) {
    ASSERT_TRUE(assembler.EnableGameplay({1, 1, 0}, 7, "base02", "level")) << world.Errors();
    std::string text;
    ASSERT_TRUE(assembler.BuildMap(text)) << world.Errors();
    // Each of the three rooms brings its own start, and all of them give way to the one the
    // gameplay stage places.
    EXPECT_EQ(Count(text, "\"info_player_start\""), 1);
    EXPECT_EQ(Count(text, "\"trigger_multiple\""), 1);
    // Six faces, so the trigger is a single box brush.
    EXPECT_EQ(Count(text, "e1u1/trigger 0 0 0 1 1"), 6);
    EXPECT_EQ(Count(text, "\"map\" \"base02\""), 1);
    EXPECT_EQ(Count(text, "\"info_player_coop\""), 3);
    EXPECT_GT(Count(text, "\"monster_"), 0) << world.Warnings();
    EXPECT_EQ(assembler.Stats().player_starts, 1);
    // The start module is the first; the exit lies in the last, two doorways on.
    ASSERT_TRUE(assembler.Plan().exit_node);
    // Distance counts doorways from the start module: 1 to 2 to 3 makes two. The assertion before
    // it guards the dereference of exit_node.
    EXPECT_EQ(assembler.Plan().distance[*assembler.Plan().exit_node], 2);
    EXPECT_NE(world.Infos().find("exit at cell (3, 1, 0) to base02"), std::string::npos) << world.Infos();
    // The figures of single play on medium, for the user.
    EXPECT_NE(world.Infos().find("gameplay: on medium "), std::string::npos) << world.Infos();
    EXPECT_NE(world.Infos().find(" per 100 hit points"), std::string::npos) << world.Infos();

    MapAssembler again{world.config};
    // The foundry and layout must be filled before EnableGameplay, which checks the start cell
    // against the placed modules. Only these inputs and the seed are shared, so equal texts show
    // that nothing else affects the result.
    again.foundry = assembler.foundry;
    again.layout = assembler.layout;
    ASSERT_TRUE(again.EnableGameplay({1, 1, 0}, 7, "base02", "level"));
    std::string second;
    ASSERT_TRUE(again.BuildMap(second));
    EXPECT_EQ(second, text);
}

TEST_F(AssemblingGameplay, StartCellWithoutAModuleAndBadSettingsAreRefused) {
    // This cell lies inside the grid but is empty. Messages pile up over the whole test, so each
    // check looks for text that only its own refusal produces.
    EXPECT_FALSE(assembler.EnableGameplay({0, 0, 0}, 7, "", "level"));
    EXPECT_NE(world.Errors().find("start cell (0, 0, 0)"), std::string::npos) << world.Errors();
    EXPECT_FALSE(assembler.EnableGameplay({9, 1, 0}, 7, "", "level"));  // outside the grid
    EXPECT_NE(world.Errors().find("start cell (9, 1, 0) holds no placed module's origin"),
              std::string::npos)
        << world.Errors();
    // Changed after the assembler was built, yet it takes effect, so the mode is checked when
    // EnableGameplay is called.
    world.config.gameplay_mode = "everything";
    EXPECT_FALSE(assembler.EnableGameplay({1, 1, 0}, 7, "", "level"));
    EXPECT_NE(world.Errors().find("setting mode"), std::string::npos) << world.Errors();
    world.config.gameplay_mode = "all";
}

// The stage is planned beside the prefabs' reading: when a prefab map cannot
// be read, the plan made meanwhile is dropped untold, as none was made.
TEST_F(AssemblingGameplay, APrefabMapThatCannotBeReadLeavesThePlanUntold) {
    ASSERT_TRUE(assembler.EnableGameplay({1, 1, 0}, 7, "", "level")) << world.Errors();
    // Renamed only after EnableGameplay has succeeded, so the failure comes in BuildMap, when the
    // prefab maps are read.
    assembler.foundry.modules[2].map_name = "missing.map";
    assembler.layout.Init({5, 3, 1});
    for (std::int32_t id : {1, 2, 3})
        assembler.layout.Place({id, 1, 0}, *assembler.foundry.FindById(id));
    std::string text;
    EXPECT_FALSE(assembler.BuildMap(text));
    EXPECT_NE(world.Errors().find("missing.map"), std::string::npos) << world.Errors();
    // No kind of message may mention the stage; the missing prefab is the only thing reported.
    EXPECT_EQ(world.Errors().find("gameplay:"), std::string::npos) << world.Errors();
    EXPECT_EQ(world.Infos().find("gameplay:"), std::string::npos) << world.Infos();
    EXPECT_EQ(world.Warnings().find("gameplay:"), std::string::npos) << world.Warnings();
    EXPECT_EQ(Count(text, "\"trigger_multiple\""), 0);
    EXPECT_FALSE(assembler.Plan().exit_node);
}

TEST_F(AssemblingGameplay, SpotMarksNeverReachTheMap) {
    // Overwrites the file from SetUp in time, because prefab maps are read during BuildMap and not
    // when modules are added.
    world.WritePrefab("room.map", Room(test_support::PointEntity("info_velloran_spot", "128 128 40")));
    std::string text;
    ASSERT_TRUE(assembler.BuildMap(text));  // without the gameplay stage
    EXPECT_EQ(Count(text, "info_velloran_spot"), 0);
    // Without the stage the ordinary rule holds: of the three rooms, only the first in the walk
    // keeps its start.
    EXPECT_EQ(Count(text, "\"info_player_start\""), 1);
}

TEST_F(AssemblingGameplay, APlayFileThatDoesNotFitKeepsTheOldMap) {
    // Assemble loads the foundry from its directory, so the same three modules are written out as
    // descriptors instead.
    assembler.foundry.modules.clear();
    for (std::int32_t id : {1, 2, 3}) {
        DescriptorWriter writer;
        // The cast is needed because the mask is chosen by id at run time, and braces refuse to
        // narrow a value that is not a constant to 16 bits.
        PrefabModule m = test_support::Module(id, {{static_cast<std::uint16_t>(id == 1 ? OPEN_POS_X
                                                                               : id == 2 ? OPEN_NEG_X | OPEN_POS_X
                                                                                         : OPEN_NEG_X),
                                                     {0, 0, 0}}});
        m.map_name = "room.map";
        ASSERT_TRUE(writer.Write(world.dir.Path("foundry/m" + std::to_string(id) + ".mmd"), m));
    }
    const std::string template_path = world.dir.Path("templates/sample.mtf");
    TemplateFile file;
    const Status stored = file.Write(template_path, assembler.layout);
    ASSERT_TRUE(stored) << stored.Text();
    const std::string map_path = world.dir.Write("maps/sample.map", "the old map\n");
    // The first play file names no start at all; the second names a cell that holds no module.
    const std::pair<const char*, const char*> cases[] = {
        {"[gameplay]\nseed=1\n", "no start"},
        {"[gameplay]\nseed=1\nstart=0 0 0\n", "start cell (0, 0, 0)"},
    };
    for (const auto& [play, error] : cases) {
        // The play file belongs to the template of the same base name, sample.mtf. Its presence is
        // enough to turn the gameplay stage on, without a call to EnableGameplay.
        world.dir.Write("templates/sample.play", play);
        // Cleared for each case, so that an error left from the first cannot satisfy the checks of
        // the second.
        world.messages.clear();
        EXPECT_FALSE(assembler.Assemble(template_path, map_path));
        EXPECT_NE(world.Errors().find(error), std::string::npos) << world.Errors();
        EXPECT_NE(world.Errors().find("sample.play"), std::string::npos) << world.Errors();
        EXPECT_EQ(TempDir::ReadFile(map_path), "the old map\n");
    }
    world.dir.Write("templates/sample.play", "[gameplay]\nseed=1\nstart=1 1 0\n");
    // The same assembler has just refused twice; with a start cell that fits it must succeed, so a
    // failed run leaves nothing behind that blocks the next.
    ASSERT_TRUE(assembler.Assemble(template_path, map_path)) << world.Errors();
    // None of the prefabs contains this class, so finding it shows that the exit was added and the
    // old map replaced.
    EXPECT_NE(TempDir::ReadFile(map_path).find("target_changelevel"), std::string::npos);
}
