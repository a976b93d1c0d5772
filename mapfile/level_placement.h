#pragma once
// Where an assembled level lies in the game's world. The grid's cell
// (0, 0, 0) starts at the origin unless the grid would then reach outside
// the world's -4096..4096 on an axis; on such an axis the level is centred
// on the origin instead, moved by whole cells, so that up to 32 cells of 256
// units fit.
#include <cstdint>

#include "foundation/grid_pos.h"
#include "foundation/quake2_facts.h"

class LevelPlacement {
   public:
    // The game's world runs from -WORLD_LIMIT to WORLD_LIMIT on every axis.
    static constexpr std::int64_t WORLD_LIMIT = q2::WORLD_LIMIT;

    // Map units that every coordinate of a level on a grid of grid_size
    // cells of quantum_units is moved by, axis by axis: 0 where the grid's
    // span from 0 fits, else minus half the grid's cells (rounded down) times
    // the cell size. Pure: the same grid always gives the same offset.
    struct Offset {
        std::int64_t x = 0, y = 0, z = 0;
        friend bool operator==(const Offset&, const Offset&) = default;
    };
    static Offset For(const GridPos& grid_size, const GridPos& quantum_units);

    // Whether a grid fits in the world once placed (its span from the offset
    // stays within the limits on every axis).
    static bool Fits(const GridPos& grid_size, const GridPos& quantum_units);

    virtual ~LevelPlacement() = default;
};
