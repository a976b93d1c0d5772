#pragma once
// The whole gameplay stage for one layout: takes every placed piece's regions
// and places (GameplayPieces, each piece's map read once), joins the regions
// into the graph a player walks, and plans the level (GameplayPlanner) from
// the start module's region with the most places. Used by the client before
// its entity pass, and by the server's preview, which wants only the exit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/status.h"
#include "growth/template.h"
#include "gameplay/gameplay_pieces.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/layout_graph.h"
#include "gameplay/level_plan.h"
#include "gameplay/piece_places.h"
#include "gameplay/place.h"
#include "gameplay/population_table.h"

class LevelGameplay {
   public:
    LayoutGraph graph;               // the regions a player walks between
    std::vector<NodePlaces> places;  // per region
    LevelPlan plan;
    // What could not be used, one line each (a piece's marks, unreadable pieces).
    std::vector<std::string> warnings;

    // Plan only as far as the exit (GameplayPlanner::exit_only): plan then
    // holds the player start and the exit, places stays empty, and
    // ExitCell() is the one the whole plan gives, by the same draws.
    bool exit_only = false;
    // Where the level stands in its pack (GameplayPlanner::pack).
    PackPosition pack;

    virtual ~LevelGameplay() = default;

    // Plans the level from the pieces of foundry, reading those the layout
    // places that pieces has not read yet. Fails when start is no placed
    // module's origin cell or a placed piece holds a brush that cannot be
    // built (named by file and line).
    Status Plan(const Template& layout, const Foundry& foundry, GameplayPieces& pieces,
                const GridPos& start, std::uint32_t seed, const GameplaySettings& settings,
                const PopulationTable& table, const std::string& level_name);
    // The same, reading the pieces' maps from source_directory (ending in a
    // separator) for this plan alone.
    Status Plan(const Template& layout, const Foundry& foundry, const std::string& source_directory,
                const GridPos& quantum, const GridPos& start, std::uint32_t seed,
                const GameplaySettings& settings, const PopulationTable& table,
                const std::string& level_name);

    // The origin cell of the module that holds the exit.
    std::optional<GridPos> ExitCell() const;
    // The plan's entities as map text (GameplayEntityWriter), placed in the
    // game's world as the assembled level is (LevelPlacement), its brush
    // faces spelt Valve 220 when valve220 is set.
    std::string EntityText(const GridPos& quantum, std::size_t* entities = nullptr,
                           std::size_t* brushes = nullptr, bool valve220 = false) const;

   private:
    GridPos grid_size_;
    std::optional<GridPos> exit_cell_;
};
