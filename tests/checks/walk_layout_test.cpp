// The walk of an assembled level against its layout: which placed modules
// the player reaches, as the foundry's check-walk and the server's build tell.
#include "checks/walk_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "foundation/descriptor_writer.h"
#include "growth/template_file.h"
#include "checks/walk_gate.h"
#include "platform/files.h"
#include "tests/checks/walk_fixtures.h"
#include "tests/support/message_log.h"
#include "tests/support/module_builder.h"
#include "tests/support/temp_dir.h"
#include "tools/foundry/foundry_tool.h"
#include "tests/support/succeeded.h"

namespace {

using namespace walk_fixture;

// Two one-cell halls side by side: a (id 1) with the start, a crate in a
// corner and a doorway toward +x, b (id 2) with a doorway toward -x that is
// only 24 high unless open is set.
struct TwoHalls {
    PrefabModule a = test_support::OneCell(1, OPEN_POS_X);
    PrefabModule b = test_support::OneCell(2, OPEN_NEG_X);
    Foundry foundry;
    Template layout;

    TwoHalls() {
        a.map_name = "a.map";
        b.map_name = "b.map";
        foundry.modules = {a, b};
        layout.Init({2, 1, 1});
        layout.Place({0, 0, 0}, a);
        layout.Place({1, 0, 0}, b);
    }

    static std::string Level(bool open) {
        return World(HallPiece(256) + Box(0, 64, 16, 16, 192, 144) + HallPiece(256, 256) +
                     Box(496, 64, 16, 512, 192, 144) +
                     (open ? "" : Box(256, 64, 40, 272, 192, 144)) +
                     Box(16, 16, 16, 112, 112, 64)) +  // a crate too high to climb
               Entity("info_player_start", {128, 128, 40}) +
               Entity("light", {384, 128, 200});
    }

    // The foundry and the layout as files, with the level beside them.
    std::string WriteFiles(const TempDir& dir, bool open) {
        dir.Write("foundry/summary.INI",
                  "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=256\n");
        DescriptorWriter().Write(dir.Path("foundry/a.mmd"), a);
        DescriptorWriter().Write(dir.Path("foundry/b.mmd"), b);
        EXPECT_TRUE(TemplateFile().Write(dir.Path("sample.mtf"), layout));
        return dir.Write("maps/sample.map", Level(open));
    }
};

TEST(WalkLayout, NamesTheModulesAndCellsTheWalkDoesNotReach) {
    TwoHalls halls;
    for (bool open : {false, true}) {
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(TwoHalls::Level(open), "sample.map")));
        WalkLayout placed;
        placed.Collect(halls.layout, halls.foundry, {256, 256, 256});
        ASSERT_EQ(placed.modules.size(), 2u);
        WalkChecker walk;
        ASSERT_TRUE(walk.Build(map));
        WalkResult result;
        ASSERT_TRUE(walk.CheckLevel(map, placed.Probes(walk), result));
        placed.Tally(walk);
        EXPECT_EQ(placed.WalkableCells(), 2u);
        EXPECT_EQ(placed.ReachedCells(), open ? 2u : 1u);
        EXPECT_EQ(placed.UnreachedModules(), open ? 0u : 1u);
        EXPECT_EQ(placed.Report(),
                  open ? std::vector<std::string>{}
                       : std::vector<std::string>{
                             "module 2 (b.map) at cell (1, 0, 0): cell (1, 0, 0) not reached"});
    }
}

// A grid too wide for the world from 0 is assembled centred on the origin;
// the walk's cells follow it there.
TEST(WalkLayout, FollowsALevelCentredOnTheOrigin) {
    TwoHalls halls;
    halls.layout.Init({17, 1, 1});  // 17 cells of 256 reach past 4096
    halls.layout.Place({0, 0, 0}, halls.a);
    halls.layout.Place({1, 0, 0}, halls.b);
    const double shift = -8 * 256.0;  // half the cells, rounded down
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Parse(TwoHalls::Level(true), "sample.map")));
    for (MapEntity& e : map.entities) {
        for (MapBrush& brush : e.brushes)
            for (MapFace& plane : brush.faces)
                for (Vec3& p : plane.points) p.x += shift;
        for (auto& [key, value] : e.keys)
            if (key == "origin") {
                std::istringstream in(value);
                double x = 0, y = 0, z = 0;
                in >> x >> y >> z;
                value = MapGeometry::FormatNumber(x + shift) + " " + MapGeometry::FormatNumber(y) +
                        " " + MapGeometry::FormatNumber(z);
            }
    }
    WalkLayout placed;
    placed.Collect(halls.layout, halls.foundry, {256, 256, 256});
    WalkChecker walk;
    ASSERT_TRUE(walk.Build(map));
    WalkResult result;
    ASSERT_TRUE(walk.CheckLevel(map, placed.Probes(walk), result));
    placed.Tally(walk);
    EXPECT_EQ(placed.WalkableCells(), 2u);
    EXPECT_EQ(placed.ReachedCells(), 2u);
    EXPECT_EQ(placed.UnreachedModules(), 0u);
}

