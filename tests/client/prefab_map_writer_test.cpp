// Writing a prefab into the assembled map: the coordinates moved, the world
// brushes of pass 1, the entities of pass 2, and the names of each copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "checks/brush_solid.h"
#include "client/prefab_map.h"
#include "mapfile/map_geometry.h"
#include "mapfile/map_writer.h"
#include "tests/support/box_brush.h"

namespace {

PrefabMap Loaded(std::string text) {
    PrefabMap map;
    // With 256 units a cell on each axis, a copy at {0, 0, 1} moves up by 256: an origin height of
    // 24 is written as 280.
    map.quantum_units = {256, 256, 256};
    EXPECT_TRUE(map.Load(fmemopen(text.data(), text.size(), "r")));
    return map;
}

// One line of a map, the cell its copy goes to, and the line expected after the move.
struct LineCase {
    GridPos pos;
    std::string read;
    std::string written;
};

class Translating : public ::testing::TestWithParam<LineCase> {};

TEST_P(Translating, MovesPlanePointsAndOrigins) {
    const LineCase& c = GetParam();
    // No map is loaded: for a single line TranslateLine needs nothing but the units. It changes
    // the string in place, so the constant test case is copied first.
    PrefabMap map;
    map.quantum_units = {256, 256, 256};
    std::string line = c.read;
    map.TranslateLine(line, c.pos);
    EXPECT_EQ(line, c.written);
}

constexpr GridPos AT = {1, 2, 0};  // moved by (256, 512, 0)

// Numbers are parsed, moved and spelled anew: 1e2 is 100 and becomes 356, -1.25e1 becomes 499.5.
// Numbers that are missing count as 0 and are moved too, so "( 1 2 3 )" gains two points at ( 256
// 512 0 ). The text after the third point is carried over unchanged up to a ")". In the last case
// the cell {-40, 39, 0} moves by -10240 and 9984, so 9 becomes -10231 and the line gets longer
// than the one read.
INSTANTIATE_TEST_SUITE_P(
    PrefabMapWriter, Translating,
    ::testing::Values(
        // The worked example.
        LineCase{AT, "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) e1u1/floor1_3 0 0 0 1 1",
                 "( 256 512 0 ) ( 256 576 0 ) ( 320 512 0 ) e1u1/floor1_3 0 0 0 1 1"},
        LineCase{AT, "\"origin\" \"-32 16 24\"", "\"origin\"        \"224 528 24\""},
        LineCase{AT, "\"light\" \"300\"", "\"light\" \"300\""}, LineCase{AT, "{", "{"},
        LineCase{AT, "}", "}"},
        // Fractions and exponents are kept, integers stay integers.
        LineCase{AT, "( 64.5 0 -0.5 ) ( 0 64 0.25 ) ( 1e2 0 -1.5E1 ) a 0 0 0 1 1",
                 "( 320.5 512 -0.5 ) ( 256 576 0.25 ) ( 356 512 -15 ) a 0 0 0 1 1"},
        LineCase{AT, "\"origin\" \"8.5 -1.25e1 +3\"", "\"origin\"        \"264.5 499.5 3\""},
        LineCase{{0, 0, 0},
                 "( 0.1 -0 12. ) ( 1 1 1 ) ( 2 2 2 ) a",
                 "( 0.1 0 12 ) ( 1 1 1 ) ( 2 2 2 ) a"},
        // Blanks before the last ')' keep the texture after it.
        LineCase{{0, 0, 0}, "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1   ) a 0 0 0 1 1",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1"},
        // Parts without digits read as 0.
        LineCase{AT, "( x 0 0 ) ( 0 nan 0 ) ( 0 0 inf ) a",
                 "( 256 512 0 ) ( 256 512 0 ) ( 256 512 0 ) a"},
        // A plane stays a plane whatever its texture: origin brushes of rotating entities.
        LineCase{AT, "( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) common/origin 0 0 0 1 1",
                 "( 256 512 0 ) ( 256 576 0 ) ( 320 512 0 ) common/origin 0 0 0 1 1"},
        // A value that merely holds the word is no origin.
        LineCase{AT, "\"target\" \"origin_door\"", "\"target\" \"origin_door\""},
        LineCase{AT, "\"message\" \"the origin 1 2 3\"", "\"message\" \"the origin 1 2 3\""},
        LineCase{AT, "\"origin\" \"1 2\"", "\"origin\"        \"257 514 0\""},
        // Spacing inside the points is normalised, also without a move.
        LineCase{AT, "(0 0 0) (0 64 0) (64 0 0) a 0 0 0 1 1",
                 "( 256 512 0 ) ( 256 576 0 ) ( 320 512 0 ) a 0 0 0 1 1"},
        LineCase{{0, 0, 0},
                 "(  1   2\t3 )(4 5 6)  ( 7 8 9 )  b 1 2",
                 "( 1 2 3 ) ( 4 5 6 ) ( 7 8 9 )  b 1 2"},
        // The tail ends before a ")"; nothing after the ninth number is an empty tail.
        LineCase{AT, "( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) a ) junk",
                 "( 256 512 0 ) ( 256 512 0 ) ( 256 512 0 ) a "},
        LineCase{AT, "( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 )", "( 256 512 0 ) ( 256 512 0 ) ( 256 512 0 )"},
        LineCase{AT, "( 1 2 3 )", "( 257 514 3 ) ( 256 512 0 ) ( 256 512 0 )"},
        // Large integers are moved exactly, beyond 32 bits too.
        LineCase{{3, 0, 0},
                 "\"origin\" \"100000 2147483647 -2147483648\"",
                 "\"origin\"        \"100768 2147483647 -2147483648\""},
        LineCase{{1, 0, 0},
                 "( 3000000000 0 0 ) ( 0 0 0 ) ( 0 0 0 ) a",
                 "( 3000000256 0 0 ) ( 256 0 0 ) ( 256 0 0 ) a"},
        // Every number of the line grows by digits, to the longest the move allows.
        LineCase{{-40, 39, 0},
                 "( 9 -99 999 ) ( 0 0 -999 ) ( 1 2 3 ) a",
                 "( -10231 9885 999 ) ( -10240 9984 -999 ) ( -10239 9986 3 ) a"}));

TEST(PrefabMapWriter, QuantumUnitsApplyAxisByAxis) {
    PrefabMap map;
    // Three different units and three different steps, so that mixed-up axes show: 1 + 2 * 128 is
    // 257, 1 + 1 * 64 is 65 and 1 + 3 * 32 is 97.
    map.quantum_units = {128, 64, 32};
    std::string line = "\"origin\" \"1 1 1\"";
    map.TranslateLine(line, {2, 1, 3});
    EXPECT_EQ(line, "\"origin\"        \"257 65 97\"");
}

// A prefab with something for each rule of the two passes: a world with two brushes and a key
// after them, two player starts spelled in different case, and a door with a brush of its own.
const std::string ROOM =
    "// a room\n"
    "{\n"
    "\"classname\" \"worldspawn\"\n"
    "\"message\" \"Room\"\n"
    "{\n"
    "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n"
    "}\n"
    "{\n"
    "( 8 0 0 ) ( 8 1 0 ) ( 8 0 1 ) b 0 0 0 1 1\n"
    "}\n"
    "\"wad\" \"late key\"\n"
    "}\n"
    "{\n"
    "\"classname\" \"info_player_start\"\n"
    "\"origin\" \"32 32 24\"\n"
    "}\n"
    "{\n"
    "\"classname\" \"INFO_PLAYER_START\"\n"
    "\"origin\" \"64 32 24\"\n"
    "}\n"
    "{\n"
    "\"classname\" \"func_door\"\n"
    "{\n"
    "( 16 0 0 ) ( 16 1 0 ) ( 16 0 1 ) c 0 0 0 1 1\n"
    "}\n"
    "}\n";

// A face is copied as the map library reads it: blanks of any kind between
// its numbers, before its parentheses or around its texture. (Two blanks
// before the last ')' lost the face's texture and parameters; a vertical
// tab between two numbers refused a map the library reads.)
TEST(PrefabMapWriter, FacesAreCopiedAsTheLibraryReadsThem) {
    // Each face is the same three points with different blanks. The points come out in one
    // spelling, while what follows the last parenthesis keeps its bytes, such as the tab before
    // the texture and the note at the end.
    const struct {
        const char* face;
        const char* written;
    } cases[] = {
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1  ) a 0 0 0 1 1", "( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a 0 0 0 1 1"},
        {"(0 0 0)(0 1 0)(0 0 1) a 0 0 0 1 1", "( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a 0 0 0 1 1"},
        {"( 0\v0 0 ) ( 0 1\f0 ) ( 0 0 1 )\ta 0 0 0 1 1", "( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 )\ta 0 0 0 1 1"},
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) \"my tex\" 0 0 0 1 1 // a note",
         "( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) \"my tex\" 0 0 0 1 1 // a note"},
    };
    for (const auto& c : cases) {
        const PrefabMap map =
            Loaded(std::string("{\n\"classname\" \"worldspawn\"\n{\n") + c.face + "\n}\n}\n");
        std::string out;
        // Written as a later module, so the output is the brush alone, without the world's brace
        // and keys.
        map.WriteWorldBrushes(out, {1, 0, 0}, false);
        EXPECT_EQ(out, std::string("{\n") + c.written + "\n}\n") << c.face;
    }
}

