#pragma once
// One grid cell: in a module's cell list, in the template grid, and in the
// template file's records.
#include <cstdint>

#include "foundation/grid_pos.h"

enum : std::uint16_t {
    OPEN_POS_Y = 1,
    OPEN_NEG_Y = 2,
    OPEN_POS_X = 4,
    OPEN_NEG_X = 8,
    OPEN_ALL = 15,
};

struct Cell {
    std::uint16_t openings = 0;
    GridPos pos;
    std::int32_t module_id = 0;
    std::int32_t filled = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The opening on the far side of a face: +y <-> -y, +x <-> -x.
constexpr std::uint16_t OppositeOpening(std::uint16_t opening) {
    switch (opening) {
        case OPEN_POS_Y: return OPEN_NEG_Y;
        case OPEN_NEG_Y: return OPEN_POS_Y;
        case OPEN_POS_X: return OPEN_NEG_X;
        default: return OPEN_POS_X;
    }
}

// The neighbour of pos that an opening leads to. Past the end of the int32
// range it wraps (as GridPos sums do), far outside every grid.
constexpr GridPos Neighbour(const GridPos& pos, std::uint16_t opening) {
    const auto step = [](std::int32_t v, std::int32_t by) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) + static_cast<std::uint32_t>(by));
    };
    switch (opening) {
        case OPEN_POS_Y: return {pos.x, step(pos.y, 1), pos.z};
        case OPEN_NEG_Y: return {pos.x, step(pos.y, -1), pos.z};
        case OPEN_POS_X: return {step(pos.x, 1), pos.y, pos.z};
        default: return {step(pos.x, -1), pos.y, pos.z};
    }
}

// The four openings in the order placement visits them.
constexpr std::uint16_t OPENING_ORDER[4] = {OPEN_POS_Y, OPEN_NEG_Y, OPEN_POS_X, OPEN_NEG_X};
