#include "checks/leak_checker.h"

#include <algorithm>
#include <cmath>

#include "foundation/path_parts.h"
#include "platform/files.h"
#include "checks/solid_lattice.h"

namespace {
bool IsPointEntity(const MapEntity& e) { return e.brushes.empty() && e.ClassName() != "worldspawn"; }

const double BASE_STEP = 8.0;
}  // namespace

std::string LeakChecker::Describe(const Vec3& p) {
    return "(" + MapGeometry::FormatNumber(p.x) + " " + MapGeometry::FormatNumber(p.y) + " " +
           MapGeometry::FormatNumber(p.z) + ")";
}

bool LeakChecker::Solids(const MapGeometry& map, std::vector<BrushSolid>& solids, Vec3& low,
                         Vec3& high, double& step, std::string* error) {
    const MapEntity* world = map.World();
    if (!world || world->brushes.empty()) {
        if (error) *error = "the map has no world brushes, so nothing seals it";
        return false;
    }
    double thinnest = BASE_STEP;
    low = {1e300, 1e300, 1e300};
    high = {-1e300, -1e300, -1e300};
    for (const MapBrush& brush : world->brushes) {
        BrushSolid solid;
        std::string why;
        if (!solid.Build(brush, &why)) {
            if (error) *error = "the brush on line " + std::to_string(brush.line) + ": " + why;
            return false;
        }
        thinnest = std::min({thinnest, solid.high.x - solid.low.x, solid.high.y - solid.low.y,
                             solid.high.z - solid.low.z});
        low = {std::min(low.x, solid.low.x), std::min(low.y, solid.low.y), std::min(low.z, solid.low.z)};
        high = {std::max(high.x, solid.high.x), std::max(high.y, solid.high.y),
                std::max(high.z, solid.high.z)};
        solids.push_back(std::move(solid));
    }
    // 8 units, or finer where walls are thinner, so every wall holds a sample.
    step = BASE_STEP;
    while (step > 1 && step > thinnest) step /= 2;
    return true;
}

bool LeakChecker::Check(const MapGeometry& map, LeakResult& result, std::string* error) {
    result = LeakResult();
    std::vector<BrushSolid> solids;
    Vec3 low, high;
    double step;
    if (!Solids(map, solids, low, high, step, error)) return false;
    SolidLattice lattice;
    while (!lattice.Init(low, high, step, MAX_CELLS)) step *= 2;
    result.step = step;
    for (const BrushSolid& s : solids) lattice.MarkBrush(s);

    lattice.Flood(lattice.BorderCells());

    for (const MapEntity& e : map.entities) {
        Vec3 origin;
        if (!IsPointEntity(e) || !e.Origin(origin)) continue;
        ++result.entities_checked;
        std::size_t cell;
        const bool inside_lattice = lattice.CellOf(origin, cell);
        if (inside_lattice && !lattice.Reached(cell)) continue;
        result.leaked = true;
        result.entity = e.ClassName();
        result.entity_line = e.line;
        result.origin = origin;
        result.trail.push_back(origin);
        if (inside_lattice) {
            const std::vector<std::size_t> path = lattice.PathToSeed(cell);
            for (std::size_t i = 1; i < path.size(); ++i) {
                // Keep the turning points and the end.
                const bool last = i + 1 == path.size();
                if (!last) {
                    const Vec3 a = lattice.Centre(path[i - 1]), b = lattice.Centre(path[i]),
                               c = lattice.Centre(path[i + 1]);
                    if ((b - a) == (c - b)) continue;
                }
                result.trail.push_back(lattice.Centre(path[i]));
            }
        }
        result.exit = result.trail.back();
        for (const Vec3& p : result.trail) {
            if (p.x < low.x || p.y < low.y || p.z < low.z || p.x > high.x || p.y > high.y ||
                p.z > high.z) {
                result.exit = p;
                break;
            }
        }
        return true;
    }
    return true;
}

