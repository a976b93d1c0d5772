/*
 * Finds the spots in a prefab piece where a player-sized hull can stand and that can be reached on
 * foot from its outward doorways. Prepare turns the piece's brushes into convex solids and its
 * cells into boxes, and Places works only from that stored state, so Prepare must run first.
 * Places samples the floors of each cell on a regular grid, keeps the samples whose hull has clear
 * space and firm ground, walks outward from the doorways from sample to sample, and thins what it
 * reached to spaced origins.
 */
#include "gameplay/floor_place_finder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <tuple>

#include "foundation/quake2_facts.h"

namespace {

constexpr double EPSILON = 0.01;
// A box nearer a brush than this touches it.
constexpr double CONTACT = 1e-6;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a brush stops a player: solid, window or player clip, or no
// contents given (the texture's own, solid for nearly every wall texture).
bool Blocks(const MapBrush& brush) {
    // One face is enough to let a player through: nonzero contents without a player-solid bit.
    // Contents of 0, or fewer than six parameters, decide nothing, so a brush with only such faces
    // blocks.
    for (const MapFace& p : brush.faces) {
        if (p.texture_params.size() < 6) continue;
        const long contents = static_cast<long>(p.texture_params[5]);
        if (contents != 0 && !(contents & q2::MASK_PLAYERSOLID)) return false;
    }
    return true;
}

// Whether (x, y) lies inside the convex polygon's projection onto the floor.
bool InsideXY(const std::vector<Vec3>& polygon, double x, double y) {
    // The point is inside when it lies on the same side of every edge, whichever way the polygon
    // winds. For the square (0,0), (64,0), (64,64), (0,64) and the point (80,32), the first edge
    // gives 2048 and the second -1024, so it is outside. An edge whose line runs through the point
    // has no say.
    int sign = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        if (std::fabs(cross) < 1e-6) continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// Whether the polygon reaches under the square of half width w around (x, y).
bool UnderFootprint(const std::vector<Vec3>& polygon, double x, double y, double w) {
    if (InsideXY(polygon, x, y)) return true;
    for (const Vec3& v : polygon)
        if (v.x > x - w && v.x < x + w && v.y > y - w && v.y < y + w) return true;
    // The corners are drawn in slightly, and the vertex test above is strict, so a polygon that
    // only shares an edge with the square does not count as under it.
    for (double dx : {-w, w})
        for (double dy : {-w, w})
            if (InsideXY(polygon, x + dx * 0.999, y + dy * 0.999)) return true;
    return false;
}

}  // namespace

// Drops the openings that lead into another cell of the same module, leaving those on the outside
// of the piece.
std::uint16_t FloorPlaceFinder::OutwardOpenings(const PrefabModule& module, const Cell& cell) {
    std::uint16_t outward = 0;
    for (std::uint16_t opening : OPENING_ORDER) {
        if (!(cell.openings & opening)) continue;
        const GridPos n = Neighbour(cell.pos, opening);
        const bool own = std::any_of(module.cells.begin(), module.cells.end(),
                                     [&](const Cell& o) { return o.pos == n; });
        if (!own) outward |= opening;
    }
    return outward;
}

// Can be called again for another piece, since all earlier results are cleared first. Coordinates
// are the piece's own, from (0, 0, 0): an extent of 2 with a quantum of 256 reaches to 512.
void FloorPlaceFinder::Prepare(const MapGeometry& prefab, const PrefabModule& module,
                               const GridPos& quantum) {
    blocking_.clear();
    floors_.clear();
    cells_.clear();
    problems_.clear();
    const Vec3 q{static_cast<double>(quantum.x), static_cast<double>(quantum.y),
                 static_cast<double>(quantum.z)};
    piece_low_ = {0, 0, 0};
    piece_high_ = {module.extent.x * q.x, module.extent.y * q.y, module.extent.z * q.z};
    for (const Cell& c : module.cells) {
        const Vec3 low{c.pos.x * q.x, c.pos.y * q.y, c.pos.z * q.z};
        cells_.push_back({low, low + q, OutwardOpenings(module, c)});
    }
    for (const MapEntity& e : prefab.entities) {
        const std::string cls = Lower(e.ClassName());
        if (cls.rfind("trigger_", 0) == 0 || cls == "info_velloran_spot") continue;
        // Brushes of other entities still block the hull and count as ground, but their tops are
        // not tried as floors.
        const bool world = cls == "worldspawn" || cls == "func_group";
        for (const MapBrush& b : e.brushes) {
            if (!Blocks(b)) continue;
            BrushSolid solid;
            // A brush that cannot be built is noted with its line and left out, and the rest are
            // still read.
            if (const Status built = solid.Build(b); !built) {
                problems_.push_back(built.AtLine(b.line));
                continue;
            }
            // The index is taken before the push, so it is the place the solid is about to get in
            // blocking_.
            if (world) floors_.push_back(blocking_.size());
            blocking_.push_back(std::move(solid));
        }
    }
}

// The box must lie within the piece and be held apart from each blocking solid, first by a cheap
// test of bounds, then by the solid's planes.
bool FloorPlaceFinder::BoxClear(const Vec3& low, const Vec3& high) const {
    if (low.x < piece_low_.x - EPSILON || low.y < piece_low_.y - EPSILON ||
        low.z < piece_low_.z - EPSILON || high.x > piece_high_.x + EPSILON ||
        high.y > piece_high_.y + EPSILON || high.z > piece_high_.z + EPSILON)
        return false;
    for (const BrushSolid& b : blocking_) {
        if (low.x - b.high.x > CONTACT || b.low.x - high.x > CONTACT || low.y - b.high.y > CONTACT ||
            b.low.y - high.y > CONTACT || low.z - b.high.z > CONTACT || b.low.z - high.z > CONTACT)
            continue;
        // A plane with the whole box in front of it keeps them apart; a box on
        // the plane touches the brush, which the game counts as inside it.
        bool apart = false;
        for (const BrushSolid::Plane& p : b.planes) {
            double least = 1e300;
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 c{(corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                             (corner & 4) ? high.z : low.z};
                // The smallest distance belongs to the corner deepest towards the brush. Over a
                // floor top at 64, a box with its bottom at 64.125 gives 0.125 and is apart, while
                // one at 64 gives 0 and touches.
                least = std::min(least, p.normal.Dot(c) - p.distance);
            }
            if (least > CONTACT) {
                apart = true;
                break;
            }
        }
        if (!apart) return false;
    }
    return true;
}

// As the game's monster code tests a monster's footing: the ground under the
// middle of its feet within two steps, and under each corner ground no more
// than a step below the middle's (sampled every unit).
bool FloorPlaceFinder::GroundUnder(const Vec3& o) const {
    const double feet = o.z - HULL_BELOW;
    const double w = HULL_HALF_WIDTH - CORNER_INSET;
    const double reach = 2 * STEP_HEIGHT;
    std::vector<const BrushSolid*> near;
    // The deepest corner probe goes a little past three steps below the feet, so gathering brushes
    // down to four steps covers it.
    for (const BrushSolid& b : blocking_)
        if (b.low.x <= o.x + w && b.high.x >= o.x - w && b.low.y <= o.y + w && b.high.y >= o.y - w &&
            b.low.z <= feet && b.high.z >= feet - 2 * reach)
            near.push_back(&b);
    // How far below the feet the first solid lies at (x, y); none within limit: -1.
    const auto depth_at = [&](double x, double y, double limit) {
        // Ground 8 units below the feet is missed at 7.25 and found at 8.25, so a depth may read
        // up to a unit too deep; the extra 1 in the corner limit below allows for that.
        for (double depth = 0.25; depth <= limit; depth += 1)
            for (const BrushSolid* b : near)
                if (b->Contains({x, y, feet - depth})) return depth;
        return -1.0;
    };
    const double middle = depth_at(o.x, o.y, reach);
    if (middle < 0) return false;
    for (double dx : {-w, w})
        for (double dy : {-w, w})
            if (depth_at(o.x + dx, o.y + dy, middle + STEP_HEIGHT + 1) < 0) return false;
    return true;
}

bool FloorPlaceFinder::HullFits(const Vec3& o) const {
    const double w = HULL_HALF_WIDTH;
    // The box starts 0.125 above the feet, or the floor the hull stands on would count as touching
    // it.
    if (!BoxClear({o.x - w, o.y - w, o.z - HULL_BELOW + 0.125}, {o.x + w, o.y + w, o.z + HULL_ABOVE}))
        return false;
    if (!GroundUnder(o)) return false;
    // The origin stands in one of the piece's own cells.
    return std::any_of(cells_.begin(), cells_.end(), [&](const CellBox& c) {
        // The upper bounds are excluded, so an origin on the border of two cells belongs to one of
        // them only.
        return o.x >= c.low.x && o.x < c.high.x && o.y >= c.low.y && o.y < c.high.y &&
               o.z >= c.low.z && o.z < c.high.z;
    });
}

// Returns hull origins, not floor points; the result is empty when no sample fits or none is
// reached.
std::vector<Vec3> FloorPlaceFinder::Places() {
    struct Sample {
        // Column numbers count steps from the piece's origin, not the cell's, so the walk can
        // cross cell borders. With a step of 16, a cell starting at 256 has its first sample at
        // 264, in column 16.
        long ix, iy;
        double x, y, floor;
        std::size_t cell;
    };
    std::vector<Sample> samples;
    for (std::size_t ci = 0; ci < cells_.size(); ++ci) {
        const CellBox& cell = cells_[ci];
        for (double y = cell.low.y + SAMPLE_STEP / 2; y < cell.high.y; y += SAMPLE_STEP)
            for (double x = cell.low.x + SAMPLE_STEP / 2; x < cell.high.x; x += SAMPLE_STEP) {
                // A player stands on the highest top face under any part of its
                // hull, so every top face under the hull's footprint is a floor
                // to try (the one at the edge of a step included).
                const double w = HULL_HALF_WIDTH;
                std::vector<double> floors;
                for (std::size_t fi : floors_) {
                    const BrushSolid& b = blocking_[fi];
                    if (x + w <= b.low.x || x - w >= b.high.x || y + w <= b.low.y || y - w >= b.high.y)
                        continue;
                    for (std::size_t k = 0; k < b.planes.size(); ++k) {
                        // Only faces that are almost level and face up count, so the height of the
                        // first vertex stands for the whole face.
                        if (b.planes[k].normal.z < 0.999 || b.faces[k].empty()) continue;
                        const double h = b.faces[k][0].z;
                        if (h < cell.low.z - EPSILON || h >= cell.high.z) continue;
                        if (UnderFootprint(b.faces[k], x, y, w)) floors.push_back(h);
                    }
                }
                // std::unique drops only neighbouring equals, hence the sort. Brushes side by side
                // with the same top would otherwise give the same sample twice.
                std::sort(floors.begin(), floors.end());
                floors.erase(std::unique(floors.begin(), floors.end()), floors.end());
                for (double h : floors)
                    if (HullFits({x, y, h + HULL_BELOW}))
                        samples.push_back({std::lround((x - SAMPLE_STEP / 2) / SAMPLE_STEP),
                                           std::lround((y - SAMPLE_STEP / 2) / SAMPLE_STEP), x, y, h, ci});
            }
    }

    // Walk from the samples beside the doorways.
    std::multimap<std::pair<long, long>, std::size_t> by_column;
    // A column may hold several samples, one for each floor height, so a multimap is needed.
    for (std::size_t i = 0; i < samples.size(); ++i) by_column.insert({{samples[i].ix, samples[i].iy}, i});
    const auto near_face = [&](const Sample& s, double reach) {
        const CellBox& c = cells_[s.cell];
        return ((c.openings & OPEN_POS_X) && s.x >= c.high.x - reach) ||
               ((c.openings & OPEN_NEG_X) && s.x <= c.low.x + reach) ||
               ((c.openings & OPEN_POS_Y) && s.y >= c.high.y - reach) ||
               ((c.openings & OPEN_NEG_Y) && s.y <= c.low.y + reach);
    };
    // A piece without outward openings has nowhere to start from, so every sample counts as
    // reached.
    const bool any_doorway = std::any_of(cells_.begin(), cells_.end(),
                                         [](const CellBox& c) { return c.openings != 0; });
    std::vector<bool> reached(samples.size(), false);
    std::deque<std::size_t> queue;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (!any_doorway || near_face(samples[i], DOORWAY_REACH)) {
            reached[i] = true;
            queue.push_back(i);
        }
    while (!queue.empty()) {
        // The reference points into samples, not the queue, so it outlives the pop. Samples are
        // marked when queued, so none is queued twice.
        const Sample& s = samples[queue.front()];
        queue.pop_front();
        const std::pair<long, long> steps[4] = {{s.ix + 1, s.iy}, {s.ix - 1, s.iy}, {s.ix, s.iy + 1}, {s.ix, s.iy - 1}};
        for (const auto& column : steps) {
            const auto [from, to] = by_column.equal_range(column);
            for (auto it = from; it != to; ++it)
                if (!reached[it->second] && std::fabs(samples[it->second].floor - s.floor) <= STEP_HEIGHT) {
                    reached[it->second] = true;
                    queue.push_back(it->second);
                }
        }
    }

    std::vector<Vec3> places;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        // Spots close to a doorway seed the walk but are not offered as places.
        if (!reached[i] || near_face(s, DOORWAY_CLEARANCE)) continue;
        const Vec3 origin{s.x, s.y, s.floor + HULL_BELOW};
        // Earlier samples win, so the result depends on the order of cells and samples. The
        // distance includes height, and squares are compared to spare a root.
        const bool apart = std::all_of(places.begin(), places.end(), [&](const Vec3& p) {
            const Vec3 d = p - origin;
            return d.Dot(d) >= PLACE_SPACING * PLACE_SPACING;
        });
        if (apart) places.push_back(origin);
    }
    return places;
}