TEST(PrefabMapWriter, FirstModuleWritesTheWorldKeysAndItsBrushes) {
    const PrefabMap map = Loaded(ROOM);
    std::string out;
    MapStats stats;
    // The world is left open: the text ends without its closing brace, since later modules add
    // their brushes to the same entity. The key that follows the brushes in the prefab still
    // follows them here.
    EXPECT_TRUE(map.WriteWorldBrushes(out, {1, 0, 0}, true, &stats));
    EXPECT_EQ(out,
              "{\n"
              "\"classname\" \"worldspawn\"\n"
              "\"message\" \"Room\"\n"
              "{\n"
              "( 256 0 0 ) ( 256 1 0 ) ( 256 0 1 ) a 0 0 0 1 1\n"
              "}\n"
              "{\n"
              "( 264 0 0 ) ( 264 1 0 ) ( 264 0 1 ) b 0 0 0 1 1\n"
              "}\n"
              "\"wad\" \"late key\"\n");
    EXPECT_EQ(stats.entities, 1);
    EXPECT_EQ(stats.brushes, 2);
}

// A copy writes a block by steps when its numbers are few integers and its
// runs of text short, and by its slots otherwise: each way, every number is
// moved, in both layouts (many distinct numbers; a key longer than a step's
// run; a number that is no integer).
TEST(PrefabMapWriter, EveryKindOfBlockIsCopiedWithItsNumbersMoved) {
    // A brush of one face. Its x values come from the loop and its third number from the case, so
    // a block can be given many different numbers or one that is no integer.
    const auto brush = [](int a, const char* b) {
        const std::string n = std::to_string(a);
        return "{\n( " + n + " 0 " + b + " ) ( " + n + " 1 0 ) ( " + n + " 0 1 ) t 0 0 0 1 1\n}\n";
    };
    // What brush() should become two cells along x: 2 * 256 is 512, added to the x values alone.
    // The expected text is built without the code under test.
    const auto moved = [](int a, const char* b) {
        const std::string n = std::to_string(a + 512);
        return "{\n( " + n + " 0 " + b + " ) ( " + n + " 1 0 ) ( " + n + " 0 1 ) t 0 0 0 1 1\n}\n";
    };
    struct Case {
        int brushes;
        std::size_t key_length;
        const char* third;  // the third number of each brush's first point
    };
    // The first case is the plain one, and each of the others changes one thing: 700 brushes bring
    // x values from 0 to 1398, the key value grows to 70000 characters, or the third number
    // becomes 0.5.
    for (const Case c : {Case{3, 10, "0"}, Case{700, 10, "0"}, Case{3, 70000, "0"}, Case{3, 10, "0.5"}}) {
        std::string text = "{\n\"classname\" \"worldspawn\"\n\"message\" \"" +
                           std::string(c.key_length, 'k') + "\"\n";
        // Keys are not moved, so both texts start alike. The closing brace is added to the input
        // further down but not to the expected text, because the first module leaves the world
        // open.
        std::string expected = text;
        for (int i = 0; i < c.brushes; ++i) {
            text += brush(i * 2, c.third);
            expected += moved(i * 2, c.third);
        }
        text += "}\n";
        const PrefabMap map = Loaded(text);
        std::string flush, indented;
        map.WriteWorldBrushes(flush, {2, 0, 0}, true);
        map.WriteWorldBrushes(indented, {2, 0, 0}, true, nullptr, PrefabMap::Layout::Indented);
        EXPECT_EQ(flush, expected) << c.brushes << " brushes, a key of " << c.key_length;
        std::string expected_indented;
        int depth = 0;
        // The indented text is the flush text with a prefix put before each line, chosen by the
        // depth and the line's first character. The expected text has to end in a line end:
        // without one, find gives npos, end wraps round to 0 and the loop starts over.
        for (std::size_t at = 0; at < expected.size();) {
            const std::size_t end = expected.find('\n', at) + 1;
            expected_indented += std::string(MapWriter::IndentPrefix(depth, expected[at])) +
                                 expected.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(indented, expected_indented) << c.brushes << " brushes, a key of " << c.key_length;
    }
}

TEST(PrefabMapWriter, LaterModulesWriteOnlyTheirBrushes) {
    const PrefabMap map = Loaded(ROOM);
    std::string out;
    MapStats stats;
    // One cell along y adds 256 to each y value, so 0 and 1 become 256 and 257.
    EXPECT_TRUE(map.WriteWorldBrushes(out, {0, 1, 0}, false, &stats));
    EXPECT_EQ(out,
              "{\n"
              "( 0 256 0 ) ( 0 257 0 ) ( 0 256 1 ) a 0 0 0 1 1\n"
              "}\n"
              "{\n"
              "( 8 256 0 ) ( 8 257 0 ) ( 8 256 1 ) b 0 0 0 1 1\n"
              "}\n");
    // The world is one entity however many modules add to it. The first module counted it, so a
    // later one adds its brushes to the count and no entity.
    EXPECT_EQ(stats.entities, 0);
    EXPECT_EQ(stats.brushes, 2);
}

TEST(PrefabMapWriter, WorldWithoutBrushesAndPrefabWithoutWorld) {
    const PrefabMap bare = Loaded("{\n\"classname\" \"worldspawn\"\n\"sky\" \"unit1_\"\n}\n");
    std::string out;
    bare.WriteWorldBrushes(out, {0, 0, 0}, true);
    EXPECT_EQ(out, "{\n\"classname\" \"worldspawn\"\n\"sky\" \"unit1_\"\n");
    out.clear();
    // A later module has no brushes to give here, and the world's keys are the first module's to
    // write, so nothing comes out.
    bare.WriteWorldBrushes(out, {0, 0, 0}, false);
    EXPECT_EQ(out, "");

    const PrefabMap lights = Loaded("{\n\"classname\" \"light\"\n\"message\" \"worldspawn\"\n}\n");
    // A prefab without a world is no error: the call succeeds and writes nothing. The word
    // worldspawn as the value of another key must not make the light a world.
    EXPECT_TRUE(lights.WriteWorldBrushes(out, {0, 0, 0}, true));
    EXPECT_EQ(out, "");
}

TEST(PrefabMapWriter, WorldSpawnInAnyCaseIsTheWorldInBothPasses) {
    // The world comes second in this file, so it has to be found by its class name and not by its
    // place. Both passes must agree on it, or the world would be written twice or left out.
    const PrefabMap map = Loaded(
        "{\n\"classname\" \"light\"\n\"message\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"WorldSpawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a\n}\n}\n");
    std::string out;
    map.WriteWorldBrushes(out, {0, 0, 0}, true);
    EXPECT_EQ(out, "{\n\"classname\" \"WorldSpawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a\n}\n");
    out.clear();
    map.WriteEntities(out, {0, 0, 0}, true);
    EXPECT_EQ(out, "{\n\"classname\" \"light\"\n\"message\" \"worldspawn\"\n}\n");
}

