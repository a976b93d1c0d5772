#include "checks/walk_hull.h"

#include <algorithm>
#include <cmath>

namespace {

// The grown brushes are shrunk by this much, so that a box touching a brush
// (as a box in a doorway exactly its width does) is not inside it.
constexpr double TOUCH = 0.01;
constexpr std::size_t MAX_COLUMNS = std::size_t{1} << 18;
// Far more than STOP_DISTANCE, so that rounding never skips a hull that
// could stop a trace.
constexpr double REACH_MARGIN = 1;

double Length(const Vec3& v) { return std::sqrt(v.Dot(v)); }

// How far the box reaches from its origin along a unit normal.
double BoxReach(const Vec3& n) {
    // The corner that leads against the normal decides the reach. A floor's normal (0, 0, 1) gives
    // 24, a ceiling's (0, 0, -1) gives 32, and a wall at 45 degrees gives 16 * 1.414 = 22.6.
    return WalkHull::BOX_HALF_WIDTH * (std::fabs(n.x) + std::fabs(n.y)) +
           (n.z > 0 ? WalkHull::BOX_BELOW * n.z : -WalkHull::BOX_ABOVE * n.z);
}

bool HasNormal(const std::vector<BrushSolid::Plane>& planes, const Vec3& n) {
    // For unit normals this dot product is the cosine of the angle between them, so directions
    // within about 0.00004 radians count as the same.
    return std::any_of(planes.begin(), planes.end(),
                       [&](const BrushSolid::Plane& p) { return p.normal.Dot(n) > 1 - 1e-9; });
}

}  // namespace

void WalkHull::Add(const BrushSolid& brush) {
    Hull hull;
    if (Grow(brush, hull)) Keep(std::move(hull));
}

void WalkHull::Add(const std::vector<const BrushSolid*>& brushes, WorkPool& pool) {
    std::vector<Hull> grown(brushes.size());
    std::vector<char> kept(brushes.size(), 0);
    pool.Run(brushes.size(), [&](std::size_t b) { kept[b] = Grow(*brushes[b], grown[b]); }, 64);
    for (std::size_t b = 0; b < brushes.size(); ++b)
        if (kept[b]) Keep(std::move(grown[b]));
}

void WalkHull::Keep(Hull&& hull) {
    low_ = {std::min(low_.x, hull.low.x), std::min(low_.y, hull.low.y),
            std::min(low_.z, hull.low.z)};
    high_ = {std::max(high_.x, hull.high.x), std::max(high_.y, hull.high.y),
             std::max(high_.z, hull.high.z)};
    hulls_.push_back(std::move(hull));
}

bool WalkHull::Grow(const BrushSolid& brush, Hull& hull) {
    std::vector<Vec3> vertices;
    for (const auto& face : brush.faces) vertices.insert(vertices.end(), face.begin(), face.end());
    if (vertices.empty()) return false;
    const auto farthest = [&](const Vec3& n) {
        double d = -1e300;
        for (const Vec3& v : vertices) d = std::max(d, n.Dot(v));
        return d;
    };

    std::vector<BrushSolid::Plane> planes;  // the brush's supporting planes, not yet grown
    for (const BrushSolid::Plane& p : brush.planes)
        if (!HasNormal(planes, p.normal)) planes.push_back(p);
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Vec3& a : axes)
        for (const Vec3& n : {a, a * -1.0})
            if (!HasNormal(planes, n)) planes.push_back({n, farthest(n)});
    // Edge bevels: a plane through an edge and parallel to an axis of the box
    // bounds the sum when the whole brush lies behind it.
    for (const auto& face : brush.faces) {
        for (std::size_t i = 0; i < face.size(); ++i) {
            const Vec3& a = face[i];
            const Vec3 edge = face[(i + 1) % face.size()] - a;
            if (Length(edge) < 1e-6) continue;
            for (const Vec3& axis : axes) {
                Vec3 n = edge.Cross(axis);
                const double length = Length(n);
                if (length < 1e-6 * Length(edge)) continue;
                n = n * (1.0 / length);
                for (const Vec3& candidate : {n, n * -1.0}) {
                    if (HasNormal(planes, candidate)) continue;
                    const double d = candidate.Dot(a);
                    if (farthest(candidate) <= d + 1e-4) planes.push_back({candidate, d});
                }
            }
        }
    }

    hull = Hull();
    for (const Vec3& a : axes)
        for (const Vec3& n : {a, a * -1.0}) {
            const double bound = farthest(n);
            hull.loose = hull.loose ||
                         std::none_of(planes.begin(), planes.end(), [&](const BrushSolid::Plane& p) {
                             return p.normal.Dot(n) > 1 - 1e-9 && p.distance <= bound + 1e-3;
                         });
        }
    for (BrushSolid::Plane& p : planes) {
        p.distance += BoxReach(p.normal) - TOUCH;
        hull.planes.push_back(p);
    }
    hull.low = {brush.low.x - BOX_HALF_WIDTH, brush.low.y - BOX_HALF_WIDTH,
                brush.low.z - BOX_ABOVE};
    hull.high = {brush.high.x + BOX_HALF_WIDTH, brush.high.y + BOX_HALF_WIDTH,
                 brush.high.z + BOX_BELOW};
    return true;
}