bool LeakChecker::CheckPrefab(const MapGeometry& map, const PrefabModule& module,
                              const GridPos& quantum, std::vector<CellFace>& faces,
                              std::string* error) {
    faces.clear();
    std::vector<BrushSolid> solids;
    Vec3 low, high;
    double step;
    if (!Solids(map, solids, low, high, step, error)) return false;
    const Vec3 q{static_cast<double>(quantum.x), static_cast<double>(quantum.y),
                 static_cast<double>(quantum.z)};
    const Vec3 box{module.extent.x * q.x, module.extent.y * q.y, module.extent.z * q.z};
    SolidLattice lattice;
    if (!lattice.Init({0, 0, 0}, box, step, MAX_CELLS)) {
        if (error) *error = "the piece is too large to sample";
        return false;
    }
    for (const BrushSolid& s : solids) lattice.MarkBrush(s);
    // The fill may not leave the module's own cells.
    auto in_module = [&](const Vec3& p) {
        for (const Cell& c : module.cells) {
            const Vec3 l{c.pos.x * q.x, c.pos.y * q.y, c.pos.z * q.z};
            if (p.x > l.x && p.y > l.y && p.z > l.z && p.x < l.x + q.x && p.y < l.y + q.y &&
                p.z < l.z + q.z)
                return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < lattice.Count(); ++i)
        if (!in_module(lattice.Centre(i))) lattice.SetSolid(i);

    std::vector<std::size_t> seeds;
    for (const MapEntity& e : map.entities) {
        Vec3 origin;
        std::size_t cell;
        if (IsPointEntity(e) && e.Origin(origin) && lattice.CellOf(origin, cell))
            seeds.push_back(cell);
    }
    lattice.Flood(seeds);

    auto has_cell = [&](const GridPos& p) {
        return std::any_of(module.cells.begin(), module.cells.end(),
                           [&](const Cell& c) { return c.pos == p; });
    };
    struct Side {
        const char* name;
        int axis, sign;
        std::uint16_t opening;
    };
    const Side sides[] = {{"+x", 0, 1, OPEN_POS_X}, {"-x", 0, -1, OPEN_NEG_X},
                          {"+y", 1, 1, OPEN_POS_Y}, {"-y", 1, -1, OPEN_NEG_Y},
                          {"+z", 2, 1, 0},          {"-z", 2, -1, 0}};
    for (const Cell& c : module.cells) {
        const double l[3] = {c.pos.x * q.x, c.pos.y * q.y, c.pos.z * q.z};
        const double size[3] = {q.x, q.y, q.z};
        for (const Side& side : sides) {
            GridPos n = c.pos;
            (side.axis == 0 ? n.x : side.axis == 1 ? n.y : n.z) += side.sign;
            if (has_cell(n)) continue;
            CellFace face{c.pos, side.name, (c.openings & side.opening) != 0, false};
            // The layer of samples just inside the face, within the cell.
            const double plane = side.sign > 0 ? l[side.axis] + size[side.axis] : l[side.axis];
            for (std::size_t i = 0; i < lattice.Count() && !face.reached; ++i) {
                if (!lattice.Reached(i)) continue;
                const Vec3 p = lattice.Centre(i);
                const double v[3] = {p.x, p.y, p.z};
                if (std::abs(v[side.axis] - plane) >= step) continue;
                bool within = true;
                for (int a = 0; a < 3; ++a)
                    if (a != side.axis && (v[a] <= l[a] || v[a] >= l[a] + size[a])) within = false;
                face.reached = within;
            }
            faces.push_back(face);
        }
    }
    return true;
}

std::string LeakChecker::PointFilePath(const std::string& map_path) {
    PathParts parts;
    parts.Split(map_path);
    return parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + ".pts";
}

bool LeakChecker::WritePointFile(const std::string& path, const std::vector<Vec3>& trail,
                                 std::string* error) {
    std::string text;
    for (const Vec3& p : trail)
        text += MapGeometry::FormatNumber(p.x) + " " + MapGeometry::FormatNumber(p.y) + " " +
                MapGeometry::FormatNumber(p.z) + "\n";
    return platform::WriteFileAtomically(path, text, error);
}

std::vector<std::string> LeakChecker::ReportLeak(const std::string& map_path,
                                                 const LeakResult& result) {
    std::vector<std::string> lines{map_path + ":" + std::to_string(result.entity_line) +
                                   ": leak: the " + result.entity + " at " +
                                   Describe(result.origin) + " reaches the void at " +
                                   Describe(result.exit)};
    const std::string points = PointFilePath(map_path);
    std::string why;
    if (WritePointFile(points, result.trail, &why))
        lines.push_back("  the trail is in " + points + " (load it in your level editor)");
    else
        lines.push_back("  cannot write the trail " + points + ": " + why);
    return lines;
}
