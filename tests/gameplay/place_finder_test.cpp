#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "checks/brush_solid.h"
#include "foundation/descriptor_reader.h"
#include "gameplay/floor_place_finder.h"
#include "gameplay/piece_places.h"
#include "gameplay/walk_place_finder.h"
#include <memory>
#include "platform/files.h"
#include "tests/support/box_brush.h"
#include "tests/support/succeeded.h"

namespace {

std::string Box(int x0, int y0, int z0, int x1, int y1, int z1) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1, "e1u1/wall1_1");
}

// A room of one 256-unit cell with a doorway in its +x wall (y 96 to 160),
// a crate too high to climb and a step low enough to walk onto.
std::string Room(const std::string& entities = "") {
    return "{\n\"classname\" \"worldspawn\"\n" + Box(0, 0, 0, 256, 256, 16) +
           Box(0, 0, 240, 256, 256, 256) + Box(0, 0, 16, 16, 256, 240) +
           Box(240, 0, 16, 256, 96, 240) + Box(240, 160, 16, 256, 256, 240) +
           Box(16, 0, 16, 240, 16, 240) + Box(16, 240, 16, 240, 256, 240) +
           Box(48, 48, 16, 112, 112, 80) +    // crate, 64 high
           Box(16, 144, 16, 112, 240, 32) +    // step, 16 high
           "}\n" + entities;
}

PrefabModule OneCellModule(std::uint16_t openings) {
    PrefabModule m;
    m.id = 1;
    m.map_name = "room.map";
    m.extent = {1, 1, 1};
    m.cells.push_back(Cell{openings, {0, 0, 0}, 0, 0});
    return m;
}

MapGeometry Parse(const std::string& text) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(text, "room.map")));
    return map;
}

// Every brush of the map as a solid.
std::vector<BrushSolid> Solids(const MapGeometry& map) {
    std::vector<BrushSolid> solids;
    for (const MapEntity& e : map.entities)
        for (const MapBrush& b : e.brushes) {
            BrushSolid s;
            if (s.Build(b)) solids.push_back(s);
        }
    return solids;
}

// Checks a place against the piece's brushes on its own: points spread over
// the standing hull (shrunk by a unit) lie in no brush.
void ExpectStandingRoom(const MapGeometry& map, const Vec3& o, const std::string& what) {
    const std::vector<BrushSolid> solids = Solids(map);
    for (double dx : {-15.0, 0.0, 15.0})
        for (double dy : {-15.0, 0.0, 15.0})
            for (double dz : {-23.0, 0.0, 31.0}) {
                const Vec3 p{o.x + dx, o.y + dy, o.z + dz};
                for (const BrushSolid& s : solids)
                    ASSERT_FALSE(s.Contains(p)) << what << ": the hull at " << o.x << " " << o.y
                                                << " " << o.z << " reaches into a brush";
            }
}

// Checks that under each corner of the place's feet some brush lies no
// more than a step (18 units) below the ground under its middle, as the
// game's monster code demands.
void ExpectGroundUnderEveryCorner(const MapGeometry& map, const Vec3& o, const std::string& what) {
    const std::vector<BrushSolid> solids = Solids(map);
    const auto ground = [&](double x, double y) {
        for (double z = o.z - 24; z > o.z - 24 - 64; z -= 0.5)
            for (const BrushSolid& s : solids)
                if (s.Contains({x, y, z})) return z;
        return -1e9;
    };
    const double middle = ground(o.x, o.y);
    for (double dx : {-15.5, 15.5})
        for (double dy : {-15.5, 15.5})
            EXPECT_GE(ground(o.x + dx, o.y + dy), middle - 18)
                << what << ": the corner " << dx << " " << dy << " of the place at " << o.x << " " << o.y
                << " " << o.z << " stands over a drop";
}

// Both ways of finding places: the floor sampling and the walk check.
class Finders : public ::testing::TestWithParam<const char*> {
   protected:
    std::unique_ptr<StandingPlaceFinder> Make() const {
        if (std::string(GetParam()) == "walk") return std::make_unique<WalkPlaceFinder>();
        return std::make_unique<FloorPlaceFinder>();
    }
};

