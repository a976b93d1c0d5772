/*
 * Generates maps as text, mostly a hollow room with walls changed, removed or added, and checks
 * what the leak check makes of them. CheckText parses a map and runs LeakChecker on it, and the
 * tests read the verdict, the trail and the warnings from the LeakResult. Other tests go through
 * LeakGate and the check-map command, which also write and remove the point file beside the map.
 * The last ones run the fill on a one-cell prefab and ask which of its faces it reaches.
 */
#include "checks/leak_checker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "checks/leak_gate.h"
#include "checks/point_file.h"
#include "platform/files.h"
#include "tests/support/message_log.h"
#include "tests/support/box_brush.h"
#include "tests/support/platform_skip.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_tool.h"
#include "tests/support/succeeded.h"

namespace {

std::string Box(int x0, int y0, int z0, int x1, int y1, int z1) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1, "e1u1/wall1_1");
}

// The six walls of a hollow room spanning [0, 256) with walls 16 thick.
std::vector<std::string> RoomWalls() {
    // The order is floor, ceiling, -x, +x, -y, +y, and the tests replace and erase walls by these
    // indices. Floor and ceiling span the full 256 x 256, and the side walls fit between them from
    // z = 16 to 240, so the brushes touch without overlapping.
    return {Box(0, 0, 0, 256, 256, 16),   Box(0, 0, 240, 256, 256, 256),
            Box(0, 0, 16, 16, 256, 240),  Box(240, 0, 16, 256, 256, 240),
            Box(16, 0, 16, 240, 16, 240), Box(16, 240, 16, 240, 256, 240)};
}

std::string Map(const std::vector<std::string>& world, const std::string& others = "") {
    std::string text = "{\n\"classname\" \"worldspawn\"\n";
    for (const std::string& b : world) text += b;
    return text + "}\n" + others + "{\n\"classname\" \"light\"\n\"origin\" \"128 128 128\"\n}\n";
}

// The warnings of a check of "t.map" as they are shown, each checked to
// name the map as its file and its line (if any) once in its text.
std::vector<std::string> WarningLines(const LeakResult& r) {
    std::vector<std::string> lines;
    for (const Status& w : LeakChecker::ReportWarnings("t.map", r)) {
        EXPECT_EQ(w.File(), "t.map");
        const std::string at = w.Line() > 0 ? "t.map:" + std::to_string(w.Line()) + ": " : "t.map: ";
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(w.Text().rfind(at, 0), 0u) << w.Text();
        lines.push_back(w.Text());
    }
    return lines;
}

// Parse and check must succeed here even for a leaking map: a leak is reported in the result, not
// as a failed Status.
LeakResult CheckText(const std::string& text, unsigned threads = 1) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(text, "test.map")));
    LeakResult result;
    LeakChecker checker;
    checker.threads = threads;
    EXPECT_TRUE(Succeeded(checker.Check(map, result)));
    return result;
}

TEST(LeakCheck, SealedRoomPasses) {
    const LeakResult r = CheckText(Map(RoomWalls()));
    EXPECT_FALSE(r.leaked);
    // Only the light counts; worldspawn is not among the entities checked.
    EXPECT_EQ(r.entities_checked, 1);
}

TEST(LeakCheck, RemovedWallLeaksAndTheTrailLeavesThroughTheGap) {
    std::vector<std::string> walls = RoomWalls();
    walls.erase(walls.begin() + 3);  // the +x wall
    const LeakResult r = CheckText(Map(walls));
    ASSERT_TRUE(r.leaked);
    EXPECT_EQ(r.entity, "light");
    ASSERT_GE(r.trail.size(), 2u);
    // The trail starts at the origin of the entity that leaks, which is the light at the room's
    // centre.
    EXPECT_EQ(r.trail.front(), (Vec3{128, 128, 128}));
    EXPECT_GT(r.exit.x, 240);  // out through the missing +x wall
    EXPECT_GT(r.exit.z, 16);
    EXPECT_LT(r.exit.z, 240);
}

