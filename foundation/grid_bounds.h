#pragma once
// The extent of a grid: its size, low (always 0, 0, 0) and high (size - 1).
#include <algorithm>
#include <cstddef>

#include "foundation/grid_pos.h"

struct GridBounds {
    GridPos size;
    GridPos low;
    GridPos high;

    static GridBounds FromSize(const GridPos& s) { return {s, {0, 0, 0}, {s.x - 1, s.y - 1, s.z - 1}}; }
    bool Contains(const GridPos& p) const {
        return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z &&
               p.z <= high.z;
    }
};

// The number of cells of a grid of this size; an axis of size 0 or below holds none.
inline std::size_t CellCount(const GridPos& size) {
    const auto axis = [](std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); };
    return axis(size.x) * axis(size.y) * axis(size.z);
}