TEST(PrefabMapWriter, PlayerStartsOnlyFromTheFirstModule) {
    const PrefabMap map = Loaded(ROOM);
    std::string out;
    MapStats stats;
    // Pass 2 leaves the world and its brushes out, so the one brush counted is the door's. Unlike
    // the world in pass 1, each entity here is closed with its brace. Starts are counted under
    // either spelling.
    EXPECT_TRUE(map.WriteEntities(out, {0, 0, 1}, true, "", &stats));
    EXPECT_EQ(out,
              "{\n\"classname\" \"info_player_start\"\n\"origin\"        \"32 32 280\"\n}\n"
              "{\n\"classname\" \"INFO_PLAYER_START\"\n\"origin\"        \"64 32 280\"\n}\n"
              "{\n\"classname\" \"func_door\"\n{\n( 16 0 256 ) ( 16 1 256 ) ( 16 0 257 ) c 0 0 0 1 "
              "1\n}\n}\n");
    EXPECT_EQ(stats.entities, 3);
    EXPECT_EQ(stats.brushes, 1);
    EXPECT_EQ(stats.player_starts, 2);

    out.clear();
    // For a later module both starts are dropped, whatever their case, and the door is still
    // copied.
    EXPECT_TRUE(map.WriteEntities(out, {0, 0, 0}, false));
    EXPECT_EQ(
        out,
        "{\n\"classname\" \"func_door\"\n{\n( 16 0 0 ) ( 16 1 0 ) ( 16 0 1 ) c 0 0 0 1 1\n}\n}\n");
}

