#pragma once
// The places one piece offers: the points its author marked with
// info_velloran_spot entities (key "kind": monster, item, spawn or any),
// each checked for a player's hull, or, in a piece without such marks, the
// standing places a StandingPlaceFinder finds on its floors, region by
// region. Also the player start the piece brings along.
#include <string>
#include <vector>

#include "gameplay/place.h"
#include "gameplay/standing_place_finder.h"
#include "platform/status.h"

class PiecePlaces {
   public:
    static constexpr const char* SPOT_CLASS = "info_velloran_spot";

    // The regions a player walks between in the piece, each with its places
    // (PlaceFinder::Regions), and the region of each doorway. The piece's own
    // player start goes with a piece of one region only.
    struct Result {
        std::vector<NodePlaces> regions;
        std::vector<int> region_of_doorway;
    };

    virtual ~PiecePlaces() = default;

    // problems gets one for each mark that cannot be used, at its line of
    // the map (the caller names the map). A piece with marks is one region.
    static Result Collect(const MapGeometry& prefab, const PrefabModule& module,
                          const GridPos& quantum, StandingPlaceFinder& finder,
                          std::vector<Status>& problems);
};
