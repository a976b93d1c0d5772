/*
 * Builds, cuts and measures convex polygons for the brush tree. A polygon starts as a large square
 * on its plane and is then cut down by other planes. Split and SideOf use the same distance test
 * and tie rule, so Keep can ask SideOf first and pay for a real cut only when the plane crosses
 * the polygon. Polygons left with fewer than three points are emptied.
 */
#include "checks/winding.h"

#include <cmath>

namespace {
constexpr double EDGE_LENGTH = 0.2;

double Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetComponent(Vec3& v, int axis, double value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}
}  // namespace

// Needs a unit normal. The helper axis is x when the normal is mostly vertical and z otherwise, so
// it is never parallel to the normal and the projected vector has a length to divide by. For
// normal (0, 0, 1), distance 8 and size 100, the first corner is (100, 100, 8).
Winding Winding::ForPlane(const Vec3& n, double distance, double size) {
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vec3 up = (az >= ax && az >= ay) ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    up = up - n * up.Dot(n);
    up = up * (1.0 / std::sqrt(up.Dot(up)));
    const Vec3 right = up.Cross(n);
    const Vec3 origin = n * distance;
    const Vec3 u = up * size, r = right * size;
    return Winding({origin - r + u, origin + r + u, origin + r - u, origin - r - u});
}

// Neither output may be this polygon itself, as both are cleared before its points are read.
void Winding::Split(const Vec3& n, double distance, double epsilon, Winding& front,
                    Winding& back) const {
    front.points.clear();
    back.points.clear();
    const std::size_t count = points.size();
    // The distances and sides of the points: on the stack for the polygons
    // the tree meets, on the heap past that.
    constexpr std::size_t ON_STACK = 32;
    double d_stack[ON_STACK];
    int side_stack[ON_STACK];
    std::vector<double> d_heap;
    std::vector<int> side_heap;
    if (count > ON_STACK) {
        d_heap.resize(count);
        side_heap.resize(count);
    }
    double* const d = count > ON_STACK ? d_heap.data() : d_stack;
    int* const side = count > ON_STACK ? side_heap.data() : side_stack;
    int fronts = 0, backs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        d[i] = n.Dot(points[i]) - distance;
        side[i] = d[i] > epsilon ? 1 : d[i] < -epsilon ? -1 : 0;
        fronts += side[i] == 1;
        backs += side[i] == -1;
    }
    // Tested before the backs, which is what sends a polygon lying on the plane behind it. SideOf
    // must keep the same order.
    if (!fronts) {
        back.points = points;
        return;
    }
    if (!backs) {
        front.points = points;
        return;
    }
    // An axial plane gets its coordinate exactly at every cut.
    int axis = -1;
    if (std::fabs(n.x) == 1) axis = 0;
    if (std::fabs(n.y) == 1) axis = 1;
    if (std::fabs(n.z) == 1) axis = 2;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3& a = points[i];
        if (side[i] >= 0) front.points.push_back(a);
        if (side[i] <= 0) back.points.push_back(a);
        const std::size_t j = (i + 1) % count;
        // A point on the plane has already gone to both parts, so a cut is made only between
        // neighbours on strictly opposite sides.
        if (side[i] == 0 || side[j] == 0 || side[i] == side[j]) continue;
        // With distances 6 and -2, t is 6 / 8 = 0.75 of the way from a to the next point.
        const double t = d[i] / (d[i] - d[j]);
        Vec3 cut = a + (points[j] - a) * t;
        // Multiplying by the normal's sign handles planes facing down an axis: normal -1 and
        // distance 64 mean the coordinate -64.
        if (axis >= 0) SetComponent(cut, axis, distance * Component(n, axis));
        front.points.push_back(cut);
        back.points.push_back(cut);
    }
    if (front.points.size() < 3) front.points.clear();
    if (back.points.size() < 3) back.points.clear();
}

int Winding::SideOf(const Vec3& n, double distance, double epsilon) const {
    bool fronts = false, backs = false;
    for (const Vec3& p : points) {
        const double d = n.Dot(p) - distance;
        fronts = fronts || d > epsilon;
        backs = backs || d < -epsilon;
    }
    return !fronts ? -1 : !backs ? 1 : 0;
}

// When the plane does cross, the swap leaves the old points in the chosen scratch polygon, so
// callers should not rely on what the scratch holds afterwards.
void Winding::Keep(const Vec3& n, double distance, double epsilon, bool front, Winding& ahead,
                   Winding& behind) {
    const int side = SideOf(n, distance, epsilon);
    if (side != 0) {
        if (side != (front ? 1 : -1)) points.clear();
        return;
    }
    Split(n, distance, epsilon, ahead, behind);
    points.swap((front ? ahead : behind).points);
}

// Stops at the third long edge. A strip of 10 by 0.1 has only two and is tiny; a polygon without
// points is tiny too.
bool Winding::IsTiny() const {
    int edges = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 delta = points[(i + 1) % points.size()] - points[i];
        if (delta.Dot(delta) > EDGE_LENGTH * EDGE_LENGTH && ++edges == 3) return false;
    }
    return true;
}

Vec3 Winding::Centre() const {
    Vec3 sum;
    for (const Vec3& p : points) sum = sum + p;
    return points.empty() ? sum : sum * (1.0 / static_cast<double>(points.size()));
}