TEST(PrefabMapWriter, CopiesGetTheirOwnNames) {
    // The names tie a button to a door and pair two doors as a team. One killtarget names
    // something that no entity of this prefab carries, and one message merely has the same text as
    // a name.
    const PrefabMap map = Loaded(
        "{\n\"classname\" \"func_button\"\n\"target\" \"door1\"\n\"killtarget\" \"elsewhere\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"targetname\" \"door1\"\n\"team\" \"pair\"\n"
        "\"message\" \"door1\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"team\" \"pair\"\n\"deathtarget\" \"door1\"\n}\n");
    // Each name is given once, though door1 stands under three keys. Names that point outside the
    // prefab are listed as well.
    EXPECT_EQ(map.UsedNames(), (std::set<std::string>{"door1", "elsewhere", "pair"}));
    std::string out;
    // A name gets the suffix where it belongs to the prefab, so links within a copy stay whole:
    // target and targetname both become door1_7. The name elsewhere keeps its spelling, since its
    // owner is not copied along, and so does the message.
    map.WriteEntities(out, {0, 0, 0}, true, "_7");
    EXPECT_EQ(
        out,
        "{\n\"classname\" \"func_button\"\n\"target\" \"door1_7\"\n\"killtarget\" "
        "\"elsewhere\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"targetname\" \"door1_7\"\n\"team\" \"pair_7\"\n"
        "\"message\" \"door1\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"team\" \"pair_7\"\n\"deathtarget\" \"door1_7\"\n}\n");
    out.clear();
    map.WriteEntities(out, {0, 0, 0}, true);
    EXPECT_NE(out.find("\"target\" \"door1\"\n"), std::string::npos);
}