namespace {
// Two grown brushes closer than this along an axis leave no room between
// them: the engine keeps a box STOP_DISTANCE off each surface.
constexpr double PINCH = 2 * WalkHull::STOP_DISTANCE;

// Whether two bounds come within PINCH of each other on every axis, as two
// hulls that pinch a gap do.
bool WithinPinch(const Vec3& a_low, const Vec3& a_high, const Vec3& b_low, const Vec3& b_high) {
    return b_low.x <= a_high.x + PINCH && b_high.x >= a_low.x - PINCH &&
           b_low.y <= a_high.y + PINCH && b_high.y >= a_low.y - PINCH &&
           b_low.z <= a_high.z + PINCH && b_high.z >= a_low.z - PINCH;
}

// Whether the hull has an axial plane facing along axis (sign +1 or -1) at
// its bound on that side: the face there is a real face of the brush.
bool FacesAlong(const std::vector<BrushSolid::Plane>& planes, int axis, double sign, double bound) {
    return std::any_of(planes.begin(), planes.end(), [&](const BrushSolid::Plane& p) {
        const double n[3] = {p.normal.x, p.normal.y, p.normal.z};
        return n[axis] * sign > 1 - 1e-9 && std::fabs(p.distance * sign - bound) < 0.1;
    });
}

double Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetAxis(Vec3& v, int axis, double value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }
}  // namespace

void WalkHull::Pinch(WorkPool& pool) {
    // The engine's contact rule: a box touching a brush is inside it, and a
    // moving box stays STOP_DISTANCE off every surface. The grown brushes
    // let a box touch one surface (a player walking along a wall stands a
    // hair off it); where two of them face each other with less than PINCH
    // between them, as the walls of a gap exactly the player's width do, a
    // grown brush fills the gap.
    std::vector<std::vector<Hull>> found(hulls_.size());
    pool.Run(hulls_.size(), [&](std::size_t h) { Bridges(h, found[h]); }, 256);
    const std::size_t before = hulls_.size();
    for (std::vector<Hull>& bridges : found)
        for (Hull& b : bridges) hulls_.push_back(std::move(b));
    if (hulls_.size() > before) Fill();
}

void WalkHull::Bridges(std::size_t h, std::vector<Hull>& bridges) const {
    const Hull& a = hulls_[h];
    int i0, j0, i1, j1;
    Columns(a.low, a.high, i0, j0, i1, j1);
    std::vector<std::uint32_t> near;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (std::uint32_t g : Column(column_hulls_, i, j)) {
                // Each hull once (in the first column both are kept in),
                // and only those near enough to pinch a gap with a.
                const Hull& b = hulls_[g];
                if (g != h && std::max(i0, b.column_i) == i && std::max(j0, b.column_j) == j &&
                    WithinPinch(a.low, a.high, b.low, b.high))
                    near.push_back(g);
            }
    std::sort(near.begin(), near.end());
    for (std::uint32_t g : near) {
        const Hull& b = hulls_[g];
        for (int axis = 0; axis < 3; ++axis) {
            const double from = Axis(a.high, axis), to = Axis(b.low, axis);
            if (to - from >= PINCH || to - from < -PINCH) continue;
            Vec3 low, high;
            bool overlap = true;
            for (int other = 0; other < 3 && overlap; ++other) {
                if (other == axis) continue;
                const double lo = std::max(Axis(a.low, other), Axis(b.low, other)) - TOUCH;
                const double hi = std::min(Axis(a.high, other), Axis(b.high, other)) + TOUCH;
                overlap = hi - lo > 2 * PINCH;
                SetAxis(low, other, lo + PINCH);
                SetAxis(high, other, hi - PINCH);
            }
            if (!overlap || !FacesAlong(a.planes, axis, 1, from - TOUCH) ||
                !FacesAlong(b.planes, axis, -1, to - TOUCH))
                continue;
            SetAxis(low, axis, std::min(from, to) - PINCH);
            SetAxis(high, axis, std::max(from, to) + PINCH);
            Hull bridge;
            bridge.low = low;
            bridge.high = high;
            for (int k = 0; k < 3; ++k) {
                Vec3 n;
                SetAxis(n, k, 1);
                bridge.planes.push_back({n, Axis(high, k)});
                bridge.planes.push_back({n * -1.0, -Axis(low, k)});
            }
            bridges.push_back(std::move(bridge));
        }
    }
}

