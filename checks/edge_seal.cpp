#include "checks/edge_seal.h"

#include <algorithm>
#include <cmath>

namespace {

// A point this close to a plane lies on it.
constexpr double EPSILON = 0.01;
// Wedges this narrow count as faces lying flush: no edge contact.
constexpr double FLUSH_DEGREES = 0.5;
constexpr double PI = 3.14159265358979323846;

double Length(const Vec3& v) { return std::sqrt(v.Dot(v)); }

double Wrap(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360 : degrees;
}

// The angles (degrees, in the basis e1, e2 across the line) that a solid
// fills around a point on its surface: the planes through the point cut out
// a range [low, high]. False when no plane crosses the section or the range
// is empty.
bool Sector(const BrushSolid& s, const Vec3& at, const Vec3& e1, const Vec3& e2, double& low,
            double& high) {
    bool any = false;
    for (const BrushSolid::Plane& p : s.planes) {
        if (std::fabs(p.normal.Dot(at) - p.distance) > EPSILON) continue;
        const double x = p.normal.Dot(e1), y = p.normal.Dot(e2);
        if (std::hypot(x, y) < 1e-6) continue;  // an end of the contact, not a side
        // The half-plane n . v <= 0 spans 90 degrees either side of -n.
        double centre = std::atan2(-y, -x) * 180 / PI;
        if (!any) {
            low = centre - 90, high = centre + 90;
            any = true;
            continue;
        }
        const double mid = (low + high) / 2;
        centre += 360 * std::round((mid - centre) / 360);
        low = std::max(low, centre - 90);
        high = std::min(high, centre + 90);
    }
    return any && high - low > FLUSH_DEGREES;
}

}  // namespace

bool EdgeSeal::Contact(const BrushSolid& a, const Vec3& p, const Vec3& q, const BrushSolid& b,
                       EdgeContact& out) {
    // The part of the edge within EPSILON of b.
    double t0 = 0, t1 = 1;
    for (const BrushSolid::Plane& pl : b.planes) {
        const double dp = pl.normal.Dot(p) - pl.distance - EPSILON,
                     dq = pl.normal.Dot(q) - pl.distance - EPSILON;
        if (dp > 0 && dq > 0) return false;
        if (dp > 0) t0 = std::max(t0, dp / (dp - dq));
        if (dq > 0) t1 = std::min(t1, dp / (dp - dq));
        if (t1 <= t0) return false;
    }
    const Vec3 edge = q - p;
    const double length = Length(edge);
    if ((t1 - t0) * length < MIN_LENGTH) return false;
    const Vec3 m = p + edge * ((t0 + t1) / 2);
    // On b's surface, not inside it.
    double deepest = -1e30;
    for (const BrushSolid::Plane& pl : b.planes)
        deepest = std::max(deepest, pl.normal.Dot(m) - pl.distance);
    if (deepest < -EPSILON) return false;

    const Vec3 u = edge * (1 / length);
    Vec3 e1 = std::fabs(u.z) < 0.9 ? u.Cross({0, 0, 1}) : u.Cross({1, 0, 0});
    e1 = e1 * (1 / Length(e1));
    const Vec3 e2 = u.Cross(e1);
    double a0, a1, b0, b1;
    if (!Sector(a, m, e1, e2, a0, a1) || !Sector(b, m, e1, e2, b0, b1)) return false;
    const double gaps[2] = {Wrap(b0 - a1), Wrap(a0 - b1)};
    // The two solids and the two wedges go once round the line, unless the
    // solids overlap there.
    if (std::fabs(gaps[0] + gaps[1] + (a1 - a0) + (b1 - b0) - 360) > FLUSH_DEGREES) return false;
    if (gaps[0] < FLUSH_DEGREES || gaps[1] < FLUSH_DEGREES) return false;
    const double narrow = std::min(gaps[0], gaps[1]);
    if (narrow >= NARROW_DEGREES) return false;
    out.point = m;
    out.wedge_degrees = narrow;
    const double starts[2] = {a1, b1};
    for (int k = 0; k < 2; ++k) {
        const double half = gaps[k] / 2, angle = (starts[k] + half) * PI / 180;
        // Far enough along the wedge for it to be half a unit wide.
        const double r = std::clamp(0.25 / std::tan(half * PI / 180), 1.0, 64.0);
        out.inside[k] = m + (e1 * std::cos(angle) + e2 * std::sin(angle)) * r;
    }
    return true;
}

