#pragma once
// The frontier: marks on the empty cells into which an opening of a placed
// cell leads, and the random draws over the grid.
#include <cstdint>
#include <vector>

#include "foundation/grid_bounds.h"

class FrontierGrid {
public:
    GridBounds bounds;
    float scale[3] = {0, 0, 0};

    virtual ~FrontierGrid() = default;

    void Init(const GridPos& size);
    void Mark(const GridPos& pos);
    void Unmark(const GridPos& pos);
    bool IsMarked(const GridPos& pos) const;
    bool AnyMarked() const { return marked_count_ > 0; }
    std::size_t MarkedCount() const { return marked_count_; }
    // A position drawn inside the bounds.
    GridPos RandomPosition() const;
    // A drawn position whose cell is marked; only while AnyMarked().
    GridPos RandomMarkedPosition() const;

private:
    std::size_t Index(const GridPos& p) const {
        return (static_cast<std::size_t>(p.x) * bounds.size.y + p.y) * bounds.size.z + p.z;
    }
    std::int32_t DrawAxis(int axis, std::int32_t low, std::int32_t high) const;

    std::vector<std::int32_t> marks_;
    std::size_t marked_count_ = 0;
};