void WalkHull::Finish() {
    WorkPool alone;
    Finish(alone);
}

void WalkHull::Finish(WorkPool& pool) {
    Index();
    Pinch(pool);
}

void WalkHull::Index() {
    column_start_.clear();
    column_hulls_.clear();
    column_by_top_.clear();
    if (hulls_.empty()) return;
    column_size_ = 32;
    for (;;) {
        columns_x_ = static_cast<int>(std::floor((high_.x - low_.x) / column_size_)) + 1;
        columns_y_ = static_cast<int>(std::floor((high_.y - low_.y) / column_size_)) + 1;
        if (static_cast<std::size_t>(columns_x_) * static_cast<std::size_t>(columns_y_) <=
            MAX_COLUMNS)
            break;
        column_size_ *= 2;
    }
    Fill();
}

void WalkHull::Fill() {
    const std::size_t count =
        static_cast<std::size_t>(columns_x_) * static_cast<std::size_t>(columns_y_);
    // How many hulls each column gets, then where its run starts.
    column_start_.assign(count + 1, 0);
    for (Hull& hull : hulls_) {
        int i0, j0, i1, j1;
        Columns(hull.low, hull.high, i0, j0, i1, j1);
        hull.column_i = i0;
        hull.column_j = j0;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                ++column_start_[static_cast<std::size_t>(j) * columns_x_ + i + 1];
    }
    for (std::size_t c = 0; c < count; ++c) column_start_[c + 1] += column_start_[c];
    column_hulls_.resize(column_start_[count]);
    std::vector<std::size_t> next(column_start_.begin(), column_start_.end() - 1);
    for (std::size_t h = 0; h < hulls_.size(); ++h) {
        int i0, j0, i1, j1;
        Columns(hulls_[h].low, hulls_[h].high, i0, j0, i1, j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                column_hulls_[next[static_cast<std::size_t>(j) * columns_x_ + i]++] =
                    static_cast<std::uint32_t>(h);
    }
    const auto top = [&](std::uint32_t h) {
        return hulls_[h].loose ? 1e300 : hulls_[h].high.z;
    };
    // Highest first, equals in their order; columns are short, so an
    // insertion sort, which needs no buffer.
    column_by_top_ = column_hulls_;
    for (std::size_t c = 0; c < count; ++c) {
        std::uint32_t* const sorted = column_by_top_.data() + column_start_[c];
        const std::size_t size = column_start_[c + 1] - column_start_[c];
        for (std::size_t k = 1; k < size; ++k) {
            const std::uint32_t h = sorted[k];
            const double t = top(h);
            std::size_t at = k;
            for (; at > 0 && top(sorted[at - 1]) < t; --at) sorted[at] = sorted[at - 1];
            sorted[at] = h;
        }
    }
}

WalkHull::Meet WalkHull::Clip(const Hull& hull, const Vec3& start, const Vec3& end,
                              double& enter, const BrushSolid::Plane*& entered) {
    // Clip the segment by the hull's planes, as the game clips a box.
    enter = -1;
    double leave = 1;
    entered = nullptr;
    bool start_out = false;
    for (const BrushSolid::Plane& p : hull.planes) {
        const double d1 = p.normal.Dot(start) - p.distance;
        const double d2 = p.normal.Dot(end) - p.distance;
        if (d1 > 0) start_out = true;
        if (d1 > 0 && d2 >= d1) return Meet::MISS;  // wholly in front of this plane
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
            const double f = (d1 - STOP_DISTANCE) / (d1 - d2);
            if (f > enter) {
                enter = f;
                entered = &p;
            }
        } else {
            leave = std::min(leave, (d1 + STOP_DISTANCE) / (d1 - d2));
        }
    }
    if (!start_out) return Meet::START_INSIDE;
    return enter < leave && enter > -1 && entered ? Meet::HIT : Meet::MISS;
}


