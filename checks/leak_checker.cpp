#include "checks/leak_checker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

#include "checks/brush_bsp.h"
#include "checks/brush_model.h"
#include "checks/edge_seal.h"
#include "foundation/excerpt.h"
#include "foundation/kept_to_exit.h"
#include "foundation/work_pool.h"

namespace {

// The origin brush of each entity (null for none): the first brush of origin
// contents of a brush entity; the world's count for nothing.
std::vector<const ModelBrush*> OriginBrushes(const MapGeometry& map, const BrushModel& model) {
    std::vector<const ModelBrush*> found(map.entities.size(), nullptr);
    for (const ModelBrush& b : model.brushes)
        if (!b.in_world && (b.contents & q2::CONTENTS_ORIGIN) && b.entity < found.size() &&
            !found[b.entity])
            found[b.entity] = &b;
    return found;
}

// The entity's origin when the compiler floods from it: the centre of its
// origin brush when it has one, else its "origin" key; any entity but the
// world with an origin other than 0 0 0.
bool FloodOrigin(const MapEntity& e, const ModelBrush* origin_brush, Vec3& origin) {
    if (e.ClassName() == "worldspawn") return false;
    if (origin_brush)
        origin = (origin_brush->solid.low + origin_brush->solid.high) * 0.5;
    else if (!e.Origin(origin))
        return false;
    return !(origin == Vec3{});
}

// Where the compiler places an entity: one unit up, so that one standing on
// a floor is above it.
Vec3 Placed(const Vec3& origin) { return origin + Vec3{0, 0, 1}; }

// The leaf the compiler floods from for an entity at origin: a player start
// inside a brush is moved up to 16 units in x and y to find empty space
// (the first of nine places, x slowest); -1 when every place is solid.
int FloodLeaf(const BrushBsp& bsp, const MapEntity& e, const Vec3& origin) {
    const Vec3 at = Placed(origin);
    int leaf = bsp.LeafOf(at);
    if (!bsp.IsSolid(leaf)) return leaf;
    if (e.ClassName() != "info_player_start") return -1;
    for (const double dx : {-16.0, 0.0, 16.0})
        for (const double dy : {-16.0, 0.0, 16.0}) {
            leaf = bsp.LeafOf(at + Vec3{dx, dy, 0});
            if (!bsp.IsSolid(leaf)) return leaf;
        }
    return -1;
}

// Whether worldspawn's "mapversion" is 220 or later, which the compiler needs
// to read faces spelt Valve 220; like the compiler, only the number's leading
// digits count.
bool DeclaresValve220(const MapGeometry& map) {
    const MapEntity* world = map.World();
    const std::string* version = world ? world->Value("mapversion") : nullptr;
    return version && std::strtol(version->c_str(), nullptr, 10) >= 220;
}

// A box brush as a solid.
BrushSolid BoxSolid(const Vec3& l, const Vec3& h) {
    BrushSolid s;
    s.low = l;
    s.high = h;
    // Planes and faces share an index, in the order -x, -y, -z, +z, +y, +x. Normals point outward,
    // so a low side has its distance negated: with l.x = 64 the first plane is -x = -64, and a
    // point at x = 100 gives -100 + 64 = -36, which is behind it and so inside.
    s.planes = {{{-1, 0, 0}, -l.x}, {{0, -1, 0}, -l.y}, {{0, 0, -1}, -l.z},
                {{0, 0, 1}, h.z},   {{0, 1, 0}, h.y},   {{1, 0, 0}, h.x}};
    s.faces = {{{l.x, l.y, l.z}, {l.x, h.y, l.z}, {l.x, h.y, h.z}, {l.x, l.y, h.z}},
               {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z}},
               {{l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z}},
               {{l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}},
               {{l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}},
               {{h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}}};
    return s;
}

double Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The compiler builds the world's tree in columns of COLUMN x COLUMN units
// (all heights), from the column of the world brushes' lowest x and y to
// that of their highest, and a column that holds no world brush of any
// contents is solid to it: a map open towards such a column is sealed for
// it. The same solid columns, as boxes reaching past every brush in height,
// in runs along x.
constexpr double COLUMN = 1024;
// Pieces of a brush beyond a column line this thin may be lost to the compiler.
constexpr double SLIVER_LOW = 0.1, SLIVER_HIGH = 0.2;

