#pragma once
// The gameplay stage: given the placed modules of a layout with the places
// each offers, the start module, the seed and the settings, decides the
// level's player start, exit, co-op and deathmatch spawns, monsters and
// items. It reads no map and writes none; the same input gives the same
// plan, draw for draw, and its draws come from streams of its own, never
// from the growth's generator.
//
// Distances are counted in doorways between modules. The exit goes to the
// farthest module, deathmatch spawns to modules as far from each other as
// they can be (greedy farthest point), co-op spawns beside the start.
// Stronger monsters and weapons come farther from the start, a weapon before
// the ammunition it fires and before the monsters that drop that ammunition.
// A level offers the first weapons of the table's order, a later level of a
// pack more of them; the monsters reach the tiers of its weapons. Monsters
// come by the floor of each region, health, armor and ammunition by the
// hit points of the monsters met there, on medium skill.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/gameplay_settings.h"
#include "gameplay/layout_graph.h"
#include "gameplay/level_plan.h"
#include "gameplay/place.h"
#include "gameplay/population_table.h"

class Planning;

class GameplayPlanner {
   public:
    static constexpr int COOP_SPAWNS = 3;
    // Co-op spawns keep this far from the player start (units).
    static constexpr double SPAWN_SPACING = 48.0;

    // Plan stops once the exit is chosen: the plan then holds the player
    // start and the exit (with their notes), the same as the whole plan's,
    // for a caller that only wants to know where the exit goes.
    bool exit_only = false;
    // Where the level stands in its pack: the weapons it offers.
    PackPosition pack;

    virtual ~GameplayPlanner() = default;

    // The module farthest from start by doorways, ties broken by the seed;
    // with usable, the farthest among the usable ones. None for an empty graph.
    static std::optional<std::size_t> ChooseExit(const LayoutGraph& graph, std::size_t start,
                                                 std::uint32_t seed,
                                                 const std::vector<bool>* usable = nullptr);
    // The same choice from the nodes' doorway distances from the start (-1:
    // not reachable); none when no node is reachable.
    static std::optional<std::size_t> ChooseExit(const std::vector<int>& distance, std::uint32_t seed,
                                                 const std::vector<bool>* usable = nullptr);
    // One per four modules, at least 4, at most 32.
    static int DefaultDeathmatchSpawns(std::size_t modules);
    // The weapons a level at pack offers in single play, in the order a
    // player meets them.
    static std::vector<const PopulationEntry*> OfferedWeapons(const PopulationTable& table,
                                                              const GameplaySettings& settings,
                                                              const PackPosition& pack);

    // places holds one entry per node of graph. level_name is the level's own
    // map name, where the exit leads when next_map is not set.
    LevelPlan Plan(const LayoutGraph& graph, std::size_t start, const std::vector<NodePlaces>& places,
                   std::uint32_t seed, const GameplaySettings& settings,
                   const PopulationTable& table, const std::string& level_name);
    // The same with the places of each node where they lie (none null), so
    // that a caller need not copy them.
    LevelPlan Plan(const LayoutGraph& graph, std::size_t start,
                   const std::vector<const NodePlaces*>& places, std::uint32_t seed,
                   const GameplaySettings& settings, const PopulationTable& table,
                   const std::string& level_name);

   private:
    // The weapons, monsters and supplies of single play.
    void PlanSingle(Planning& p, const std::vector<std::size_t>& near_first, std::size_t start_node,
                    std::uint32_t seed, const GameplaySettings& settings,
                    const PopulationTable& table) const;
};
