#pragma once
// Prefab modules built in a test from their cells, and readable grid positions
// in failure messages.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/prefab_module.h"

inline void PrintTo(const GridPos& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

namespace test_support {

// A module from its cells, each given as (openings, offset); the extent spans them.
inline PrefabModule Module(std::int32_t id,
                           const std::vector<std::pair<std::uint16_t, GridPos>>& cells) {
    PrefabModule m;
    m.id = id;
    m.map_name = "m" + std::to_string(id) + ".map";
    m.extent = {1, 1, 1};
    for (const auto& [openings, offset] : cells) {
        m.cells.push_back(Cell{openings, offset, 0, 0});
        m.extent.x = std::max(m.extent.x, offset.x + 1);
        m.extent.y = std::max(m.extent.y, offset.y + 1);
        m.extent.z = std::max(m.extent.z, offset.z + 1);
    }
    return m;
}

inline PrefabModule OneCell(std::int32_t id, std::uint16_t openings) {
    return Module(id, {{openings, {0, 0, 0}}});
}

}  // namespace test_support
