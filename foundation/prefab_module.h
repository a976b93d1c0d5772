#pragma once
// One prefab module as read from its descriptor.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cell.h"
#include "foundation/grid_pos.h"

class PrefabModule {
public:
    std::int32_t id = 0;
    std::string map_name;
    GridPos extent;
    std::vector<Cell> cells;

    virtual ~PrefabModule() = default;
    void Reset();
};