// A start at nan nan nan flooded from nowhere, and the light kept the map
// "sealed"; an origin that is no point is refused, naming the entity.
TEST(LeakCheck, AnOriginThatIsNoPointIsRefused) {
    // The four origins are not a number, too few numbers, an infinite one and too many.
    for (const char* origin : {"nan nan nan", "1 2", "inf 0 0", "1 2 3 4"}) {
        SCOPED_TRACE(origin);
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(Map(RoomWalls(), "{\n\"classname\" \"info_player_start\"\n\"origin\" \"" +
                                                   std::string(origin) + "\"\n}\n"),
                              "test.map")));
        LeakResult result;
        EXPECT_EQ(LeakChecker().Check(map, result).Text(), "the info_player_start on line 52 has the origin \"" + std::string(origin) +
                             "\", which is not three finite numbers");
    }
}

TEST(LeakCheck, BrushEntityDoesNotSeal) {
    std::vector<std::string> walls = RoomWalls();
    // The wall's text has to be copied before the erase below, which moves +y walls and -y walls
    // down into its index.
    const std::string door = "{\n\"classname\" \"func_door\"\n" + walls[3] + "}\n";
    walls.erase(walls.begin() + 3);
    EXPECT_TRUE(CheckText(Map(walls, door)).leaked);
}

TEST(LeakCheck, ThinWallsSeal) {
    std::vector<std::string> walls = RoomWalls();
    // Floor and ceiling still reach x = 256, and the -y and +y walls end at x = 240 where this one
    // begins, so its thickness is all that changes.
    walls[3] = Box(240, 0, 16, 243, 256, 240);  // a 3-unit wall
    EXPECT_FALSE(CheckText(Map(walls)).leaked);
}

TEST(LeakCheck, PointFileHasOneLinePerTrailPoint) {
    TempDir dir;
    const std::string path = LeakGate::TrailPath(dir.Path("maps/sample.map"));
    EXPECT_EQ(path, dir.Path("maps/sample.pts"));
    // Writing some file there creates the maps folder, so the point file has a folder to go into.
    dir.Write("maps/keep", "");
    ASSERT_TRUE(PointFile::Write(path, {{128, 128, 128}, {260, 128, 128.5}}));
    EXPECT_EQ(TempDir::ReadFile(path), "128 128 128\n260 128 128.5\n");
}

// The gate keeps the trail beside the map: written on a leak, removed once
// the map is sealed, and it tells nothing itself.
TEST(LeakGate, WritesTheTrailOnALeakAndRemovesItWhenSealed) {
    TempDir dir;
    std::vector<std::string> walls = RoomWalls();
    const std::string path = dir.Path("room.map");
    // Starting from the second wall leaves out the floor, so the room is open downwards.
    dir.Write("room.map", Map(std::vector<std::string>(walls.begin() + 1, walls.end())));
    MessageLog log;
    const LeakReport leaking = LeakGate().Check(path);
    EXPECT_FALSE(leaking.Sealed());
    ASSERT_EQ(leaking.leak.size(), 2u);
    EXPECT_EQ(leaking.leak[1], "  the trail is in " + dir.Path("room.pts") +
                                   " (load it in your level editor)");
    EXPECT_TRUE(platform::FileExists(dir.Path("room.pts")));
    dir.Write("room.map", Map(walls));
    const LeakReport sealed = LeakGate().Check(path);
    EXPECT_TRUE(sealed.Sealed());
    EXPECT_TRUE(sealed.removed_trail);
    EXPECT_FALSE(platform::FileExists(dir.Path("room.pts")));
    // The gate hands its text back in the report, so telling the user is left to its caller.
    EXPECT_TRUE(log.all.empty()) << log.all;

    // An unreadable map is not sealed either, so a caller that asks only Sealed() still stops;
    // read_failed tells the two cases apart.
    const LeakReport missing = LeakGate().Check(dir.Path("none.map"));
    EXPECT_TRUE(missing.read_failed);
    EXPECT_FALSE(missing.Sealed());
}

