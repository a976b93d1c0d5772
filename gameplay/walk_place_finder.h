#pragma once
// Standing places from the walk check: the piece's brushes as the walk
// check sees them, walked from its doorways with the game's movement rules
// (steps, slopes, falls); every standing place reached, inside the piece,
// away from the doorways and apart from the others, is a place. A piece the
// walk check cannot build falls back to the floor sampling of
// FloorPlaceFinder, which also answers the hull test.
#include <vector>

#include "checks/walk_checker.h"
#include "foundation/status.h"
#include "gameplay/floor_place_finder.h"

class WalkPlaceFinder : public StandingPlaceFinder {
   public:
    void Prepare(const MapGeometry& prefab, const PrefabModule& module, const GridPos& quantum) override;
    // The places of the region with the most of them.
    std::vector<Vec3> Places() override;
    bool HullFits(const Vec3& origin) const override;
    // Doorways join in a region when the player walks from each to the
    // other; a region's places are those reached through each of its doorways.
    std::vector<std::vector<Vec3>> Regions(std::size_t doorways,
                                           std::vector<int>& region_of_doorway) override;

    // Whether the walk check took the piece: a failure names the brush it
    // cannot build, by line; the places then come from the floors alone.
    const Status& Built() const { return built_; }

   private:
    // The standing places of candidates kept: inside the piece, away from
    // its doorways, PLACE_SPACING apart.
    std::vector<Vec3> Keep(std::vector<Vec3> candidates) const;

    struct Face {
        Vec3 low, high;  // the cell's box
        std::uint16_t opening = 0;
    };

    FloorPlaceFinder floor_;
    WalkChecker walk_;
    Status built_ = Status::Failure("not prepared");
    std::vector<Face> doorways_;
};
