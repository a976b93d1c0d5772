#include "checks/walk_checker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/checks/walk_fixtures.h"
#include "tests/support/succeeded.h"

namespace {

using namespace walk_fixture;

// A room 512 long, 256 wide and 256 high; the player starts near its -x end.
constexpr double LENGTH = 512, WIDTH = 256, HEIGHT = 256;
const Vec3 START{64, 128, 24};

MapGeometry Parse(const std::string& text) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(text, "walk.map")));
    return map;
}

// The map of the text, with the walk built on it.
MapGeometry Build(WalkChecker& walk, const std::string& text) {
    MapGeometry map = Parse(text);
    const Status s = walk.Build(map);
    EXPECT_TRUE(s) << s.Text();
    return map;
}

std::string RoomMap(const std::string& world, const std::string& others = "",
                    const Vec3& start = START) {
    return World(Room(LENGTH, WIDTH, HEIGHT) + world) + others + Entity("info_player_start", start);
}

// Whether the player starting at START reaches the floor at x, y (the lowest
// standing place there).
bool ReachesFloor(const std::string& text, double x, double y, bool jump = false,
                  double* floor = nullptr) {
    WalkChecker walk;
    walk.SetJump(jump);
    WalkResult result;
    const Status s = walk.CheckLevel(Build(walk, text), {}, result);
    EXPECT_TRUE(s) << s.Text();
    Vec3 target;
    EXPECT_TRUE(walk.LowestStand(x, y, 0, HEIGHT - 56, target)) << "no floor at " << x << " " << y;
    if (floor) *floor = target.z - 24;
    return walk.Reaches(walk.Reached(), target);
}

struct Case {
    const char* name;
    std::string world;   // brushes added to the room's world
    std::string others;  // entities added to the map
    bool reached;        // whether the far end (x 448) is reached
    bool jump = false;
};

