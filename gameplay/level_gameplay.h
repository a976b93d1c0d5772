#pragma once
// The whole gameplay stage for one layout: reads every placed piece's prefab
// map once, finds its regions and places with the walk check, joins the
// regions into the graph a player walks, and plans the level from the start
// module's region with the most places. Used by the client before its
// entity pass, and by anyone who wants to know where the exit will be.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundry.h"
#include "growth/template.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/layout_graph.h"
#include "gameplay/level_plan.h"
#include "gameplay/piece_places.h"
#include "gameplay/place.h"
#include "gameplay/population_table.h"
#include "mapfile/piece_maps.h"

class LevelGameplay {
   public:
    LayoutGraph graph;               // the regions a player walks between
    std::vector<NodePlaces> places;  // per region
    LevelPlan plan;
    // What could not be used, one line each (a piece's marks, unreadable pieces).
    std::vector<std::string> warnings;

    // Plan only as far as the exit, as GameplayPlanner::exit_only does, but
    // without building graph and places: they stay empty, and plan holds the
    // start and exit regions (start_node, exit_node) and its notes only.
    // ExitCell() is the one the whole plan gives.
    bool exit_only = false;
    // Where the level stands in its pack (GameplayPlanner::pack).
    PackPosition pack;
    // Where the pieces' maps come from, read there once for the whole run
    // (the server's estimate of the limits reads the same); null: each is
    // read here from source_directory.
    PieceMaps* maps = nullptr;

    virtual ~LevelGameplay() = default;

    // Reads the pieces (source_directory ends in a separator) and plans the
    // level. False, with *error, when start is no placed module's origin cell or a
    // placed piece holds a brush that cannot be built (named by file and line).
    bool Plan(const Template& layout, const Foundry& foundry, const std::string& source_directory,
              const GridPos& quantum, const GridPos& start, std::uint32_t seed,
              const GameplaySettings& settings, const PopulationTable& table,
              const std::string& level_name, std::string* error = nullptr);

    // The origin cell of the module that holds the exit.
    std::optional<GridPos> ExitCell() const;
    // The plan's entities as map text (GameplayEntityWriter), placed in the
    // game's world as the assembled level is (LevelPlacement), its brush
    // faces spelt Valve 220 when valve220 is set.
    std::string EntityText(const GridPos& quantum, std::size_t* entities = nullptr,
                           std::size_t* brushes = nullptr, bool valve220 = false) const;

   private:
    // modules from LayoutGraph::BuildFlat, with its links.
    void PlanExit(const LayoutGraph& modules, const std::vector<DoorwayLink>& links,
                  const std::vector<std::size_t>& links_first,
                  const std::vector<std::optional<PiecePlaces::Result>>& pieces,
                  const std::vector<std::size_t>& slot_of, std::size_t start_module, std::uint32_t seed,
                  const GameplaySettings& settings, const std::string& level_name);

    GridPos grid_size_;
    std::optional<GridPos> exit_cell_;
};
