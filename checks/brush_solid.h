#pragma once
// The solid a brush's planes enclose. Each plane's three points p0, p1, p2
// give the outward normal (p2 - p0) x (p1 - p0); the solid is where every
// plane has the point behind it. The box form level editors write
// ("( x0 y0 z0 ) ( x0 y0+1 z0 ) ( x0 y0 z0+1 )" for the -x face, and so on)
// winds its planes this way.
//
// Build() cuts one polygon per plane out of a very large square on it by all
// the other planes; the surviving polygons are the brush's faces.
#include <string>
#include <vector>

#include "mapfile/map_geometry.h"

class BrushSolid {
   public:
    struct Plane {
        Vec3 normal;  // unit length, pointing out of the solid
        double distance = 0;
    };

    std::vector<Plane> planes;             // one per plane of the brush
    std::vector<std::vector<Vec3>> faces;  // the polygon of each plane; empty when it
                                           // touches the solid in no area
    Vec3 low, high;                        // bounds of the solid

    BrushSolid() = default;
    virtual ~BrushSolid() = default;
    // Moved, not copied, where the checks hand solids on.
    BrushSolid(const BrushSolid&) = default;
    BrushSolid(BrushSolid&&) noexcept = default;
    BrushSolid& operator=(const BrushSolid&) = default;
    BrushSolid& operator=(BrushSolid&&) noexcept = default;

    // Computes the solid. Fails, saying why, when a plane's points lie on
    // one line, when the planes enclose nothing (often planes wound the wrong
    // way) or when the solid is open on some side.
    Status Build(const MapBrush& brush);

    // Whether the point lies inside the solid, farther than margin from every plane.
    bool Contains(const Vec3& point, double margin = 0.0) const;
};