TEST(LeakCheck, CheckMapCommandFailsOnALeakAndWritesTheTrail) {
    TempDir dir;
    ToolMessages messages;
    std::vector<std::string> walls = RoomWalls();
    const std::string sealed = dir.Write("sealed.map", Map(walls));
    // The exit code is 0 for a sealed map and 1 for a leak or for a map that cannot be read.
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", sealed}), 0);
    EXPECT_FALSE(platform::FileExists(dir.Path("sealed.pts")));
    walls.erase(walls.begin());  // the floor
    const std::string leaking = dir.Write("leaking.map", Map(walls));
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", leaking}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "leak: the light at (128 128 128)"))
        << ToolMessages::Join(messages.errors);
    EXPECT_EQ(dir.Read("leaking.pts").rfind("128 128 128\n", 0), 0u);
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", dir.Path("none.map")}), 1);

    // No entity: a leak without a trail, and the old trail goes. All brushes
    // in a group: read and sealed.
    const std::string empty =
        dir.Write("empty.map",
                  Map(RoomWalls()).substr(0, Map(RoomWalls()).rfind("{\n\"classname\" \"light\"")));
    // A stale trail from an earlier check, put there so that its removal can be seen. This leak
    // has no trail to overwrite it with.
    dir.Write("empty.pts", "1 2 3\n");
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", empty}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors,
                                  "empty.map: leak: no entity has an origin (other than 0 0 0), "
                                  "so the compiler has nothing to flood from"))
        << ToolMessages::Join(messages.errors);
    EXPECT_FALSE(platform::FileExists(dir.Path("empty.pts")));
    // Worldspawn itself has no brushes here, yet the map must count as six solid brushes: those of
    // a func_group belong to the world.
    std::string grouped = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_group\"\n";
    for (const std::string& b : RoomWalls()) grouped += b;
    grouped += "}\n{\n\"classname\" \"light\"\n\"origin\" \"128 128 128\"\n}\n";
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", dir.Write("grouped.map", grouped)}), 0);
    EXPECT_TRUE(ToolMessages::Has(
        messages.infos, "grouped.map: sealed (1 entities in empty space, 6 solid brushes)"))
        << ToolMessages::Join(messages.infos);

    // These two calls end with 2 rather than 1, so a wrongly given command is not taken for a
    // leak.
    EXPECT_EQ(FoundryTool().Run({"foundry", "dump", "--compare", sealed}), 2);
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", "--compare", sealed}), 2);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "no compiler: give --compiler PATH"));
}

TEST(LeakCheck, CompareShowsTheCompilersVerdictBesideOurs) {
    VELLORAN_REQUIRE_Q2TOOL();
    TempDir dir;
    ToolMessages messages;
    std::vector<std::string> walls = RoomWalls();
    const std::string sealed = dir.Write("sealed.map", Map(walls));
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", "--compare", "--compiler",
                                 test_support::Q2ToolPath(), sealed}),
              0);
    EXPECT_TRUE(
        ToolMessages::Has(messages.infos, "velloran: sealed; compiler: sealed (they agree)"))
        << ToolMessages::Join(messages.infos);
    walls.erase(walls.begin());
    const std::string leaking = dir.Write("leaking.map", Map(walls));
    // The exit code follows our verdict and not the comparison: both sides agree here, and the
    // command still returns 1 because the map leaks.
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", "--compare", "--compiler",
                                 test_support::Q2ToolPath(), leaking}),
              1);
    EXPECT_TRUE(ToolMessages::Has(messages.infos, "velloran: leaks; compiler: leaks (they agree)"))
        << ToolMessages::Join(messages.infos);
    EXPECT_FALSE(platform::FileExists(dir.Path("leaking.bsp")));  // the copy was compiled
    const std::string empty = dir.Write(
        "empty.map", "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light\"\n"
                     "\"origin\" \"1 2 3\"\n}\n");
    // A world without brushes gets no leak test, and the compiler simply builds it. The comparison
    // counts that as agreement, and the command returns 0.
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", "--compare", "--compiler",
                                 test_support::Q2ToolPath(), empty}),
              0);
    EXPECT_TRUE(
        ToolMessages::Has(messages.infos, "velloran: no leak test; compiler: sealed (they agree)"))
        << ToolMessages::Join(messages.infos);
}

