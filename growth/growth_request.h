#pragma once
// What one growth is asked for: the grid's size in cells, the share of its
// cells a layout must fill, and the seed of its draws.
#include <cstdint>

#include "foundation/grid_pos.h"

struct GrowthRequest {
    GridPos size;
    double fill = 0.0;
    std::uint32_t seed = 0;
};
