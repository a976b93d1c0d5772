/*
 * Places a layout's modules on the map grid and counts which of their cells a finished walk got
 * into. Collect comes first, as it sets the cell size, the shift of the level and the list of
 * modules that the other methods use. Probes then turns the cells into standing points for the
 * walk, and Tally sorts the walk's places back into the same cells. The counts and the report only
 * read what Tally stored, so before it they find nothing walkable and nothing unreached.
 */
#include "checks/walk_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "mapfile/level_placement.h"

namespace {

// Places this close to a cell's side belong to no cell: a doorway place
// stands on the face between two cells.
constexpr double FACE_MARGIN = 1;

std::string CellText(const GridPos& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

}  // namespace

// A cell without standing places, such as one filled with solid, never counts as unreached; one
// reached place is enough to clear a cell.
bool WalkModule::Unreached() const {
    return std::any_of(cells.begin(), cells.end(),
                       [](const WalkCell& c) { return c.places > 0 && c.reached == 0; });
}

// Starts afresh on each call. The cell size and shift are stored even when the bounds are empty,
// in which case no module is listed.
void WalkLayout::Collect(const Template& layout, const Foundry& foundry, const GridPos& quantum) {
    modules.clear();
    quantum_ = quantum;
    const GridBounds& b = layout.bounds;
    const LevelPlacement::Offset offset = LevelPlacement::For(b.size, quantum);
    offset_[0] = static_cast<double>(offset.x);
    offset_[1] = static_cast<double>(offset.y);
    offset_[2] = static_cast<double>(offset.z);
    if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) return;
    for (std::int32_t z = b.low.z; z <= b.high.z; ++z)
        for (std::int32_t y = b.low.y; y <= b.high.y; ++y)
            for (std::int32_t x = b.low.x; x <= b.high.x; ++x) {
                const Cell& cell = layout.CellAt({x, y, z});
                if (cell.module_id == 0) continue;
                const PrefabModule* module = foundry.FindById(cell.module_id);
                if (!module) continue;
                WalkModule placed;
                placed.id = module->id;
                placed.name = module->Name();
                placed.map_name = module->map_name;
                placed.origin = {x, y, z};
                // A module's cells are stored relative to its origin, so the sum gives their
                // position in the layout's grid, the form Probes and Tally need.
                for (const Cell& c : module->cells) placed.cells.push_back({placed.origin + c.pos});
                modules.push_back(std::move(placed));
            }
}

std::vector<Vec3> WalkLayout::Probes(const WalkChecker& walk) const {
    std::vector<Vec3> probes;
    const double q[3] = {static_cast<double>(quantum_.x), static_cast<double>(quantum_.y),
                         static_cast<double>(quantum_.z)};
    for (const WalkModule& m : modules)
        for (const WalkCell& c : m.cells) {
            const double x0 = CellLow(c.pos.x, 0), y0 = CellLow(c.pos.y, 1),
                         z0 = CellLow(c.pos.z, 2);
            // Shares of the cell's width and depth: with a cell 256 wide whose low side is at 512,
            // 0.25 gives x = 576 and 0.5 gives x = 640, before rounding to the walk's grid.
            for (const auto& [fx, fy] :
                 {std::pair{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
                // On the walk's grid, so that the probe is a place of the walk.
                const double x =
                    std::round((x0 + fx * q[0]) / WalkChecker::SPACING) * WalkChecker::SPACING;
                const double y =
                    std::round((y0 + fy * q[1]) / WalkChecker::SPACING) * WalkChecker::SPACING;
                Vec3 standing;
                // The height range ends one unit below the next cell, so the floor of the cell
                // above is not taken for this one. A spot where no stand is found adds no probe.
                if (walk.LowestStand(x, y, z0, z0 + q[2] - 1, standing)) probes.push_back(standing);
            }
        }
    return probes;
}

// The counts are cleared first, so a second call replaces the earlier result. The map points into
// the modules' own cell lists, which must not grow or move while it is in use.
void WalkLayout::Tally(const WalkChecker& walk) {
    using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
    std::map<Key, WalkCell*> cells;
    for (WalkModule& m : modules)
        for (WalkCell& c : m.cells) {
            c.places = c.reached = 0;
            cells[{c.pos.x, c.pos.y, c.pos.z}] = &c;
        }
    const std::vector<char>& surveyed = walk.Surveyed();
    const std::vector<char>& reached = walk.Reached();
    const double q[3] = {static_cast<double>(quantum_.x), static_cast<double>(quantum_.y),
                         static_cast<double>(quantum_.z)};
    for (std::size_t p = 0; p < surveyed.size(); ++p) {
        if (!surveyed[p]) continue;
        const Vec3& at = walk.PlacePosition(p);
        // Undoes the shift of the level and lowers the origin to the feet, so that dividing by the
        // cell size gives grid positions.
        const double v[3] = {at.x - offset_[0], at.y - offset_[1],
                             at.z - WalkHull::BOX_BELOW - offset_[2]};
        std::int32_t index[3];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            // Floor, not truncation, keeps negative coordinates in the right cell: -10 with cells
            // of 256 gives cell -1 and an offset of 246 within it.
            const double cell = std::floor(v[a] / q[a]);
            const double offset = v[a] - cell * q[a];
            // Height has no margin, since feet resting on a cell's floor lie exactly on its lower
            // face and must count.
            if (a < 2 && (offset < FACE_MARGIN || offset > q[a] - FACE_MARGIN)) inside = false;
            // Clamped before the cast, because converting a double outside the range of int32 is
            // undefined.
            index[a] = static_cast<std::int32_t>(std::clamp(cell, -2e9, 2e9));
        }
        if (!inside) continue;
        const auto found = cells.find({index[0], index[1], index[2]});
        if (found == cells.end()) continue;
        ++found->second->places;
        if (p < reached.size() && reached[p]) ++found->second->reached;
    }
}

double WalkLayout::CellLow(std::int32_t cell, int axis) const {
    const std::int32_t q[3] = {quantum_.x, quantum_.y, quantum_.z};
    return static_cast<double>(cell) * q[axis] + offset_[axis];
}

std::size_t WalkLayout::UnreachedModules() const {
    return static_cast<std::size_t>(std::count_if(
        modules.begin(), modules.end(), [](const WalkModule& m) { return m.Unreached(); }));
}

std::size_t WalkLayout::WalkableCells() const {
    std::size_t n = 0;
    for (const WalkModule& m : modules)
        for (const WalkCell& c : m.cells) n += c.places > 0;
    return n;
}

std::size_t WalkLayout::ReachedCells() const {
    std::size_t n = 0;
    for (const WalkModule& m : modules)
        for (const WalkCell& c : m.cells) n += c.reached > 0;
    return n;
}

std::vector<std::string> WalkLayout::Report() const {
    std::vector<std::string> lines;
    for (const WalkModule& m : modules) {
        if (!m.Unreached()) continue;
        std::string cells;
        std::size_t count = 0;
        for (const WalkCell& c : m.cells)
            if (c.places > 0 && c.reached == 0) {
                // The count is raised after the test, so only the first cell goes without a comma;
                // the final count also picks "cell" or "cells".
                cells += (count++ ? ", " : "") + CellText(c.pos);
            }
        lines.push_back(m.name + " (" + m.map_name + ") at cell " +
                        CellText(m.origin) + ": " + (count == 1 ? "cell " : "cells ") + cells +
                        " not reached");
    }
    return lines;
}