// A compiler path with a blank, given as one argument, is the compiler; given
// with arguments but unquoted, or with a quote left open, the error says to
// quote the program.
TEST(LeakCheck, CompareTakesACompilerPathWithABlank) {
    VELLORAN_REQUIRE_Q2TOOL();
    VELLORAN_SKIP_ON_WINDOWS("a symbolic link stands for the compiler");
    TempDir dir;
    // The blank in "Quake 2" is the point of the test: splitting the argument at blanks would cut
    // the program's name short.
    const std::string compiler = dir.Path("Quake 2/tools/q2tool");
    std::filesystem::create_directories(dir.Path("Quake 2/tools"));
    std::filesystem::create_symlink(test_support::Q2ToolPath(), compiler);
    const std::string sealed = dir.Write("sealed.map", Map(RoomWalls()));
    {
        // The block ends this capture of messages before the loop below makes its own.
        ToolMessages messages;
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", "--compare", "--compiler", compiler, sealed}), 0)
            << ToolMessages::Join(messages.errors);
        EXPECT_TRUE(ToolMessages::Has(messages.infos, "velloran: sealed; compiler: sealed (they agree)"));
    }
    // The first value leaves open where the program ends and its arguments begin, so the hint
    // repeats it with the quotes in place. The second opens a quote and never closes it.
    const struct {
        std::string value;
        std::string hint;
    } cases[] = {
        {compiler + " -bsp", "quote the program, as in \"" + compiler + "\" -bsp"},
        {"\"" + compiler + " -bsp", "its double quote \" is not closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ToolMessages messages;
        EXPECT_NE(FoundryTool().Run({"foundry", "check-map", "--compare", "--compiler", c.value, sealed}), 0);
        EXPECT_TRUE(ToolMessages::Has(messages.errors, c.hint)) << ToolMessages::Join(messages.errors);
    }
}

TEST(LeakCheck, TheTrailStaysInEmptySpaceOnItsWayOut) {
    std::vector<std::string> walls = RoomWalls();
    // A wall across the room with a gap at its +y end, and the +x wall gone
    // beyond it: the way out turns.
    walls.push_back(Box(160, 16, 16, 176, 200, 240));
    // The index still names the +x wall, because the crossing wall was added at the end.
    walls.erase(walls.begin() + 3);
    const LeakResult r = CheckText(Map(walls));
    ASSERT_TRUE(r.leaked);
    // The gap lies at y = 200 to 240 while the light stands at y = 128, so a straight way out is
    // blocked: the trail needs a start, at least one turn and an exit.
    ASSERT_GE(r.trail.size(), 3u);
    MapGeometry map;
    ASSERT_TRUE(map.Parse(Map(walls), "t.map"));
    // Compares the trail's points with the solid of each world brush. Only the points are tested,
    // not the stretches between them.
    for (const MapBrush& b : map.World()->brushes) {
        BrushSolid solid;
        ASSERT_TRUE(solid.Build(b));
        for (const Vec3& p : r.trail) EXPECT_FALSE(solid.Contains(p)) << LeakChecker::Describe(p);
    }
    EXPECT_GT(r.exit.x, 256);
    // Looks for a trail point that is past the crossing wall (x over 176), not yet at the missing
    // +x wall (x under 240), and level with the gap.
    bool through_gap = false;
    for (const Vec3& p : r.trail)
        through_gap = through_gap || (p.x > 176 && p.x < 240 && p.y >= 200);
    std::string trail;
    for (const Vec3& p : r.trail) trail += LeakChecker::Describe(p);
    EXPECT_TRUE(through_gap) << trail;
}

TEST(LeakCheck, EntitiesInsideBrushesAreNamedAndNoneInSpaceIsALeakWithoutTrail) {
    const std::string stuck = "{\n\"classname\" \"light\"\n\"origin\" \"8 128 64\"\n}\n";
    MapGeometry map;
    ASSERT_TRUE(map.Parse(Map(RoomWalls(), stuck), "t.map"));
    LeakResult r;
    EXPECT_TRUE(Succeeded(LeakChecker().Check(map, r)));
    EXPECT_FALSE(r.leaked);
    // Both lights are checked but only one stands in empty space. The stuck one is listed with its
    // brush and does not make the sealed room a leak.
    EXPECT_EQ(r.entities_checked, 2);
    EXPECT_EQ(r.entities_in_space, 1);
    ASSERT_EQ(r.inside_brushes.size(), 1u);
    EXPECT_EQ(r.inside_brushes[0].entity, "light");
    EXPECT_EQ(r.inside_brushes[0].brush_line, 19);  // the -x wall

    // Only the stuck light: nothing to flood from.
    std::string text = Map(RoomWalls(), stuck);
    // Cuts off the last light, the one in empty space; the stuck light was written before it and
    // stays.
    text.erase(text.rfind("{\n\"classname\" \"light\""));
    // The same map object is parsed into again, so the test needs Parse to replace the earlier
    // entities: the light from the first text would otherwise still be there to flood from.
    ASSERT_TRUE(map.Parse(text, "t.map"));
    ASSERT_TRUE(Succeeded(LeakChecker().Check(map, r)));
    EXPECT_TRUE(r.leaked);
    EXPECT_TRUE(r.no_entity_in_space);
    EXPECT_TRUE(r.trail.empty());
    EXPECT_NE(r.why.find("no entity stands in empty space"), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("the light at (8 128 64) is inside the brush on line 19"),
              std::string::npos)
        << r.why;
}

TEST(LeakCheck, WarnsOfValve220FacesWithoutTheKeyAndOfAWorldWithoutBrushes) {
    std::string room = Map(RoomWalls());
    std::string valve = room;
    // The text sought is 22 characters long. The replacement does not contain it, so searching
    // again from the same position moves on to the next face and the loop ends.
    for (std::size_t at = 0; (at = valve.find("e1u1/wall1_1 0 0 0 1 1", at)) != std::string::npos;)
        valve.replace(at, 22, "e1u1/wall1_1 [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1");
    // The third map swaps in a new header: the first newline is at index 1, so the search from
    // index 2 finds the end of the classname line and the brushes after it are kept. None of the
    // four maps counts as a leak.
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {room, {}},
        {valve,
         {"t.map: faces are spelt Valve 220 but worldspawn has no \"mapversion\" \"220\": the "
          "compiler will refuse the map without that key"}},
        {"{\n\"classname\" \"worldspawn\"\n\"mapversion\" \"220\"\n" +
             valve.substr(valve.find('\n', 2) + 1),
         {}},
        {"{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light\"\n\"origin\" \"1 2 "
         "3\"\n}\n",
         {"t.map: the world has no brushes, so there is nothing to seal: the compiler builds it "
          "without a leak test"}},
    };
    for (const Case& c : cases) {
        const LeakResult r = CheckText(c.text);
        EXPECT_EQ(WarningLines(r), c.warnings) << c.text.substr(0, 80);
        EXPECT_FALSE(r.leaked);
    }
}

