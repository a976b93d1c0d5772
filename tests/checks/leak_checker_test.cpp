#include "checks/leak_checker.h"

#include <gtest/gtest.h>

#include "platform/files.h"

#include "tests/support/box_brush.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_tool.h"

namespace {

std::string Box(int x0, int y0, int z0, int x1, int y1, int z1) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1, "e1u1/wall1_1");
}

// The six walls of a hollow room spanning [0, 256) with walls 16 thick.
std::vector<std::string> RoomWalls() {
    return {Box(0, 0, 0, 256, 256, 16),   Box(0, 0, 240, 256, 256, 256),
            Box(0, 0, 16, 16, 256, 240),  Box(240, 0, 16, 256, 256, 240),
            Box(16, 0, 16, 240, 16, 240), Box(16, 240, 16, 240, 256, 240)};
}

std::string Map(const std::vector<std::string>& world, const std::string& others = "") {
    std::string text = "{\n\"classname\" \"worldspawn\"\n";
    for (const std::string& b : world) text += b;
    return text + "}\n" + others +
           "{\n\"classname\" \"light\"\n\"origin\" \"128 128 128\"\n}\n";
}

LeakResult CheckText(const std::string& text) {
    MapGeometry map;
    std::string error;
    EXPECT_TRUE(map.Parse(text, "test.map", &error)) << error;
    LeakResult result;
    EXPECT_TRUE(LeakChecker().Check(map, result, &error)) << error;
    return result;
}

TEST(LeakCheck, SealedRoomPasses) {
    const LeakResult r = CheckText(Map(RoomWalls()));
    EXPECT_FALSE(r.leaked);
    EXPECT_EQ(r.entities_checked, 1);
}

TEST(LeakCheck, RemovedWallLeaksAndTheTrailLeavesThroughTheGap) {
    std::vector<std::string> walls = RoomWalls();
    walls.erase(walls.begin() + 3);  // the +x wall
    const LeakResult r = CheckText(Map(walls));
    ASSERT_TRUE(r.leaked);
    EXPECT_EQ(r.entity, "light");
    ASSERT_GE(r.trail.size(), 2u);
    EXPECT_EQ(r.trail.front(), (Vec3{128, 128, 128}));
    EXPECT_GT(r.exit.x, 240);  // out through the missing +x wall
    EXPECT_GT(r.exit.z, 16);
    EXPECT_LT(r.exit.z, 240);
}

TEST(LeakCheck, BrushEntityDoesNotSeal) {
    std::vector<std::string> walls = RoomWalls();
    const std::string door = "{\n\"classname\" \"func_door\"\n" + walls[3] + "}\n";
    walls.erase(walls.begin() + 3);
    EXPECT_TRUE(CheckText(Map(walls, door)).leaked);
}

TEST(LeakCheck, ThinWallsSeal) {
    std::vector<std::string> walls = RoomWalls();
    walls[3] = Box(240, 0, 16, 243, 256, 240);  // a 3-unit wall
    EXPECT_FALSE(CheckText(Map(walls)).leaked);
}

TEST(LeakCheck, PointFileHasOneLinePerTrailPoint) {
    TempDir dir;
    const std::string path = LeakChecker::PointFilePath(dir.Path("maps/sample.map"));
    EXPECT_EQ(path, dir.Path("maps/sample.pts"));
    dir.Write("maps/keep", "");
    std::string error;
    ASSERT_TRUE(LeakChecker::WritePointFile(path, {{128, 128, 128}, {260, 128, 128.5}}, &error));
    EXPECT_EQ(TempDir::ReadFile(path), "128 128 128\n260 128 128.5\n");
}

TEST(LeakCheck, CheckMapCommandFailsOnALeakAndWritesTheTrail) {
    TempDir dir;
    ToolMessages messages;
    std::vector<std::string> walls = RoomWalls();
    const std::string sealed = dir.Write("sealed.map", Map(walls));
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", sealed}), 0);
    EXPECT_FALSE(platform::FileExists(dir.Path("sealed.pts")));
    walls.erase(walls.begin());  // the floor
    const std::string leaking = dir.Write("leaking.map", Map(walls));
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", leaking}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "leak: the light at (128 128 128)"))
        << ToolMessages::Join(messages.errors);
    EXPECT_EQ(dir.Read("leaking.pts").rfind("128 128 128\n", 0), 0u);
    EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", dir.Path("none.map")}), 1);
}

// A one-cell prefab's faces as the fill from its entities sees them.
std::vector<CellFace> Faces(const std::vector<std::string>& walls, std::uint16_t openings) {
    MapGeometry map;
    std::string error;
    EXPECT_TRUE(map.Parse(Map(walls), "piece.map", &error)) << error;
    PrefabModule m;
    m.id = 1;
    m.extent = {1, 1, 1};
    m.cells.push_back(Cell{openings, {0, 0, 0}, 0, 0});
    std::vector<CellFace> faces;
    EXPECT_TRUE(LeakChecker().CheckPrefab(map, m, {256, 256, 256}, faces, &error)) << error;
    return faces;
}

const CellFace& Face(const std::vector<CellFace>& faces, const std::string& side) {
    for (const CellFace& f : faces)
        if (side == f.direction) return f;
    static CellFace none;
    ADD_FAILURE() << "no face " << side;
    return none;
}

TEST(PrefabFaces, DoorwaysReachTheirFacesAndClosedSidesDoNot) {
    std::vector<std::string> walls = RoomWalls();
    // A doorway 128 wide and 128 high in the +x wall, standing on the floor.
    walls[3] = Box(240, 0, 16, 256, 64, 240);
    walls.push_back(Box(240, 192, 16, 256, 256, 240));
    walls.push_back(Box(240, 64, 144, 256, 192, 240));
    const std::vector<CellFace> listed = Faces(walls, OPEN_POS_X);
    ASSERT_EQ(listed.size(), 6u);
    for (const CellFace& f : listed) EXPECT_EQ(f.reached, std::string(f.direction) == "+x") << f.direction;
    EXPECT_TRUE(Face(listed, "+x").open);

    // The same doorway that the descriptor does not list is still reached.
    const CellFace unlisted = Face(Faces(walls, 0), "+x");
    EXPECT_FALSE(unlisted.open);
    EXPECT_TRUE(unlisted.reached);

    // A descriptor opening where the wall is solid is not reached.
    const CellFace solid = Face(Faces(RoomWalls(), OPEN_NEG_Y), "-y");
    EXPECT_TRUE(solid.open);
    EXPECT_FALSE(solid.reached);
}

}  // namespace
