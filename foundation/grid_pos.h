#pragma once
// A cell's indices in a grid, an offset within a module, or a grid size.
#include <cstdint>

struct GridPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend bool operator==(const GridPos&, const GridPos&) = default;
    // Wraps around instead of overflowing: a descriptor may hold any offset,
    // and a sum that wraps lies far outside every grid, where callers test it.
    GridPos operator+(const GridPos& o) const { return {Add(x, o.x), Add(y, o.y), Add(z, o.z)}; }

private:
    static std::int32_t Add(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    }
};