TEST(LeakCheck, NamesBrushesThatSealOnlyAlongANarrowEdge) {
    // The +x wall of two brushes meeting only along a sloping edge on its
    // outer face, 10 degrees apart towards the room.
    std::vector<std::string> walls = RoomWalls();
    // From here the indices differ from RoomWalls: 3 and 4 are the -y and +y walls, now reaching
    // the outer face, and 5 and 6 are the lower and upper halves of the +x wall.
    walls[3] = Box(16, 0, 16, 256, 16, 240);    // the -y wall, reaching to x = 256
    walls[4] = Box(16, 240, 16, 256, 256, 240);  // the +y wall
    walls[5] =
        "{\n( 240 16 16 ) ( 240 17 16 ) ( 240 16 17 ) W\n( 256 240 240 ) ( 256 240 241 ) "
        "( 256 241 240 ) W\n( 240 16 16 ) ( 240 16 17 ) ( 241 16 16 ) W\n( 256 240 240 ) "
        "( 257 240 240 ) ( 256 240 241 ) W\n( 240 16 16 ) ( 241 16 16 ) ( 240 17 16 ) W\n"
        "( 256 0 100 ) ( 240 0 98.600181 ) ( 256 256 125.6 ) W\n}\n";
    // Both sloping planes pass through z = 100 at y = 0 on the outer face x = 256 and rise 0.1 per
    // unit of y, so z = 112.8 at y = 128. Towards x = 240 the lower drops by 1.4 and the upper
    // climbs by 1.4; 1.4 over 16 units is 5 degrees each, 10 together.
    walls.push_back(
        "{\n( 240 16 16 ) ( 240 17 16 ) ( 240 16 17 ) W\n( 256 240 240 ) ( 256 240 241 ) "
        "( 256 241 240 ) W\n( 240 16 16 ) ( 240 16 17 ) ( 241 16 16 ) W\n( 256 240 240 ) "
        "( 257 240 240 ) ( 256 240 241 ) W\n( 256 0 100 ) ( 256 256 125.6 ) ( 240 0 "
        "101.399819 ) W\n( 256 240 240 ) ( 256 241 240 ) ( 257 240 240 ) W\n}\n");
    std::string text = Map(walls);
    for (std::size_t at = 0; (at = text.find(" W\n", at)) != std::string::npos;)
        text.replace(at, 3, " e1u1/wall1_1 0 0 0 1 1\n");
    const LeakResult r = CheckText(text);
    EXPECT_FALSE(r.leaked);
    ASSERT_EQ(r.narrow_edges.size(), 1u);
    EXPECT_EQ(WarningLines(r),
              std::vector<std::string>{
                  "t.map:43: the brushes on lines 43 and 51 seal the map only where they meet "
                  "along an edge near (256 128 112.8), at a wedge of 10 degrees; the compiler's "
                  "rounding may open it: let them overlap"});
    // The upper brush 2 units into the lower: no edge contact is left; 2
    // units above it: a leak.
    // With threads the same, with many more brushes to share out (boxes
    // afloat in the void beside the room) and the leak of a removed wall.
    std::string crowded = text;
    // Inserts behind the end of the first brush, which is still inside worldspawn, so the boxes
    // are world brushes. They start at x = 512, clear of the room that ends at 256, and stand 32
    // units apart.
    for (int k = 0; k < 100; ++k)
        crowded.insert(crowded.find("}\n") + 2, Box(512 + 64 * k, 0, 0, 544 + 64 * k, 32, 32));
    std::string leaky = crowded;
    leaky.erase(leaky.find(walls[0]), walls[0].size());
    for (const std::string& t : {crowded, leaky}) {
        // One thread is the reference. The results must be equal down to the trail and the counts
        // of leaves and portals, not just in the verdict.
        const LeakResult one = CheckText(t), four = CheckText(t, 4);
        EXPECT_EQ(one.leaked, four.leaked);
        EXPECT_EQ(one.trail, four.trail);
        EXPECT_EQ(WarningLines(one), WarningLines(four));
        EXPECT_EQ(one.entity_line, four.entity_line);
        EXPECT_TRUE(one.exit == four.exit);
        // The same tree, though its subtrees were built on other threads.
        EXPECT_EQ(one.leaves, four.leaves);
        EXPECT_EQ(one.portals, four.portals);
    }
    // Equal results could also be equally wrong, so the expected outcome is checked as well: the
    // narrow edge is still named among the extra boxes, and the map without a floor still leaks.
    EXPECT_EQ(CheckText(crowded, 4).narrow_edges.size(), 1u);
    EXPECT_TRUE(CheckText(leaky, 4).leaked);

    // Only the upper brush has these two points side by side, in 31 characters. Both lie on the
    // outer face, and the third point at x = 240 stays put, so the edits below tilt the underside:
    // at x = 256 it goes from 100 to 98, into the lower brush, or to 102, leaving a gap of 2
    // units.
    const std::size_t upper = text.find("( 256 0 100 ) ( 256 256 125.6 )");
    std::string overlapping = text, apart = text;
    const LeakResult o =
        CheckText(overlapping.replace(upper, 31, "( 256 0 98 ) ( 256 256 123.6 )"));
    EXPECT_FALSE(o.leaked);
    EXPECT_TRUE(o.narrow_edges.empty());
    EXPECT_TRUE(CheckText(apart.replace(upper, 31, "( 256 0 102 ) ( 256 256 127.6 )")).leaked);
}