TEST(PrefabMapWriter, WritersLeaveTheLoadedLinesAsTheyAre) {
    const PrefabMap map = Loaded(ROOM);
    // A copy of the lines, compared again after both passes have run.
    const auto before = map.entities;
    std::string first, second;
    map.WriteEntities(first, {1, 1, 1}, true);
    map.WriteEntities(second, {1, 1, 1}, true);
    // One loaded map serves many copies. If a pass moved the loaded lines themselves, the second
    // call would move them a second time and the texts would differ.
    EXPECT_EQ(first, second);
    map.WriteWorldBrushes(first, {1, 1, 1}, true);
    EXPECT_EQ(map.entities, before);
}

TEST(PrefabMapWriter, StatsTrackTheCoordinateRange) {
    PrefabMap map;
    map.quantum_units = {256, 256, 256};
    MapStats stats;
    // The range is taken after the move and over all three axes together. The x values -8, 0 and 0
    // become 5112, 5120 and 5120, while y and z stay between 0 and 4. So the lowest is 0 and not
    // -8, and the highest is 5120.
    std::string line = "( -8 0 0 ) ( 0 4 0 ) ( 0 0 0.5 ) a";
    map.TranslateLine(line, {20, 0, 0}, &stats);
    ASSERT_TRUE(stats.has_coordinates);
    EXPECT_EQ(stats.lowest, 0.0);
    EXPECT_EQ(stats.highest, 5120.0);
}

