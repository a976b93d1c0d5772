#include "checks/brush_solid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double EPSILON = 0.001;
// Half the side of the square each face starts as; far beyond any map.
constexpr double HUGE_SIZE = 1 << 20;
// A vertex this far out means the square's edge survived: the solid is open.
constexpr double OPEN_LIMIT = HUGE_SIZE / 2;

double Length(const Vec3& v) { return std::sqrt(v.Dot(v)); }

// A square of HUGE_SIZE half-side lying on the plane, wound consistently.
void BaseWinding(const BrushSolid::Plane& p, std::vector<Vec3>& out) {
    const Vec3& n = p.normal;
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vec3 up = (az >= ax && az >= ay) ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    up = up - n * up.Dot(n);
    up = up * (1.0 / Length(up));
    const Vec3 right = up.Cross(n);
    const Vec3 origin = n * p.distance;
    const Vec3 u = up * HUGE_SIZE, r = right * HUGE_SIZE;
    out.assign({origin - r + u, origin + r + u, origin + r - u, origin - r - u});
}

// Keeps the part of the polygon behind the plane (within EPSILON of it
// counts) in out; out is left empty when fewer than three points remain.
void ClipBehind(const std::vector<Vec3>& polygon, const BrushSolid::Plane& p,
                std::vector<Vec3>& out) {
    out.clear();
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % n];
        const double da = p.normal.Dot(a) - p.distance;
        const double db = p.normal.Dot(b) - p.distance;
        if (da <= EPSILON) out.push_back(a);
        if ((da > EPSILON && db < -EPSILON) || (da < -EPSILON && db > EPSILON)) {
            const double t = da / (da - db);
            out.push_back(a + (b - a) * t);
        }
    }
    if (out.size() < 3) out.clear();
}

// Whether every point lies behind the plane or within EPSILON of it: then
// clipping by it leaves the polygon as it is.
bool AllBehind(const std::vector<Vec3>& polygon, const BrushSolid::Plane& p) {
    for (const Vec3& a : polygon)
        if (p.normal.Dot(a) - p.distance > EPSILON) return false;
    return true;
}

// Area of a planar convex polygon.
double Area(const std::vector<Vec3>& polygon) {
    Vec3 sum;
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i)
        sum = sum + (polygon[i] - polygon[0]).Cross(polygon[i + 1] - polygon[0]);
    return Length(sum) / 2;
}

}  // namespace

Status BrushSolid::Build(const MapBrush& brush) {
    auto fail = [](std::string text) { return Status::Failure(std::move(text)); };
    planes.clear();
    faces.clear();
    low = high = Vec3{};
    for (const MapFace& mp : brush.faces) {
        const Vec3 normal = (mp.points[2] - mp.points[0]).Cross(mp.points[1] - mp.points[0]);
        const double length = Length(normal);
        if (length < 1e-9)
            return fail("the plane on line " + std::to_string(mp.line) +
                        " has its three points on one line");
        Plane p;
        p.normal = normal * (1.0 / length);
        p.distance = p.normal.Dot(mp.points[0]);
        planes.push_back(p);
    }
    if (planes.size() < 4) return fail("a brush needs at least four planes");

    double volume = 0;
    bool any = false;
    std::vector<Vec3> polygon, clipped;  // reused from face to face
    for (std::size_t i = 0; i < planes.size(); ++i) {
        BaseWinding(planes[i], polygon);
        for (std::size_t j = 0; j < planes.size() && !polygon.empty(); ++j) {
            if (j == i || AllBehind(polygon, planes[j])) continue;
            ClipBehind(polygon, planes[j], clipped);
            polygon.swap(clipped);
        }
        for (const Vec3& v : polygon) {
            if (std::fabs(v.x) > OPEN_LIMIT || std::fabs(v.y) > OPEN_LIMIT ||
                std::fabs(v.z) > OPEN_LIMIT)
                return fail("the brush is open: its planes do not enclose a finite solid");
            if (!any) low = high = v;
            any = true;
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        volume += planes[i].distance * Area(polygon) / 3;
        faces.emplace_back(polygon.begin(), polygon.end());
    }
    // The sum of distance x area / 3 over the faces is the volume of a closed
    // convex solid wherever the origin lies.
    if (!any || volume < EPSILON)
        return fail("the brush encloses nothing (are its planes wound the wrong way?)");
    return Status::Ok();
}

bool BrushSolid::Contains(const Vec3& point, double margin) const {
    for (const Plane& p : planes)
        if (p.normal.Dot(point) - p.distance >= -margin) return false;
    return !planes.empty();
}