TEST(LeakCheck, CracksUnderAFifthOfAUnitSealButAreNamed) {
    std::vector<std::string> walls = RoomWalls();
    walls[3] = test_support::BoxBrush(240, 0, 16, 256, 100.3, 240, "e1u1/wall1_1");
    // Together with the piece above, this leaves a crack from y = 100.3 to 100.45, 0.15 wide with
    // its middle at 100.375.
    walls.push_back(test_support::BoxBrush(240, 100.45, 16, 256, 256, 240, "e1u1/wall1_1"));
    const LeakResult r = CheckText(Map(walls));
    EXPECT_FALSE(r.leaked);
    ASSERT_TRUE(r.sealed_by_slivers);
    // The place named lies within the thickness of the +x wall, where the crack is.
    EXPECT_GE(r.sliver.x, 240);
    EXPECT_NEAR(r.sliver.y, 100.375, 0.1);
    const std::vector<std::string> lines = WarningLines(r);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("t.map: sealed only by cracks under 0.2 units wide, one near (", 0),
              0u)
        << lines[0];
    EXPECT_FALSE(CheckText(Map(RoomWalls())).sealed_by_slivers);
}

TEST(LeakCheck, BrushesReachingAcrossAColumnLineByASliverAreNamed) {
    // The room moved so that its -x wall reaches across x = 0 by 0.15.
    const std::vector<std::string> walls = {
        test_support::BoxBrush(-15.85, 0, 0, 240.15, 256, 16, "e1u1/wall1_1"),
        test_support::BoxBrush(-15.85, 0, 240, 240.15, 256, 256, "e1u1/wall1_1"),
        test_support::BoxBrush(-15.85, 0, 16, 0.15, 256, 240, "e1u1/wall1_1"),
        test_support::BoxBrush(224.15, 0, 16, 240.15, 256, 240, "e1u1/wall1_1"),
        test_support::BoxBrush(0.15, 0, 16, 224.15, 16, 240, "e1u1/wall1_1"),
        test_support::BoxBrush(0.15, 240, 16, 224.15, 256, 240, "e1u1/wall1_1")};
    const LeakResult r = CheckText(Map(walls));
    EXPECT_FALSE(r.leaked);
    ASSERT_EQ(r.column_slivers.size(), 1u);
    EXPECT_EQ(r.column_slivers[0].axis, 'x');
    EXPECT_EQ(r.column_slivers[0].line, 0);
    EXPECT_NEAR(r.column_slivers[0].thickness, 0.15, 1e-9);
    const std::vector<std::string> lines = WarningLines(r);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "t.map:19: the brush reaches across x = 0 by only 0.15 units; the "
              "compiler may lose that piece and leak there");
    EXPECT_TRUE(CheckText(Map(RoomWalls())).column_slivers.empty());
}

