#pragma once
// The extent of a grid: its size, low (always 0, 0, 0) and high (size - 1).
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
