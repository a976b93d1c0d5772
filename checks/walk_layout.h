#pragma once
// The placed modules of a layout, as the walk of its assembled map sees
// them: which cells of each placed module hold standing places and which of
// those the player reaches from the start. A cell's places are the standing
// places whose origin lies over the inside of the cell (not on its faces)
// with the feet in the cell's height.
//
// The layout also gives the walk its probes: the floor in the middle of every
// placed cell and at its four quarter points, so that a module no entity
// stands in is still surveyed.
#include <cstdint>
#include <string>
#include <vector>

#include "checks/walk_checker.h"
#include "foundation/foundry.h"
#include "foundation/grid_pos.h"
#include "growth/template.h"

struct WalkCell {
    GridPos pos;              // in the layout's grid
    std::size_t places = 0;   // standing places found in the cell
    std::size_t reached = 0;  // of these, the ones the player reaches
};

struct WalkModule {
    std::int32_t id = 0;
    std::string name;  // "module 17", or "module 17 turned 90" for a turned copy
    std::string map_name;
    GridPos origin;               // the module's origin cell
    std::vector<WalkCell> cells;  // in the module's own order

    // Whether some cell holds places the player never reaches.
    bool Unreached() const;
};

class WalkLayout {
   public:
    std::vector<WalkModule> modules;

    virtual ~WalkLayout() = default;

    // Every placed module of the layout, from its origin cells; cell sizes in
    // map units are quantum. Modules the foundry lacks are left out. The
    // cells lie where the client places the level (centred on the origin
    // when the grid would otherwise leave the game's world).
    void Collect(const Template& layout, const Foundry& foundry, const GridPos& quantum);
    // Standing places to probe in every placed cell of the walk's map.
    std::vector<Vec3> Probes(const WalkChecker& walk) const;
    // Counts the places of a finished CheckLevel in the cells.
    void Tally(const WalkChecker& walk);

    std::size_t UnreachedModules() const;
    // Cells with standing places, and of those the ones the player reaches.
    std::size_t WalkableCells() const;
    std::size_t ReachedCells() const;
    // One line per module with unreached cells: "module 301 (tower.map) at
    // cell (3, 4, 0): cells (3, 4, 1) not reached".
    std::vector<std::string> Report() const;

   private:
    // The map coordinates of a cell's low corner on one axis.
    double CellLow(std::int32_t cell, int axis) const;

    GridPos quantum_{256, 256, 256};
    double offset_[3] = {0, 0, 0};  // map units the level is moved by
};