TEST(WalkCheck, MovementRulesOnSmallMaps) {
    // A wall across the room at x 256..272 with a hole in it from y 96 to 160.
    const auto wall_with_doorway = [](double high) {
        return Box(256, 0, 0, 272, 96, HEIGHT) + Box(256, 160, 0, 272, WIDTH, HEIGHT) +
               Box(256, 96, high, 272, 160, HEIGHT);
    };
    const std::string wall = Box(256, 0, 0, 272, WIDTH, HEIGHT);
    // The same wall with a doorway from y low to high and a pillar in it
    // from y 128 to 160: two gaps beside the pillar.
    const auto squeezed = [](double low, double high) {
        return Box(256, 0, 0, 272, low, HEIGHT) + Box(256, high, 0, 272, WIDTH, HEIGHT) +
               Box(256, 128, 0, 272, 160, HEIGHT);
    };
    const std::vector<Case> cases = {
        {"open room", "", "", true},
        {"stair of 16-unit steps up to a platform",
         Stair(192, 0, WIDTH, 0, 4, 32, 16) + Box(320, 0, 0, LENGTH, WIDTH, 64), "", true},
        {"stair of 20-unit steps",
         Stair(192, 0, WIDTH, 0, 4, 32, 20) + Box(320, 0, 0, LENGTH, WIDTH, 80), "", false},
        {"stair of 20-unit steps, jumping",
         Stair(192, 0, WIDTH, 0, 4, 32, 20) + Box(320, 0, 0, LENGTH, WIDTH, 80), "", true, true},
        // Slopes of 40.0 and 50.2 degrees up to a platform 84 high.
        {"ramp at 40 degrees", Ramp(200, 0, WIDTH, 0, 100, 84) + Box(300, 0, 0, LENGTH, WIDTH, 84),
         "", true},
        {"ramp at 50 degrees", Ramp(230, 0, WIDTH, 0, 70, 84) + Box(300, 0, 0, LENGTH, WIDTH, 84),
         "", false},
        {"ledge 40 high", Box(300, 0, 0, LENGTH, WIDTH, 40), "", false},
        {"ledge 40 high, jumping", Box(300, 0, 0, LENGTH, WIDTH, 40), "", true, true},
        {"ledge 48 high, jumping", Box(300, 0, 0, LENGTH, WIDTH, 48), "", false, true},
        {"doorway 64 units high", wall_with_doorway(64), "", true},
        {"doorway 24 units high", wall_with_doorway(24), "", false},
        {"hall walled off in the middle", wall, "", false},
        // The engine's contact rule: a box touching a brush is blocked, so a
        // gap exactly the player's width does not let it through.
        {"doorway squeezed by a pillar to two 32-unit gaps", squeezed(96, 192), "", false},
        {"doorway squeezed by a pillar to two 33-unit gaps", squeezed(95, 193), "", true},
        {"doorway 32 units wide", Box(256, 0, 0, 272, 96, HEIGHT) + Box(256, 128, 0, 272, WIDTH, HEIGHT), "", false},
        {"the wall is a door", "", BrushEntity("func_door", wall), true},
        {"the wall is a func_wall", "", BrushEntity("func_wall", wall), false},
        {"the wall is a trigger", "", BrushEntity("trigger_multiple", wall), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReachesFloor(RoomMap(c.world, c.others), 448, 128, c.jump), c.reached) << c.name;
}

TEST(WalkCheck, StandsOnTheRampAndThePlatformAtTheirHeights) {
    double floor = 0;
    EXPECT_TRUE(
        ReachesFloor(RoomMap(Ramp(200, 0, WIDTH, 0, 100, 84) + Box(300, 0, 0, LENGTH, WIDTH, 84)),
                     448, 128, false, &floor));
    EXPECT_NEAR(floor, 84, 0.1);
    // Halfway up the ramp, the feet touch the slope where the box's front
    // edge meets it: 16 units up the slope from the origin.
    EXPECT_TRUE(
        ReachesFloor(RoomMap(Ramp(200, 0, WIDTH, 0, 100, 84) + Box(300, 0, 0, LENGTH, WIDTH, 84)),
                     240, 128, false, &floor));
    EXPECT_NEAR(floor, (240 + 16 - 200) * 0.84, 0.1);
}

TEST(WalkCheck, SlidesDownASlopeTooSteepToClimb) {
    // From the platform the player slides down the 50-degree ramp and can
    // walk the room, but not climb back: the ramp is one-way.
    const std::string text =
        RoomMap(Ramp(230, 0, WIDTH, 0, 70, 84) + Box(300, 0, 0, LENGTH, WIDTH, 84), "",
                {448, 128, 84 + 24});
    EXPECT_TRUE(ReachesFloor(text, 64, 128));
}

TEST(WalkCheck, ShareOfTheLevelAndTheUnreachedPlaces) {
    // A second room beside the first, closed off, with a light in it.
    const std::string text = World(Room(LENGTH, WIDTH, HEIGHT) +
                                   Box(-16, WIDTH + 16, -16, LENGTH + 16, 2 * WIDTH + 32, 0) +
                                   Box(-16, WIDTH + 16, 0, 0, 2 * WIDTH + 32, HEIGHT) +
                                   Box(LENGTH, WIDTH + 16, 0, LENGTH + 16, 2 * WIDTH + 32, HEIGHT) +
                                   Box(0, 2 * WIDTH + 16, 0, LENGTH, 2 * WIDTH + 32, HEIGHT)) +
                             Entity("info_player_start", START) + Entity("light", {256, 400, 200});
    WalkChecker walk;
    WalkResult result;
    ASSERT_TRUE(walk.CheckLevel(Build(walk, text), {}, result));
    // Both rooms have the same floor: the player's room is half the places.
    EXPECT_GT(result.reached, 0u);
    EXPECT_NEAR(result.Share(), 0.5, 0.05);
    ASSERT_EQ(result.unreached.size(), result.places - result.reached);
    for (const Vec3& p : result.unreached) EXPECT_GT(p.y, WIDTH + 16);
    EXPECT_NEAR(result.start.z, 24, 0.1);
}

TEST(WalkCheck, ThreadsWalkTheSamePlacesInTheSameOrder) {
    // A large room with a ramp, a stair and crates, a closed room beside it
    // with a light, and a start off the grid: frontiers wide enough to share.
    const double length = 1024, width = 512;
    std::string world = Room(length, width, HEIGHT) + Ramp(256, 64, 192, 0, 128, 64) +
                        Stair(640, 64, 192, 0, 4, 16, 12) +
                        Box(-16, width + 16, -16, length + 16, 2 * width + 32, 0) +
                        Box(-16, width + 16, 0, 0, 2 * width + 32, HEIGHT) +
                        Box(length, width + 16, 0, length + 16, 2 * width + 32, HEIGHT) +
                        Box(0, 2 * width + 16, 0, length, 2 * width + 32, HEIGHT);
    for (int k = 0; k < 8; ++k) world += Box(96 + 96 * k, 320, 0, 128 + 96 * k, 352, 24 + 8 * k);
    const std::string text = World(world) + Entity("info_player_start", {70, 133, 24}) +
                             Entity("light", {256, 700, 200});
    for (const bool jump : {false, true}) {
        WalkChecker one, four;
        one.SetJump(jump);
        four.SetJump(jump);
        four.SetThreads(4);
        WalkResult a, b;
        ASSERT_TRUE(one.CheckLevel(Build(one, text), {{512, 700, 24}}, a));
        ASSERT_TRUE(four.CheckLevel(Build(four, text), {{512, 700, 24}}, b));
        EXPECT_GT(a.places, 2000u);
        ASSERT_EQ(one.PlaceCount(), four.PlaceCount());
        for (std::size_t p = 0; p < one.PlaceCount(); ++p)
            ASSERT_TRUE(one.PlacePosition(p) == four.PlacePosition(p)) << "place " << p;
        EXPECT_EQ(one.Reached(), four.Reached());
        EXPECT_EQ(one.Surveyed(), four.Surveyed());
        EXPECT_EQ(a.reached, b.reached);
        EXPECT_EQ(a.unreached.size(), b.unreached.size());
    }
}

TEST(WalkCheck, StartsThatGiveNoWalkAreErrors) {
    WalkChecker walk;
    WalkResult result;
    const std::string room = World(Room(LENGTH, WIDTH, HEIGHT));
    const Status none = walk.CheckLevel(Build(walk, room), {}, result);
    EXPECT_FALSE(none);
    EXPECT_NE(none.Text().find("no info_player_start"), std::string::npos);
    const Status in_wall =
        walk.CheckLevel(Build(walk, room + Entity("info_player_start", {-8, 128, 24})), {}, result);
    EXPECT_NE(in_wall.Text().find("inside a brush"), std::string::npos) << in_wall.Text();
    const Status outside = walk.CheckLevel(
        Build(walk, room + Entity("info_player_start", {64, 128, -200})), {}, result);
    EXPECT_NE(outside.Text().find("no floor under it"), std::string::npos) << outside.Text();
}

TEST(WalkCheck, StartOffTheGridJoinsTheGrid) {
    // A start at a fraction of the grid spacing still walks the room and is
    // reached from the grid places around it.
    const std::string text = RoomMap("", "", {64.5, 121, 24}) + Entity("light", {400, 40, 100});
    WalkChecker walk;
    WalkResult result;
    ASSERT_TRUE(walk.CheckLevel(Build(walk, text), {}, result));
    EXPECT_EQ(result.reached, result.places);
    EXPECT_GT(result.places, 100u);
}

}  // namespace
