#pragma once
// A convex polygon lying on a plane, as the brush tree and its portals keep
// them: the points in order around the polygon. Orientation is not tracked;
// the tree only needs where the points lie.
#include <vector>

#include "mapfile/map_geometry.h"

class Winding {
   public:
    std::vector<Vec3> points;

    Winding() = default;
    explicit Winding(std::vector<Vec3> p) : points(std::move(p)) {}
    virtual ~Winding() = default;
    // Moved, not copied, as the tree passes polygons on (the destructor
    // alone would make every move a copy).
    Winding(const Winding&) = default;
    Winding(Winding&&) noexcept = default;
    Winding& operator=(const Winding&) = default;
    Winding& operator=(Winding&&) noexcept = default;

    // A square with half-side size on the plane normal . x = distance.
    static Winding ForPlane(const Vec3& normal, double distance, double size);

    // The parts in front of (normal . x > distance) and behind the plane; a
    // point within epsilon of the plane belongs to both. A polygon lying on
    // the plane goes behind it.
    void Split(const Vec3& normal, double distance, double epsilon, Winding& front,
               Winding& back) const;
    // Where Split would put the polygon: 1 wholly in front, -1 wholly behind,
    // 0 across the plane.
    int SideOf(const Vec3& normal, double distance, double epsilon) const;
    // Keeps the part Split puts in front (front set) or behind, in place;
    // ahead and behind are scratch space for a polygon across the plane.
    void Keep(const Vec3& normal, double distance, double epsilon, bool front, Winding& ahead,
              Winding& behind);

    bool Empty() const { return points.size() < 3; }
    // Fewer than three edges longer than 0.2 units: a sliver the tree drops.
    bool IsTiny() const;
    // The average of the points.
    Vec3 Centre() const;
};