TEST_P(Finders, OnReachableFloorsClearOfBrushesAwayFromTheDoorway) {
    const MapGeometry map = Parse(Room());
    const auto made = Make();
    StandingPlaceFinder& finder = *made;
    finder.Prepare(map, OneCellModule(OPEN_POS_X), {256, 256, 256});
    const std::vector<Vec3> places = finder.Places();
    // (Places whose hull would touch a wall, the crate or the step's side
    // are not among them: the game counts contact as standing in solid.)
    ASSERT_GE(places.size(), 5u);
    bool on_step = false;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Vec3& p = places[i];
        ExpectStandingRoom(map, p, "room");
        EXPECT_TRUE(p.z == 40 || p.z == 56) << "floor or step, never the crate: " << p.z;
        on_step = on_step || p.z == 56;
        EXPECT_LT(p.x, 256 - StandingPlaceFinder::DOORWAY_CLEARANCE) << "too near the doorway";
        for (std::size_t j = 0; j < i; ++j) {
            const Vec3 d = p - places[j];
            EXPECT_GE(std::sqrt(d.Dot(d)), StandingPlaceFinder::PLACE_SPACING);
        }
    }
    EXPECT_TRUE(on_step);

    // A room no doorway leads into has no place a player could walk to.
    finder.Prepare(Parse(Room()), OneCellModule(OPEN_NEG_X), {256, 256, 256});
    EXPECT_TRUE(finder.Places().empty()) << "the -x side is a wall";
}

TEST_P(Finders, HullTestRefusesBrushesAndTheOutsideOfThePiece) {
    const MapGeometry map = Parse(Room());
    const auto made = Make();
    StandingPlaceFinder& finder = *made;
    finder.Prepare(map, OneCellModule(OPEN_POS_X), {256, 256, 256});
    EXPECT_TRUE(finder.HullFits({136, 200, 40}));
    EXPECT_FALSE(finder.HullFits({128, 200, 40})) << "touching the side of the step";
    EXPECT_FALSE(finder.HullFits({80, 80, 40})) << "inside the crate";
    EXPECT_FALSE(finder.HullFits({128, 28, 40})) << "against the wall";
    EXPECT_FALSE(finder.HullFits({128, 128, 30})) << "in the floor";
    EXPECT_FALSE(finder.HullFits({128, 128, 230})) << "in the ceiling";
    EXPECT_FALSE(finder.HullFits({300, 128, 40})) << "outside the piece";
}

TEST_P(Finders, MarkedSpotsReplaceTheFloorPlaces) {
    const std::string spots =
        "{\n\"classname\" \"info_velloran_spot\"\n\"origin\" \"176 200 40\"\n\"kind\" \"monster\"\n}\n"
        "{\n\"classname\" \"info_velloran_spot\"\n\"origin\" \"80 80 40\"\n}\n"  // in the crate
        "{\n\"classname\" \"info_velloran_spot\"\n\"origin\" \"136 200 40\"\n\"kind\" \"boss\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"128 160 40\"\n\"angle\" \"180\"\n}\n";
    const MapGeometry map = Parse(Room(spots));
    const auto made = Make();
    StandingPlaceFinder& finder = *made;
    std::vector<Status> problems;
    const PiecePlaces::Result r =
        PiecePlaces::Collect(map, OneCellModule(OPEN_POS_X), {256, 256, 256}, finder, problems);
    ASSERT_EQ(r.regions.size(), 1u);
    EXPECT_EQ(r.region_of_doorway, std::vector<int>{0});
    const NodePlaces& np = r.regions[0];
    ASSERT_EQ(np.places.size(), 2u);
    EXPECT_EQ(np.places[0].kind, PlaceKind::Monster);
    EXPECT_EQ(np.places[1].kind, PlaceKind::Any);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].Message().find("stands in a brush"), std::string::npos) << problems[0].Text();
    EXPECT_NE(problems[1].Message().find("\"boss\""), std::string::npos) << problems[1].Text();
    // Each at its mark's line, which its text names.
    EXPECT_GT(problems[0].Line(), 0);
    EXPECT_GT(problems[1].Line(), problems[0].Line());
    EXPECT_EQ(problems[0].Text().rfind("line " + std::to_string(problems[0].Line()) + ": info_velloran_spot", 0), 0u)
        << problems[0].Text();
    EXPECT_TRUE(np.has_own_start);
    EXPECT_EQ(np.own_start, (Vec3{128, 160, 40}));
    EXPECT_EQ(np.own_start_angle, "180");
}

