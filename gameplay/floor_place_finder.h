#pragma once
// Standing places from a piece's brushes alone: the top faces of its world
// brushes sampled every 16 units, kept where the player's hull fits above
// them, joined where a player can walk from one to the next (a step of at
// most 18 units), and kept when a doorway can be reached from them.
#include <string>
#include <vector>

#include "checks/brush_solid.h"
#include "gameplay/standing_place_finder.h"
#include "platform/status.h"

class FloorPlaceFinder : public StandingPlaceFinder {
   public:
    static constexpr double SAMPLE_STEP = 16.0;
    static constexpr double STEP_HEIGHT = q2::STEP_HEIGHT;
    // The corners of the feet tested for ground lie this far inside the box.
    static constexpr double CORNER_INSET = 1.0;
    // Samples this close to a doorway's face (their hull within half a step
    // of it, where a wall would stand) can be reached through it.
    static constexpr double DOORWAY_REACH = 32.0;

    void Prepare(const MapGeometry& prefab, const PrefabModule& module, const GridPos& quantum) override;
    std::vector<Vec3> Places() override;
    bool HullFits(const Vec3& origin) const override;

    // Whether the box lies inside the piece and neither overlaps nor touches
    // a blocking brush (the game counts contact as being inside).
    bool BoxClear(const Vec3& low, const Vec3& high) const;
    // Whether the game's monster code lets a box stand at this origin: ground
    // under the middle of its feet, and under each corner ground no more
    // than a step below the middle's (no corner over a drop).
    bool GroundUnder(const Vec3& origin) const;
    // The openings of a module's cell that lead out of the module (not to
    // another of its own cells).
    static std::uint16_t OutwardOpenings(const PrefabModule& module, const Cell& cell);

    // Brushes whose planes enclose nothing: why, at each brush's line.
    const std::vector<Status>& Problems() const { return problems_; }

   private:
    struct CellBox {
        Vec3 low, high;
        std::uint16_t openings = 0;
    };

    std::vector<BrushSolid> blocking_;
    std::vector<std::size_t> floors_;  // indices into blocking_
    std::vector<CellBox> cells_;
    Vec3 piece_low_, piece_high_;
    std::vector<Status> problems_;
};