// Marks the columns that world brushes reach, then turns each unbroken run of unmarked ones in a
// row into a single box. All world brushes count here, also those that do not seal, such as water
// or clip.
std::vector<BrushSolid> EmptyColumns(const BrushModel& model) {
    std::vector<BrushSolid> boxes;
    bool any = false;
    Vec3 low, high;
    for (const ModelBrush& b : model.brushes) {
        if (!b.in_world) continue;
        if (!any) low = b.solid.low, high = b.solid.high;
        any = true;
        low = {std::min(low.x, b.solid.low.x), std::min(low.y, b.solid.low.y),
               std::min(low.z, b.solid.low.z)};
        high = {std::max(high.x, b.solid.high.x), std::max(high.y, b.solid.high.y),
                std::max(high.z, b.solid.high.z)};
    }
    if (!any) return boxes;
    // floor rather than a plain cast, because a cast rounds towards zero: x = -100 belongs to
    // column -1, not 0.
    const long long x0 = static_cast<long long>(std::floor(low.x / COLUMN)),
                    x1 = static_cast<long long>(std::floor(high.x / COLUMN)),
                    y0 = static_cast<long long>(std::floor(low.y / COLUMN)),
                    y1 = static_cast<long long>(std::floor(high.y / COLUMN));
    const long long nx = x1 - x0 + 1, ny = y1 - y0 + 1;
    std::vector<bool> used(static_cast<std::size_t>(nx * ny), false);
    constexpr double EPSILON = 0.01;
    for (const ModelBrush& b : model.brushes) {
        // The margin keeps a brush that merely touches a column line out of the next column. A
        // lone brush from x = 0 to 1024 gives x0 = 0 and x1 = 1, but i1 = floor(1023.99 / 1024) =
        // 0, so column 1 stays unused and becomes a solid box.
        if (!b.in_world) continue;
        // The columns the brush's bounds reach into by more than EPSILON.
        const long long i0 = static_cast<long long>(std::floor((b.solid.low.x + EPSILON) / COLUMN)),
                        i1 =
                            static_cast<long long>(std::floor((b.solid.high.x - EPSILON) / COLUMN)),
                        j0 = static_cast<long long>(std::floor((b.solid.low.y + EPSILON) / COLUMN)),
                        j1 =
                            static_cast<long long>(std::floor((b.solid.high.y - EPSILON) / COLUMN));
        // The clamps keep the index inside the grid. A brush thinner than the two margins can have
        // i0 above i1 and then marks nothing.
        for (long long j = std::max(j0, y0); j <= std::min(j1, y1); ++j)
            for (long long i = std::max(i0, x0); i <= std::min(i1, x1); ++i)
                used[static_cast<std::size_t>((j - y0) * nx + (i - x0))] = true;
    }
    for (long long j = 0; j < ny; ++j) {
        for (long long i = 0; i < nx;) {
            if (used[static_cast<std::size_t>(j * nx + i)]) {
                ++i;
                continue;
            }
            long long end = i;
            while (end < nx && !used[static_cast<std::size_t>(j * nx + end)]) ++end;
            // With x0 = 0 and columns 1 and 2 unused, i = 1 and end = 3 give one box from x = 1024
            // to 3072. The extra 64 units below and above carry it past every world brush.
            boxes.push_back(BoxSolid({(x0 + i) * COLUMN, (y0 + j) * COLUMN, low.z - 64},
                                     {(x0 + end) * COLUMN, (y0 + j + 1) * COLUMN, high.z + 64}));
            i = end;
        }
    }
    return boxes;
}

// A point to two decimals, for the messages.
Vec3 RoundedPoint(const Vec3& p) {
    auto r = [](double v) { return std::round(v * 100) / 100; };
    return {r(p.x), r(p.y), r(p.z)};
}

// Where an entity inside a solid stands, for the messages.
std::string InsideText(const StuckEntity& s) {
    // A brush line of 0 is how Check() marks an entity that stands in a column box instead of a
    // brush.
    return s.brush_line ? "is inside the brush on line " + std::to_string(s.brush_line)
                        : "stands in a " + MapGeometry::FormatNumber(COLUMN) +
                              "-unit column without brushes, which the compiler fills";
}

}  // namespace

std::string LeakChecker::Describe(const Vec3& p) {
    return "(" + MapGeometry::FormatNumber(p.x) + " " + MapGeometry::FormatNumber(p.y) + " " +
           MapGeometry::FormatNumber(p.z) + ")";
}

