/*
 * Traces a small hull twice from the same start, once straight down and once with a tiny sideways
 * drift, and requires both results to agree. HullOf turns brush text into a hull by way of
 * MapGeometry and BrushSolid, and each case then compares solidity, fraction, end height and
 * normal. The two traces are held against each other and not against fixed numbers.
 */
#include "checks/walk_hull.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapfile/map_geometry.h"
#include "tests/checks/walk_fixtures.h"
#include "tests/support/succeeded.h"

namespace {

using namespace walk_fixture;

// Wraps the brushes in a worldspawn, so entity 0 is the one that holds them. Solids are added in
// parsed order and Finish comes after the last Add, before the hull is handed out for tracing.
WalkHull HullOf(const std::string& brushes) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse("{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n", "hull.map")));
    WalkHull hull;
    for (const MapBrush& brush : map.entities.at(0).brushes) {
        BrushSolid solid;
        EXPECT_TRUE(Succeeded(solid.Build(brush)));
        hull.Add(solid);
    }
    hull.Finish();
    return hull;
}

// A trace straight down takes the hulls from the top; one that drifts a
// hair sideways scans them all in order. Both must stop at the same place,
// whatever order the brushes come in.
TEST(WalkHull, StraightDropStopsWhereAScanOfEveryHullStops) {
    // Ranked by its first upward plane, at 100, this slab would come before the box whose top is
    // 70. Its real top is 16, so a drop from 300 has to meet the box first.
    const std::string slab_with_far_lid =  // its top face listed after a plane off the solid
        Brush({{{0, 0, 1}, {0, 0, 100}},
               {{0, 0, 1}, {0, 0, 16}},
               {{0, 0, -1}, {0, 0, 0}},
               {{1, 0, 0}, {64, 0, 0}},
               {{-1, 0, 0}, {0, 0, 0}},
               {{0, 1, 0}, {0, 64, 0}},
               {{0, -1, 0}, {0, 0, 0}}});
    const struct {
        const char* name;
        std::string brushes;
        Vec3 start;
    } cases[] = {
        {"floors bottom first", Box(0, 0, -16, 64, 64, 0) + Box(0, 0, 40, 64, 64, 56) +
                                    Box(0, 0, 200, 64, 64, 216), {32, 32, 150}},
        {"floors top first", Box(0, 0, 200, 64, 64, 216) + Box(0, 0, 40, 64, 64, 56) +
                                 Box(0, 0, -16, 64, 64, 0), {32, 32, 150}},
        {"ramp under a box", Ramp(0, 0, 64, 0, 64, 32) + Box(0, 0, -64, 64, 64, -48),
         {40, 32, 120}},
        {"start a hair above a floor", Box(0, 0, -16, 64, 64, 0) + Box(0, 0, -80, 64, 64, -64),
         {32, 32, 24.0}},
        {"plane off the solid", slab_with_far_lid + Box(0, 0, 60, 64, 64, 70), {32, 32, 300}},
        {"out of the map", Box(0, 0, -16, 64, 64, 0), {200, 32, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WalkHull hull = HullOf(c.brushes);
        // Ending 64 below the hull's lowest point lets a trace that meets nothing, like the one at
        // x 200, run its full length.
        const Vec3 end{c.start.x, c.start.y, hull.Low().z - 64};
        const WalkTrace down = hull.Trace(c.start, end);
        const WalkTrace drift = hull.Trace(c.start, end + Vec3{1e-7, 0, 0});
        EXPECT_EQ(down.start_solid, drift.start_solid);
        EXPECT_NEAR(down.fraction, drift.fraction, 1e-6);
        EXPECT_NEAR(down.end.z, drift.end.z, 1e-3);
        EXPECT_NEAR(down.normal.z, drift.normal.z, 1e-9);
    }
}

}  // namespace
