#pragma once
// The grid on which a layout is built: cells of placed modules, the frontier
// of unanswered openings, the fit test and placement.
#include <cstdint>
#include <vector>

#include "foundation/cell.h"
#include "growth/frontier_grid.h"
#include "foundation/grid_bounds.h"
#include "foundation/prefab_module.h"

class Template {
public:
    FrontierGrid frontier;
    GridBounds bounds;

    virtual ~Template() = default;

    void Init(const GridPos& size);
    bool Contains(const GridPos& pos) const { return bounds.Contains(pos); }
    const Cell& CellAt(const GridPos& pos) const { return cells_[Index(pos)]; }
    void BuildCandidate(const GridPos& origin, const PrefabModule& module);
    bool Fits(const GridPos& origin, const PrefabModule& module);
    // Places module with its origin cell at origin; cells and neighbours
    // outside the grid are skipped.
    void Place(const GridPos& origin, const PrefabModule& module);
    std::int32_t FilledCount() const { return filled_count_; }

private:
    std::size_t Index(const GridPos& p) const {
        return (static_cast<std::size_t>(p.x) * bounds.size.y + p.y) * bounds.size.z + p.z;
    }
    bool IsFilled(const GridPos& p) const { return (state_[Index(p)] & FILLED) != 0; }
    std::uint16_t OpeningsAt(const GridPos& p) const { return state_[Index(p)] & OPEN_ALL; }

    std::vector<Cell> cells_;
    // What the fit test reads of each cell, a byte a cell (a small array a
    // large grid's many tests find in the cache): its openings, and FILLED.
    static constexpr std::uint8_t FILLED = 0x10;
    std::vector<std::uint8_t> state_;
    std::vector<Cell> candidate_;
    std::int32_t filled_count_ = 0;
};