// The range a copy of a brush reaches is its solid's: a box's from its
// planes, any other brush's from the solid built of them; brushes that
// enclose nothing by their plane points.
TEST(PrefabMapWriter, StatsTrackTheCornersOfEveryBrushsSolid) {
    // A box cut by a slanting plane through x 64 at the floor and z 48 at the back, so its range
    // has to come from the solid: 0 to 64.
    const std::string wedge =
        "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1\n( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n"
        "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n( 0 64 0 ) ( 0 64 1 ) ( 1 64 0 ) t 0 0 0 1 1\n"
        "( 64 0 0 ) ( 0 0 48 ) ( 64 1 0 ) t 0 0 0 1 1\n}\n";
    const std::string cases[] = {
        test_support::BoxBrush(-8, 16, 0, 40.5, 96, 8),
        test_support::BoxBrush(0, 0, 0, 64, 0.25, 64),  // thinner than a unit: its solid decides
        test_support::BoxBrush(10, 10, 10, 0, 0, 0),    // encloses nothing
        test_support::BoxBrush(0, 0, 0, 64, 64, 64, "t", true),
        wedge,
    };
    for (const std::string& brush : cases) {
        const std::string text = "{\n\"classname\" \"worldspawn\"\n" + brush + "}\n";
        // The expected range is worked out apart from the prefab code, from the parsed planes and
        // the solid built of them.
        MapGeometry model;
        ASSERT_FALSE(model.Parse(text, "b.map").Failed()) << brush;
        double lowest = 0, highest = 0;
        BrushSolid solid;
        if (solid.Build(model.entities[0].brushes[0])) {
            lowest = std::min({solid.low.x, solid.low.y, solid.low.z});
            highest = std::max({solid.high.x, solid.high.y, solid.high.z});
        } else {
            // Starts from a real point and not from 0, which would stretch the range to 0 for a
            // brush whose points all lie away from it.
            lowest = highest = model.entities[0].brushes[0].faces[0].points[0].x;
            for (const MapFace& p : model.entities[0].brushes[0].faces)
                for (const Vec3& v : p.points) {
                    lowest = std::min({lowest, v.x, v.y, v.z});
                    highest = std::max({highest, v.x, v.y, v.z});
                }
        }
        const PrefabMap map = Loaded(text);
        MapStats stats;
        std::string out;
        // Copied to the cell at the origin, so that the coordinates can be compared with the
        // parsed ones without a move.
        map.WriteWorldBrushes(out, {0, 0, 0}, true, &stats);
        ASSERT_TRUE(stats.has_coordinates) << brush;
        // The corners are computed where planes meet, so the two results may differ by rounding.
        EXPECT_NEAR(stats.lowest, lowest, 1e-6) << brush;
        EXPECT_NEAR(stats.highest, highest, 1e-6) << brush;
    }
}

}  // namespace
