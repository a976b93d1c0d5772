#pragma once
// One prefab module as read from its descriptor, or a turned copy of one
// that the foundry made.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/cell.h"
#include "foundation/grid_pos.h"
#include "foundation/orientation.h"

class PrefabModule {
public:
    std::int32_t id = 0;
    std::string map_name;
    GridPos extent;
    std::vector<Cell> cells;
    // What the descriptor declares besides the drawn piece: turns 1 (none),
    // 2 or 4, and MIRROR_* bits. Kept in the descriptor's orientation block.
    std::int32_t turns = 1;
    std::uint8_t mirrors = 0;
    // How this module lies against its drawing, and the identifier of the
    // drawn module; a module read from a descriptor lies as drawn.
    Orientation orientation;
    std::int32_t drawn_id = 0;

    virtual ~PrefabModule() = default;
    void Reset();
    // The identifier of the module as drawn.
    std::int32_t DrawnId() const { return orientation.IsIdentity() ? id : drawn_id; }
    // The extent of the module as drawn.
    GridPos DrawnExtent() const {
        return orientation.SwapsAxes() ? GridPos{extent.y, extent.x, extent.z} : extent;
    }
    // "module 17", or for a turned copy "module 17 turned 90" and the like.
    std::string Name() const;
    // Whether the descriptor declares any turn or mirror.
    bool DeclaresOrientations() const { return turns != 1 || mirrors != 0; }
    // The copy of this drawn module turned by o: its cells and doorways
    // turned within its extent (whose x and y change places with a quarter
    // turn), under the identifier of that orientation.
    PrefabModule Turned(const Orientation& o) const;
    // The identifier of the copy of drawn module id turned by o.
    static std::int32_t TurnedId(std::int32_t id, const Orientation& o) {
        return id + o.Code() * Orientation::ID_STRIDE;
    }
};