Status LeakChecker::Check(const MapGeometry& map, LeakResult& result) {
    result = LeakResult();
    const KeptToExit<BrushModel> kept_model;
    BrushModel& model = *kept_model;
    WorkPool pool(threads);
    if (Status built = model.Build(map, game_directory, pool); !built) return built;
    // An origin that is no point (nan nan nan) floods from nowhere: the
    // check would call a map sealed that the game cannot start in.
    for (const MapEntity& e : map.entities) {
        const std::string* given = e.Value("origin");
        Vec3 origin;
        if (given && !e.Origin(origin))
            return Status::Failure("the " + e.ClassName() + " on line " + std::to_string(e.line) +
                                   " has the origin \"" + Excerpt::Of(*given) +
                                   "\", which is not three finite numbers");
    }
    result.valve220_without_key = map.HasValve220Faces() && !DeclaresValve220(map);
    if (std::none_of(model.brushes.begin(), model.brushes.end(),
                     [](const ModelBrush& b) { return b.in_world; })) {
        result.no_world_brushes = true;
        return Status::Ok();
    }
    std::vector<const BrushSolid*> solids;
    Vec3 low, high;
    for (const ModelBrush& b : model.brushes) {
        if (!b.SealsAgainstVoid()) {
            solids.push_back(nullptr);
            continue;
        }
        if (!result.brushes) low = b.solid.low, high = b.solid.high;
        ++result.brushes;
        low = {std::min(low.x, b.solid.low.x), std::min(low.y, b.solid.low.y),
               std::min(low.z, b.solid.low.z)};
        high = {std::max(high.x, b.solid.high.x), std::max(high.y, b.solid.high.y),
                std::max(high.z, b.solid.high.z)};
        solids.push_back(&b.solid);
    }
    for (const ModelBrush& b : model.brushes) {
        if (!b.SealsAgainstVoid()) continue;
        for (int axis = 0; axis < 2; ++axis) {
            const double lo = Component(b.solid.low, axis), hi = Component(b.solid.high, axis);
            for (double c = std::ceil(lo / COLUMN) * COLUMN; c < hi; c += COLUMN) {
                for (const double t : {c - lo, hi - c})
                    if (t > SLIVER_LOW && t < SLIVER_HIGH)
                        result.column_slivers.push_back(
                            {b.line, static_cast<char>('x' + axis), c, t});
            }
        }
    }
    // The edge contacts need the brushes alone: with threads to spare they
    // are found on a thread of their own while the pool builds the tree, and
    // used only if the map is sealed.
    const std::vector<const BrushSolid*> brushes(solids.begin(), solids.end());
    std::future<std::vector<EdgeContact>> contacts;
    if (threads > 1) {
        try {
            contacts = std::async(std::launch::async, [&] { return EdgeSeal::Find(brushes); });
        } catch (const std::system_error&) {  // found afterwards then
        }
    }
    const std::vector<BrushSolid> columns = EmptyColumns(model);
    for (const BrushSolid& c : columns) solids.push_back(&c);
    const KeptToExit<BrushBsp> kept_bsp;
    BrushBsp& bsp = *kept_bsp;
    bsp.Build(solids, threads);
    bsp.Flood({bsp.Outside()});
    result.leaves = bsp.LeafCount();
    result.portals = bsp.PortalCount();

    const std::vector<const ModelBrush*> origin_brushes = OriginBrushes(map, model);
    for (std::size_t i = 0; i < map.entities.size(); ++i) {
        const MapEntity& e = map.entities[i];
        Vec3 origin;
        if (!FloodOrigin(e, origin_brushes[i], origin)) continue;
        ++result.entities_checked;
        const int leaf = FloodLeaf(bsp, e, origin);
        if (leaf < 0) {
            const std::size_t brush =
                static_cast<std::size_t>(bsp.BrushOf(bsp.LeafOf(Placed(origin))));
            result.inside_brushes.push_back(
                {e.ClassName(), e.line, origin,
                 brush < model.brushes.size() ? model.brushes[brush].line : 0});
            continue;
        }
        ++result.entities_in_space;
        if (result.leaked || !bsp.Reached(leaf)) continue;
        result.leaked = true;
        result.entity = e.ClassName();
        result.entity_line = e.line;
        result.origin = origin;
        result.trail.push_back(origin);
        for (const Vec3& p : bsp.PathToSeed(leaf)) result.trail.push_back(p);
        result.exit = result.trail.back();
        for (const Vec3& p : result.trail) {
            if (!result.brushes || p.x < low.x || p.y < low.y || p.z < low.z || p.x > high.x ||
                p.y > high.y || p.z > high.z) {
                result.exit = p;
                break;
            }
        }
    }
    // Sealed, but perhaps by brushes meeting along an edge only, with the
    // void in one wedge beside it and empty space in the other.
    if (!result.leaked && result.entities_in_space > 0) {
        for (const EdgeContact& c : contacts.valid() ? contacts.get() : EdgeSeal::Find(brushes, pool)) {
            const int sides[2] = {bsp.LeafOf(c.inside[0]), bsp.LeafOf(c.inside[1])};
            if (bsp.IsSolid(sides[0]) || bsp.IsSolid(sides[1]) ||
                bsp.Reached(sides[0]) == bsp.Reached(sides[1]))
                continue;
            const int a = model.brushes[c.solids[0]].line, b = model.brushes[c.solids[1]].line;
            result.narrow_edges.push_back({{std::min(a, b), std::max(a, b)}, c.point,
                                           c.wedge_degrees});
        }
    }
    // Sealed, but perhaps only by slivers: where the compiler's own tree cuts
    // them off depends on the order it splits in, so it may leak there.
    if (!result.leaked && result.entities_in_space > 0) {
        bsp.Flood({bsp.Outside()}, true);
        for (std::size_t i = 0; i < map.entities.size(); ++i) {
            Vec3 origin;
            if (!FloodOrigin(map.entities[i], origin_brushes[i], origin)) continue;
            const int leaf = FloodLeaf(bsp, map.entities[i], origin);
            if (leaf < 0 || !bsp.Reached(leaf)) continue;
            result.sealed_by_slivers = true;
            bsp.PathToSeed(leaf, &result.sliver);
            break;
        }
    }
    // With nothing to flood from, the compiler calls the map leaked.
    if (!result.leaked && result.entities_in_space == 0) {
        result.leaked = result.no_entity_in_space = true;
        result.why = result.entities_checked == 0
                         ? "no entity has an origin (other than 0 0 0)"
                         : "no entity stands in empty space";
        for (const StuckEntity& s : result.inside_brushes)
            result.why += "; the " + s.entity + " at " + Describe(s.origin) + " " + InsideText(s);
    }
    return Status::Ok();
}