// The gate's verdict and its point file, as the server and check-walk use
// them; it prints nothing itself.
TEST(WalkGate, FailsALevelWithAnUnreachedModuleAndKeepsItsPlaces) {
    TwoHalls halls;
    TempDir dir;
    const std::string points = dir.Path("maps/sample_unreached.pts");
    for (bool open : {false, true}) {
        const std::string level = halls.WriteFiles(dir, open);
        WalkLayout placed;
        placed.Collect(halls.layout, halls.foundry, {256, 256, 256});
        MessageLog log;
        const WalkReport report = WalkGate().Check(level, placed, true);
        ASSERT_FALSE(report.status.Failed()) << report.status.Text();
        EXPECT_TRUE(log.all.empty()) << log.all;
        EXPECT_EQ(report.points, points);
        EXPECT_EQ(report.passed, open);
        if (open) {
            // The crate top is not reached, but modules decide: the places
            // of the earlier failed walk go and no new ones are written.
            EXPECT_FALSE(report.result.unreached.empty());
            EXPECT_TRUE(report.points_removed);
            EXPECT_FALSE(platform::FileExists(points));
            continue;
        }
        EXPECT_EQ(report.placed.UnreachedModules(), 1u);
        EXPECT_EQ(report.placed.Report(),
                  std::vector<std::string>{
                      "module 2 (b.map) at cell (1, 0, 0): cell (1, 0, 0) not reached"});
        EXPECT_TRUE(report.points_written);
        EXPECT_FALSE(TempDir::ReadFile(points).empty());
    }
    // check-walk keeps the places not reached on a pass too.
    WalkGate every;
    every.points_on_pass = true;
    WalkLayout placed;
    placed.Collect(halls.layout, halls.foundry, {256, 256, 256});
    const WalkReport kept = every.Check(dir.Path("maps/sample.map"), placed, true);
    EXPECT_TRUE(kept.passed);
    EXPECT_TRUE(kept.points_written);
    EXPECT_TRUE(platform::FileExists(points));

    const WalkReport missing = WalkGate().Check(dir.Path("maps/none.map"), placed, true);
    EXPECT_TRUE(missing.read_failed);
    EXPECT_FALSE(missing.passed);
}

TEST(CheckWalkCommand, SharePlacedModulesAndThePointFile) {
    TwoHalls halls;
    TempDir dir;
    const std::string points = dir.Path("maps/sample_unreached.pts");
    {
        const std::string level = halls.WriteFiles(dir, false);
        MessageLog log;
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-walk", level, "--layout",
                                     dir.Path("sample.mtf"), "--foundry", dir.Path("foundry")}),
                  1);
        EXPECT_TRUE(
            log.Contains("from the player start at (128 128 40.02) the player reaches 42.3% of the "
                         "standing places found from it, from the map's entities and from the floors "
                         "of the layout's 2 cells (107 of 253)"))
            << log.all;
        EXPECT_TRUE(log.Contains("1 of 2 placed modules reached (1 of 2 cells with a floor)"));
        EXPECT_TRUE(
            log.Contains("error: module 2 (b.map) at cell (1, 0, 0): cell (1, 0, 0) not reached"));
        // Every unreached place lies in the second hall or on the crate.
        const std::string text = TempDir::ReadFile(points);
        ASSERT_FALSE(text.empty()) << log.all;
        std::istringstream lines(text);
        double x, y, z;
        while (lines >> x >> y >> z)
            EXPECT_TRUE(x >= 256 || std::fabs(z - 88) < 0.1) << x << " " << z;
    }
    {
        // Opened, every module is reached: the level passes, though the top
        // of the crate, found by a probe of the layout, is not reached.
        const std::string level = halls.WriteFiles(dir, true);
        MessageLog log;
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-walk", level, "--layout",
                                     dir.Path("sample.mtf"), "--foundry", dir.Path("foundry")}),
                  0)
            << log.all;
        EXPECT_TRUE(log.Contains("2 of 2 placed modules reached")) << log.all;
        EXPECT_TRUE(log.infos.back().find("standing places are not reached") != std::string::npos);
        std::istringstream lines(TempDir::ReadFile(points));
        double x, y, z;
        while (lines >> x >> y >> z) EXPECT_NEAR(z, 88, 0.1);
        // Without the layout nothing finds the crate's top; the old point file goes.
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-walk", level}), 0) << log.all;
        EXPECT_TRUE(log.Contains("the player reaches 100.0% of the standing places found from it and "
                                 "from the map's entities ("))
            << log.all;
        EXPECT_FALSE(std::filesystem::exists(points));
    }
    {
        MessageLog log;
        EXPECT_EQ(
            FoundryTool().Run({"foundry", "check-walk", dir.Path("maps/sample.map"), "--layout",
                               dir.Path("sample.mtf"), "--foundry", dir.Path("none")}),
            1);
        EXPECT_TRUE(log.Contains("cannot load the foundry of")) << log.all;
        EXPECT_EQ(
            FoundryTool().Run({"foundry", "check-map", dir.Path("maps/sample.map"), "--jump"}), 2);
    }
    {
        // A map that cannot be read is named once, in the words check-map uses.
        const std::string none = dir.Path("maps/none.map");
        MessageLog walk;
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-walk", none}), 1);
        const std::vector<std::string> walked = walk.errors;
        walk.errors.clear();
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", none}), 1);
        ASSERT_EQ(walked.size(), 1u) << walk.all;
        EXPECT_EQ(walked[0].rfind(none + ": cannot read: ", 0), 0u) << walked[0];
        EXPECT_EQ(walked, walk.errors);
    }
}

}  // namespace
