#pragma once
// Where a player can stand in one piece. The gameplay stage asks only this
// interface, so that the floor sampling of FloorPlaceFinder can give way to
// a walk check of the whole piece without the planner noticing.
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "foundation/quake2_facts.h"
#include "mapfile/map_geometry.h"

class StandingPlaceFinder {
   public:
    // The player's standing hull around its origin.
    static constexpr double HULL_HALF_WIDTH = q2::PLAYER_HALF_WIDTH;
    static constexpr double HULL_BELOW = q2::PLAYER_BELOW;
    static constexpr double HULL_ABOVE = q2::PLAYER_ABOVE;
    // Places keep at least this far apart, and this far from a doorway's face.
    static constexpr double PLACE_SPACING = 64.0;
    static constexpr double DOORWAY_CLEARANCE = 64.0;

    virtual ~StandingPlaceFinder() = default;

    // Reads the piece's brushes; prefab is in the piece's own coordinates,
    // its cells quantum units wide.
    virtual void Prepare(const MapGeometry& prefab, const PrefabModule& module,
                         const GridPos& quantum) = 0;
    // Origins of a standing player on the piece's floors that are reachable
    // on foot from its doorways, away from the doorways, PLACE_SPACING apart.
    virtual std::vector<Vec3> Places() = 0;
    // Whether a standing player's hull at origin lies inside the piece, clear
    // of every brush that blocks a player (touching one counts as blocked),
    // with ground under every corner of its feet, as the game demands of a
    // monster.
    virtual bool HullFits(const Vec3& origin) const = 0;
    // The piece split into the regions a player walks between through its
    // doorways, each with its places: region_of_doorway[d] is the region of
    // doorway d (LayoutGraph::Doorways order), -1 when no one walks through
    // it. This one knows no walk: one region with every doorway and Places().
    virtual std::vector<std::vector<Vec3>> Regions(std::size_t doorways,
                                                   std::vector<int>& region_of_doorway) {
        region_of_doorway.assign(doorways, 0);
        return {Places()};
    }
};