Status LeakChecker::CheckPrefab(const MapGeometry& map, const PrefabModule& module,
                                const GridPos& quantum, std::vector<CellFace>& faces) {
    faces.clear();
    const long long cells =
        static_cast<long long>(module.extent.x) * module.extent.y * module.extent.z;
    if (module.extent.x <= 0 || module.extent.y <= 0 || module.extent.z <= 0 ||
        cells > MAX_PREFAB_CELLS)
        return Status::Failure("the piece's extent spans " + std::to_string(cells) +
                               " cells; the check handles 1 to " +
                               std::to_string(MAX_PREFAB_CELLS));
    BrushModel model;
    WorkPool pool(threads);
    if (Status built = model.Build(map, game_directory, pool); !built) return built;
    const Vec3 q{static_cast<double>(quantum.x), static_cast<double>(quantum.y),
                 static_cast<double>(quantum.z)};
    const Vec3 box{module.extent.x * q.x, module.extent.y * q.y, module.extent.z * q.z};
    auto has_cell = [&](const GridPos& p) {
        return std::any_of(module.cells.begin(), module.cells.end(),
                           [&](const Cell& c) { return c.pos == p; });
    };

    // Everything outside the piece's cells is solid: the cells of its extent
    // it does not hold and a shell around the extent.
    std::vector<BrushSolid> walls;
    for (int z = 0; z < module.extent.z; ++z)
        for (int y = 0; y < module.extent.y; ++y)
            for (int x = 0; x < module.extent.x; ++x)
                if (!has_cell({x, y, z}))
                    walls.push_back(BoxSolid({x * q.x, y * q.y, z * q.z},
                                             {(x + 1) * q.x, (y + 1) * q.y, (z + 1) * q.z}));
    const double t = 64;
    walls.push_back(BoxSolid({-t, -t, -t}, {0, box.y + t, box.z + t}));
    walls.push_back(BoxSolid({box.x, -t, -t}, {box.x + t, box.y + t, box.z + t}));
    walls.push_back(BoxSolid({0, -t, -t}, {box.x, 0, box.z + t}));
    walls.push_back(BoxSolid({0, box.y, -t}, {box.x, box.y + t, box.z + t}));
    walls.push_back(BoxSolid({0, 0, -t}, {box.x, box.y, 0}));
    walls.push_back(BoxSolid({0, 0, box.z}, {box.x, box.y, box.z + t}));

    std::vector<const BrushSolid*> solids;
    for (const ModelBrush& b : model.brushes)
        solids.push_back(b.SealsAgainstVoid() ? &b.solid : nullptr);
    for (const BrushSolid& w : walls) solids.push_back(&w);
    BrushBsp bsp;
    bsp.Build(solids);

    const std::vector<const ModelBrush*> origin_brushes = OriginBrushes(map, model);
    std::vector<int> seeds;
    for (std::size_t i = 0; i < map.entities.size(); ++i) {
        Vec3 origin;
        if (!FloodOrigin(map.entities[i], origin_brushes[i], origin)) continue;
        const int leaf = FloodLeaf(bsp, map.entities[i], origin);
        if (leaf >= 0) seeds.push_back(leaf);
    }
    bsp.Flood(seeds);
    const std::vector<BrushBsp::PortalView> reached = bsp.ReachedPortals();

    struct Side {
        const char* name;
        int axis, sign;
        std::uint16_t opening;
    };
    const Side sides[] = {{"+x", 0, 1, OPEN_POS_X}, {"-x", 0, -1, OPEN_NEG_X},
                          {"+y", 1, 1, OPEN_POS_Y}, {"-y", 1, -1, OPEN_NEG_Y},
                          {"+z", 2, 1, 0},          {"-z", 2, -1, 0}};
    for (const Cell& c : module.cells) {
        const Vec3 l{c.pos.x * q.x, c.pos.y * q.y, c.pos.z * q.z};
        const Vec3 h = l + q;
        for (const Side& side : sides) {
            GridPos n = c.pos;
            (side.axis == 0 ? n.x : side.axis == 1 ? n.y : n.z) += side.sign;
            if (has_cell(n)) continue;
            CellFace face{c.pos, side.name, (c.openings & side.opening) != 0, false};
            const double plane = Component(side.sign > 0 ? h : l, side.axis);
            // A portal of the fill on this face's rectangle with an opening
            // wider than a sliver.
            for (const BrushBsp::PortalView& p : reached) {
                if (face.reached) break;
                const double along = Component(p.normal, side.axis);
                if (std::fabs(std::fabs(along) - 1) > 1e-9 ||
                    std::fabs(p.distance * along - plane) > 0.01)
                    continue;
                Winding w = *p.winding;
                for (int a = 0; a < 3 && !w.Empty(); ++a) {
                    if (a == side.axis) continue;
                    const Vec3 m{a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
                    Winding f, b;
                    w.Split(m, Component(h, a), 0, f, b);
                    b.Split(m, Component(l, a), 0, w, f);
                }
                face.reached = !w.Empty() && !w.IsTiny();
            }
            faces.push_back(face);
        }
    }
    return Status::Ok();
}

std::vector<Status> LeakChecker::ReportWarnings(const std::string& map_path,
                                                const LeakResult& result) {
    std::vector<Status> lines;
    // A warning about the map (at a line of it, when one is given).
    const auto warn = [&](const std::string& text, int line = 0) {
        lines.push_back(Status::Failure(text, map_path).AtLine(line));
    };
    if (result.valve220_without_key)
        warn("faces are spelt Valve 220 but worldspawn has no \"mapversion\" \"220\": the "
             "compiler will refuse the map without that key");
    if (result.no_world_brushes)
        warn("the world has no brushes, so there is nothing to seal: the compiler builds it "
             "without a leak test");
    for (std::size_t i = 0; i < result.column_slivers.size() && i < 3; ++i) {
        const LeakResult::ColumnSliver& c = result.column_slivers[i];
        warn(std::string("the brush reaches across ") + c.axis + " = " + MapGeometry::FormatNumber(c.line) +
                 " by only " + MapGeometry::FormatNumber(std::round(c.thickness * 1000) / 1000) +
                 " units; the compiler may lose that piece and leak there",
             c.brush_line);
    }
    if (result.column_slivers.size() > 3)
        warn(std::to_string(result.column_slivers.size() - 3) +
             " more brushes reach across a column line by under 0.2 units");
    for (std::size_t i = 0; i < result.narrow_edges.size() && i < 3; ++i) {
        const LeakResult::NarrowEdge& e = result.narrow_edges[i];
        warn("the brushes on lines " + std::to_string(e.brush_lines[0]) + " and " +
                 std::to_string(e.brush_lines[1]) +
                 " seal the map only where they meet along an edge near " +
                 Describe(RoundedPoint(e.point)) + ", at a wedge of " +
                 MapGeometry::FormatNumber(std::round(e.degrees * 10) / 10) +
                 " degrees; the compiler's rounding may open it: let them overlap",
             e.brush_lines[0]);
    }
    if (result.narrow_edges.size() > 3)
        warn(std::to_string(result.narrow_edges.size() - 3) +
             " more seals made only by brushes meeting along a narrow edge");
    if (result.sealed_by_slivers)
        warn("sealed only by cracks under 0.2 units wide, one near " + Describe(result.sliver) +
             "; the compiler may find a leak there: close them");
    for (const StuckEntity& s : result.inside_brushes)
        warn("the " + s.entity + " at " + Describe(s.origin) + " " + InsideText(s), s.entity_line);
    return lines;
}
