#pragma once
// Small maps for the walk tests: box brushes, brushes from planes (ramps),
// stairs and a closed room to put them in.
#include <string>
#include <utility>
#include <vector>

#include "mapfile/map_geometry.h"
#include "tests/support/box_brush.h"

namespace walk_fixture {

inline std::string N(double v) { return MapGeometry::FormatNumber(v); }

inline std::string Point(const Vec3& p) {
    return "( " + N(p.x) + " " + N(p.y) + " " + N(p.z) + " ) ";
}

// A convex brush from planes, each an outward normal and a point on it; the
// three points of each plane are wound as level editors wind them.
inline std::string Brush(const std::vector<std::pair<Vec3, Vec3>>& planes) {
    std::string text = "{\n";
    for (const auto& [n, p0] : planes) {
        const Vec3 t1 = (n.x == 0 && n.z == 0) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 t2 = n.Cross(t1);  // t1 x t2 points along n
        text += Point(p0) + Point(p0 + t2) + Point(p0 + t1) + "e1u1/metal1_1 0 0 0 1 1\n";
    }
    return text + "}\n";
}

inline std::string Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1, "e1u1/metal1_1");
}

// A ramp across y0..y1 rising along +x from (x0, z0) to (x0 + run, z0 + rise).
inline std::string Ramp(double x0, double y0, double y1, double z0, double run, double rise) {
    return Brush({{{-rise, 0, run}, {x0, y0, z0}},
                  {{1, 0, 0}, {x0 + run, y0, z0}},
                  {{0, 0, -1}, {x0, y0, z0}},
                  {{0, -1, 0}, {x0, y0, z0}},
                  {{0, 1, 0}, {x0, y1, z0}}});
}

// Steps across y0..y1 along +x from x0, each depth deep and rise higher
// than the last, each down to z0.
inline std::string Stair(double x0, double y0, double y1, double z0, int steps, double depth,
                         double rise) {
    std::string text;
    for (int k = 0; k < steps; ++k)
        text += Box(x0 + k * depth, y0, z0, x0 + (k + 1) * depth, y1, z0 + (k + 1) * rise);
    return text;
}

// A closed room with its floor top at z 0: inside x 0..length, y 0..width,
// z 0..height, walls 16 thick.
inline std::string Room(double length, double width, double height) {
    return Box(-16, -16, -16, length + 16, width + 16, 0) +
           Box(-16, -16, height, length + 16, width + 16, height + 16) +
           Box(-16, -16, 0, 0, width + 16, height) +
           Box(length, -16, 0, length + 16, width + 16, height) +
           Box(0, -16, 0, length, 0, height) + Box(0, width, 0, length, width + 16, height);
}

// A hall piece along x from x0, of cells 256 units on a side, length long:
// floor 0..16, ceiling 240..256, walls 16 thick, and in each end wall a
// doorway from y 64 to 192 and from the floor up to 144.
inline std::string HallPiece(double length, double x0 = 0) {
    const double x1 = x0 + length;
    std::string text = Box(x0, 0, 0, x1, 256, 16) + Box(x0, 0, 240, x1, 256, 256) +
                       Box(x0, 0, 16, x1, 16, 240) + Box(x0, 240, 16, x1, 256, 240);
    for (double w : {x0, x1 - 16})
        text += Box(w, 16, 16, w + 16, 64, 240) + Box(w, 192, 16, w + 16, 240, 240) +
                Box(w, 64, 144, w + 16, 192, 240);
    return text;
}

inline std::string Entity(const std::string& classname, const Vec3& origin,
                          const std::string& more = "") {
    return "{\n\"classname\" \"" + classname + "\"\n\"origin\" \"" + N(origin.x) + " " +
           N(origin.y) + " " + N(origin.z) + "\"\n" + more + "}\n";
}

inline std::string BrushEntity(const std::string& classname, const std::string& brushes) {
    return "{\n\"classname\" \"" + classname + "\"\n" + brushes + "}\n";
}

inline std::string World(const std::string& brushes) {
    return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n";
}

}  // namespace walk_fixture
