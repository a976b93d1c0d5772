#pragma once
// A cell's indices in a grid, an offset within a module, or a grid size.
#include <cstdint>

struct GridPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend bool operator==(const GridPos&, const GridPos&) = default;
    GridPos operator+(const GridPos& o) const { return {x + o.x, y + o.y, z + o.z}; }
};