// Regression: once a map spanned 192 x 192 x 2 cells of 256 units, the
// sampled check coarsened past its 16-unit floors and every such level leaked.
// Here 12 x 12 x 2 halls of 16 x 16 cells each, joined by doorways.
TEST(LeakCheck, SealedMapAsLargeAsA192x192x2LevelStaysSealed) {
    // 12 halls of 4096 units make 49152, which is 192 cells of 256. Two storeys of 256 are stacked
    // on top of each other.
    const int halls = 12, side = 4096, height = 256, t = 16, far = halls * side;
    // With open set, the last hall of the first row has no -y wall.
    auto level = [&](bool open) {
        std::string world, lights;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < halls; ++j)
                for (int i = 0; i < halls; ++i) {
                    // The lowest corner of hall (i, j) on storey k. Each hall brings its own floor
                    // and ceiling, so no opening joins the storeys.
                    const int x = i * side, y = j * side, z = k * height;
                    world += test_support::BoxBrush(x, y, z, x + side, y + side, z + t);
                    world += test_support::BoxBrush(x, y, z + height - t, x + side, y + side,
                                                    z + height);
                    // The -x and -y walls, with a doorway into the neighbour where there is one.
                    for (int axis = 0; axis < 2; ++axis) {
                        // The wall on axis 0 stands at x and runs along y, the other stands at y
                        // and runs along x. a0 and a1 are its ends and m its middle, where the
                        // doorway goes.
                        const int a0 = axis == 0 ? y : x, a1 = a0 + side, m = a0 + side / 2;
                        auto wall = [&](int from, int to, int z0) {
                            world += axis == 0 ? test_support::BoxBrush(x, from, z0, x + t, to,
                                                                        z + height - t)
                                               : test_support::BoxBrush(from, y, z0, to, y + t,
                                                                        z + height - t);
                        };
                        if ((axis == 0 ? i : j) > 0) {
                            // Two pieces leave the doorway from m - 32 to m + 32, and the third
                            // closes it above z + 128. It is 64 wide and, from the floor's top at
                            // z + 16, 112 high.
                            wall(a0, m - 32, z + t);
                            wall(m + 32, a1, z + t);
                            wall(m - 32, m + 32, z + 128);
                        } else if (!(open && axis == 1 && i == halls - 1 && k == 0)) {
                            // A wall on the outer border has no doorway. With open set it is left
                            // out for one hall only: i = 11, j = 0 on the lower storey.
                            wall(a0, a1, z + t);
                        }
                    }
                    lights += "{\n\"classname\" \"light\"\n\"origin\" \"" +
                              std::to_string(x + side / 2) + " " + std::to_string(y + side / 2) +
                              " " + std::to_string(z + 128) + "\"\n}\n";
                }
        // The outer +x and +y walls.
        world += test_support::BoxBrush(far - t, 0, 0, far, far, 2 * height) +
                 test_support::BoxBrush(0, far - t, 0, far - t, far, 2 * height);
        return "{\n\"classname\" \"worldspawn\"\n" + world + "}\n" + lights;
    };
    const LeakResult sealed = CheckText(level(false));
    EXPECT_FALSE(sealed.leaked) << sealed.entity << " at " << LeakChecker::Describe(sealed.origin);
    // One light for each hall, 12 x 12 x 2 = 288, and all of them must stand in empty space.
    EXPECT_EQ(sealed.entities_in_space, halls * halls * 2);

    // One wall less and every hall leaks; the first light is named.
    const LeakResult open = CheckText(level(true));
    ASSERT_TRUE(open.leaked);
    // The hole is in the last hall of the row, yet the light named is the one in the first, at
    // half of 4096 in x and y. Its flood gets there through the doorways, and leaves towards -y.
    EXPECT_EQ(open.origin, (Vec3{side / 2, side / 2, 128}));
    EXPECT_LT(open.exit.y, 0);
}