// Every piece of the bundled foundry offers places, all of them clear.
TEST_P(Finders, EveryBundledPieceHasClearPlaces) {
    const std::string dir = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    const std::vector<std::string> descriptors = platform::FindFiles(dir, ".mmd");
    ASSERT_FALSE(descriptors.empty());
    for (const std::string& path : descriptors) {
        PrefabModule module;
        module.Reset();
        ASSERT_TRUE(DescriptorReader().Read(path, module)) << path;
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Load(dir + module.map_name)));
        const auto made = Make();
        std::vector<Status> problems;
        const PiecePlaces::Result r = PiecePlaces::Collect(map, module, {256, 256, 256}, *made, problems);
        EXPECT_TRUE(problems.empty()) << module.map_name;
        // Every doorway is walked through; every region has places, all clear.
        for (int region : r.region_of_doorway) EXPECT_GE(region, 0) << module.map_name;
        for (const NodePlaces& np : r.regions) {
            EXPECT_GE(np.places.size(), 2u) << module.map_name;
            for (const Place& p : np.places) {
                ExpectStandingRoom(map, p.origin, module.map_name);
                ExpectGroundUnderEveryCorner(map, p.origin, module.map_name);
            }
        }
        EXPECT_EQ(r.regions.size(), 1u) << module.map_name;
    }
}

// The rim of the tower's stairwell: a place there stood half over the drop,
// and the game said the monster was in solid.
TEST_P(Finders, TheTowerStairwellRimIsNoPlace) {
    const std::string dir = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    PrefabModule module;
    module.Reset();
    ASSERT_TRUE(DescriptorReader().Read(dir + "tower.mmd", module));
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Load(dir + "tower.map")));
    const auto made = Make();
    made->Prepare(map, module, {256, 256, 256});
    EXPECT_FALSE(made->HullFits({208, 144, 184})) << "half over the stairwell";
    EXPECT_TRUE(made->HullFits({216, 176, 184})) << "on the landing";
    for (const Vec3& p : made->Places()) EXPECT_FALSE(p.x == 208 && p.y == 144 && p.z == 184);
}

// A ledge the player drops from but cannot climb: the doorway on the ledge
// leads to the one below, not back, so the two are regions of their own.
TEST(WalkPlaces, ADropThePlayerCannotClimbSplitsThePiece) {
    // One cell of 512 units: the floor at 16, the ledge's top at 112 on the +x half.
    const std::string ledge = "{\n\"classname\" \"worldspawn\"\n" + Box(0, 0, 0, 512, 512, 16) +
                              Box(0, 0, 240, 512, 512, 256) + Box(256, 16, 16, 512, 496, 112) +
                              Box(0, 0, 16, 16, 224, 240) + Box(0, 288, 16, 16, 512, 240) +
                              Box(496, 0, 112, 512, 224, 240) + Box(496, 288, 112, 512, 512, 240) +
                              Box(0, 0, 16, 512, 16, 240) + Box(0, 496, 16, 512, 512, 240) + "}\n";
    const MapGeometry map = Parse(ledge);
    WalkPlaceFinder finder;
    std::vector<Status> problems;
    PrefabModule module = OneCellModule(OPEN_POS_X | OPEN_NEG_X);
    const PiecePlaces::Result r = PiecePlaces::Collect(map, module, {512, 512, 256}, finder, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(r.region_of_doorway, (std::vector<int>{0, 1}));  // +x (on the ledge), then -x
    ASSERT_EQ(r.regions.size(), 2u);
    // Below is reached from both and goes (mostly) with the region the player
    // walks back to; the ledge only with its own. No two places share a spot.
    int on_ledge = 0;
    for (const Place& p : r.regions[0].places) on_ledge += p.origin.z == 136;
    EXPECT_GT(on_ledge, 0);
    for (const Place& p : r.regions[1].places) EXPECT_EQ(p.origin.z, 40) << "below";
    EXPECT_FALSE(r.regions[1].places.empty());
    std::vector<Vec3> all;
    for (const NodePlaces& np : r.regions)
        for (const Place& p : np.places) all.push_back(p.origin);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const Vec3 d = all[i] - all[j];
            EXPECT_GE(std::sqrt(d.Dot(d)), StandingPlaceFinder::PLACE_SPACING);
        }
}

INSTANTIATE_TEST_SUITE_P(Gameplay, Finders, ::testing::Values("floor", "walk"));

}  // namespace