std::vector<EdgeContact> EdgeSeal::Find(const std::vector<const BrushSolid*>& solids) {
    WorkPool alone;
    return Find(solids, alone);
}

std::vector<EdgeContact> EdgeSeal::Find(const std::vector<const BrushSolid*>& solids,
                                        WorkPool& pool) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < solids.size(); ++i)
        if (solids[i]) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return solids[x]->low.x < solids[y]->low.x; });
    // The edges of each solid: the sides of its faces that lie on a later
    // plane of it too, found once for all the solids it is tried against.
    std::vector<std::vector<std::pair<Vec3, Vec3>>> edges_of(solids.size());
    pool.Run(order.size(), [&](std::size_t n) {
        const BrushSolid& a = *solids[order[n]];
        std::vector<std::pair<Vec3, Vec3>>& edges = edges_of[order[n]];
        for (std::size_t i = 0; i < a.faces.size(); ++i) {
            const std::vector<Vec3>& face = a.faces[i];
            for (std::size_t k = 0; k < face.size(); ++k) {
                const Vec3& p = face[k];
                const Vec3& q = face[(k + 1) % face.size()];
                for (std::size_t j = i + 1; j < a.planes.size(); ++j) {
                    const BrushSolid::Plane& pl = a.planes[j];
                    if (std::fabs(pl.normal.Dot(p) - pl.distance) <= EPSILON &&
                        std::fabs(pl.normal.Dot(q) - pl.distance) <= EPSILON) {
                        edges.emplace_back(p, q);
                        break;
                    }
                }
            }
        }
    }, 64);
    // Two solids whose faces all lie along axes meet at right angles or lie
    // flush, never at a narrow wedge: such pairs need no edges tried.
    std::vector<char> boxes(solids.size(), 0);
    for (std::size_t i : order)
        boxes[i] = std::all_of(solids[i]->planes.begin(), solids[i]->planes.end(),
                               [](const BrushSolid::Plane& p) {
                                   const Vec3& n = p.normal;
                                   return (n.x == 0) + (n.y == 0) + (n.z == 0) == 2;
                               });
    // Tries each edge of a against b.
    auto edges = [&](std::size_t a, std::size_t b, EdgeContact& out) {
        for (const auto& [p, q] : edges_of[a])
            if (Contact(*solids[a], p, q, *solids[b], out)) return true;
        return false;
    };
    // Per solid in the order, its contacts with the solids after it.
    std::vector<std::vector<EdgeContact>> per_solid(order.size());
    pool.Run(order.size(), [&](std::size_t n) {
        std::vector<EdgeContact>& found = per_solid[n];
        const BrushSolid& a = *solids[order[n]];
        for (std::size_t m = n + 1; m < order.size(); ++m) {
            const BrushSolid& b = *solids[order[m]];
            if (b.low.x > a.high.x + EPSILON) break;
            if (b.low.y > a.high.y + EPSILON || a.low.y > b.high.y + EPSILON ||
                b.low.z > a.high.z + EPSILON || a.low.z > b.high.z + EPSILON ||
                (boxes[order[n]] && boxes[order[m]]))
                continue;
            EdgeContact c;
            if (edges(order[n], order[m], c) || edges(order[m], order[n], c)) {
                c.solids[0] = order[n];
                c.solids[1] = order[m];
                found.push_back(c);
            }
        }
    }, 64);
    std::vector<EdgeContact> found;
    for (const std::vector<EdgeContact>& contacts : per_solid)
        found.insert(found.end(), contacts.begin(), contacts.end());
    return found;
}