// A one-cell prefab's faces as the fill from its entities sees them.
std::vector<CellFace> Faces(const std::vector<std::string>& walls, std::uint16_t openings) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(Map(walls), "piece.map")));
    PrefabModule m;
    m.id = 1;
    m.extent = {1, 1, 1};
    // The cell size passed below is 256 on each axis, so the single cell at the module's corner
    // covers exactly the room that RoomWalls builds.
    m.cells.push_back(Cell{openings, {0, 0, 0}, 0, 0});
    std::vector<CellFace> faces;
    EXPECT_TRUE(Succeeded(LeakChecker().CheckPrefab(map, m, {256, 256, 256}, faces)));
    return faces;
}

// The reference points into the vector passed in. A caller that passes a temporary has to copy the
// face within the same statement, as the test below does.
const CellFace& Face(const std::vector<CellFace>& faces, const std::string& side) {
    for (const CellFace& f : faces)
        if (side == f.direction) return f;
    // Static, because a reference to it is returned and has to outlive the call.
    static CellFace none;
    ADD_FAILURE() << "no face " << side;
    return none;
}

TEST(PrefabFaces, DoorwaysReachTheirFacesAndClosedSidesDoNot) {
    std::vector<std::string> walls = RoomWalls();
    // A doorway 128 wide and 128 high in the +x wall, standing on the floor.
    walls[3] = Box(240, 0, 16, 256, 64, 240);
    // With the piece from y = 0 to 64, these leave an opening from y = 64 to 192 and from z = 16
    // to 144.
    walls.push_back(Box(240, 192, 16, 256, 256, 240));
    walls.push_back(Box(240, 64, 144, 256, 192, 240));
    const std::vector<CellFace> listed = Faces(walls, OPEN_POS_X);
    ASSERT_EQ(listed.size(), 6u);
    for (const CellFace& f : listed)
        EXPECT_EQ(f.reached, std::string(f.direction) == "+x") << f.direction;
    EXPECT_TRUE(Face(listed, "+x").open);

    // The same doorway that the descriptor does not list is still reached.
    const CellFace unlisted = Face(Faces(walls, 0), "+x");
    // The two fields have separate sources: open repeats what the descriptor lists, while reached
    // comes from the fill through the brushes. Comparing them shows a descriptor that does not
    // match its map, in either direction.
    EXPECT_FALSE(unlisted.open);
    EXPECT_TRUE(unlisted.reached);

    // A descriptor opening where the wall is solid is not reached.
    const CellFace solid = Face(Faces(RoomWalls(), OPEN_NEG_Y), "-y");
    EXPECT_TRUE(solid.open);
    EXPECT_FALSE(solid.reached);
}

}  // namespace