WalkTrace WalkHull::Trace(const Vec3& start, const Vec3& end) const {
    if (start.x == end.x && start.y == end.y && end.z < start.z) return TraceDown(start, end);
    WalkTrace trace;
    trace.end = end;
    if (hulls_.empty()) return trace;
    const Vec3 low{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
    const Vec3 high{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
    if (high.x < low_.x || high.y < low_.y || high.z < low_.z || low.x > high_.x ||
        low.y > high_.y || low.z > high_.z)
        return trace;
    int i0, j0, i1, j1;
    Columns(low, high, i0, j0, i1, j1);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            for (std::uint32_t h : Column(column_hulls_, i, j)) {
                const Hull& hull = hulls_[h];
                if (high.x < hull.low.x || high.y < hull.low.y || high.z < hull.low.z ||
                    low.x > hull.high.x || low.y > hull.high.y || low.z > hull.high.z)
                    continue;
                // A hull in several of the trace's columns is tested in the
                // first of them the scan meets.
                if (std::max(i0, hull.column_i) != i || std::max(j0, hull.column_j) != j) continue;
                double enter;
                const BrushSolid::Plane* entered;
                const Meet meet = Clip(hull, start, end, enter, entered);
                if (meet == Meet::MISS) continue;
                if (meet == Meet::START_INSIDE) {
                    trace.start_solid = true;
                    trace.fraction = 0;
                    trace.end = start;
                    return trace;
                }
                if (enter < trace.fraction) {
                    trace.fraction = std::max(0.0, enter);
                    trace.normal = entered->normal;
                }
            }
        }
    }
    if (trace.fraction < 1) trace.end = start + (end - start) * trace.fraction;
    return trace;
}

WalkTrace WalkHull::TraceDown(const Vec3& start, const Vec3& end) const {
    WalkTrace trace;
    trace.end = end;
    if (hulls_.empty() || start.x < low_.x || start.y < low_.y || start.x > high_.x ||
        start.y > high_.y || start.z < low_.z || end.z > high_.z)
        return trace;
    int i, j, i1, j1;
    Columns(start, start, i, j, i1, j1);
    // The hit a scan of the column's hulls in their order finds: the nearest
    // one, the first of equals; but a hit before the start (clamped to it)
    // beats every other, and of those the last in the column wins.
    double nearest = 1;
    std::uint32_t chosen = 0;
    const BrushSolid::Plane* stopped = nullptr;
    bool behind = false;
    // A hull changes that hit only where the segment comes within
    // STOP_DISTANCE of its planes at or above the hit (or at the start, for
    // a hit behind it), so once the hulls' tops lie REACH_MARGIN below that,
    // no hull left can.
    double floor = end.z - REACH_MARGIN;
    for (std::uint32_t h : Column(column_by_top_, i, j)) {
        const Hull& hull = hulls_[h];
        if (!hull.loose && hull.high.z < floor) break;
        if (start.x < hull.low.x || start.y < hull.low.y || start.z < hull.low.z ||
            start.x > hull.high.x || start.y > hull.high.y || end.z > hull.high.z)
            continue;
        double enter;
        const BrushSolid::Plane* entered;
        const Meet meet = Clip(hull, start, end, enter, entered);
        if (meet == Meet::MISS) continue;
        if (meet == Meet::START_INSIDE) {
            trace.start_solid = true;
            trace.fraction = 0;
            trace.end = start;
            return trace;
        }
        if (enter < 0) {
            if (behind && h < chosen) continue;
            behind = true;
        } else if (behind || enter > nearest || (enter == nearest && h > chosen) ||
                   (enter == 1 && !stopped)) {
            continue;
        }
        nearest = std::max(0.0, enter);
        chosen = h;
        stopped = entered;
        floor = start.z + (end.z - start.z) * nearest - REACH_MARGIN;
    }
    if (stopped) {
        trace.fraction = nearest;
        trace.normal = stopped->normal;
        trace.end = start + (end - start) * trace.fraction;
    }
    return trace;
}

// A trace of no length cannot cross a plane, so start_solid alone tells whether the point is
// within some hull.
bool WalkHull::Blocked(const Vec3& origin) const { return Trace(origin, origin).start_solid; }
