#include "gameplay/level_gameplay.h"

#include <map>

#include "gameplay/gameplay_entity_writer.h"
#include "gameplay/gameplay_planner.h"
#include "gameplay/piece_places.h"
#include "gameplay/walk_place_finder.h"
#include "mapfile/level_placement.h"
#include "platform/files.h"

bool LevelGameplay::Plan(const Template& layout, const Foundry& foundry,
                         const std::string& source_directory, const GridPos& quantum,
                         const GridPos& start_cell, std::uint32_t seed,
                         const GameplaySettings& settings, const PopulationTable& table,
                         const std::string& level_name, std::string* error) {
    graph = LayoutGraph();
    places.clear();
    plan = LevelPlan();
    warnings.clear();
    grid_size_ = layout.bounds.size;
    LayoutGraph modules;
    modules.Build(layout, foundry);
    const std::optional<std::size_t> start_module = modules.NodeAt(start_cell);
    if (!start_module) {
        if (error)
            *error = "the start cell (" + std::to_string(start_cell.x) + ", " +
                     std::to_string(start_cell.y) + ", " + std::to_string(start_cell.z) +
                     ") holds no placed module's origin";
        return false;
    }
    // Each module's regions and places, found once (modules that share a
    // prefab map may still open different doorways).
    std::map<const PrefabModule*, PiecePlaces::Result> pieces;
    std::vector<std::vector<int>> region_of;
    std::vector<int> region_count;
    for (const LayoutNode& node : modules.nodes) {
        const std::string path = source_directory + node.module->map_name;
        auto found = pieces.find(node.module);
        if (found == pieces.end()) {
            PiecePlaces::Result collected;
            MapGeometry map;
            std::string why;
            if (map.Load(path, &why)) {
                WalkPlaceFinder finder;
                std::vector<std::string> problems;
                collected = PiecePlaces::Collect(map, *node.module, quantum, finder, problems);
                if (!finder.Problem().empty()) problems.push_back(finder.Problem());
                for (const std::string& problem : problems) warnings.push_back(path + ": " + problem);
            } else if (platform::FileExists(path)) {  // a missing map is the entity pass's to report
                warnings.push_back(why + "; nothing of the gameplay stage goes into this piece");
            }
            if (collected.regions.empty()) {  // one region without places, that joins its neighbours
                collected.regions.assign(1, NodePlaces{});
                collected.region_of_doorway.assign(LayoutGraph::Doorways(*node.module).size(), 0);
            }
            found = pieces.emplace(node.module, std::move(collected)).first;
        }
        region_of.push_back(found->second.region_of_doorway);
        region_count.push_back(static_cast<int>(found->second.regions.size()));
        for (const NodePlaces& region : found->second.regions) places.push_back(region);
    }
    graph = modules.Regions(region_of, region_count);
    std::optional<std::size_t> start;
    for (std::size_t n = 0; n < graph.nodes.size(); ++n)
        if (graph.nodes[n].placement == *start_module &&
            (!start || places[n].places.size() > places[*start].places.size()))
            start = n;
    GameplayPlanner planner;
    planner.exit_only = exit_only;
    plan = planner.Plan(graph, *start, places, seed, settings, table, level_name);
    return true;
}

std::optional<GridPos> LevelGameplay::ExitCell() const {
    if (!plan.exit_node || *plan.exit_node >= graph.nodes.size()) return std::nullopt;
    return graph.nodes[*plan.exit_node].origin;
}

std::string LevelGameplay::EntityText(const GridPos& quantum, std::size_t* entities,
                                      std::size_t* brushes) const {
    const LevelPlacement::Offset o = LevelPlacement::For(grid_size_, quantum);
    return GameplayEntityWriter::Write(plan, graph, places, quantum, entities, brushes,
                                       Vec3{static_cast<double>(o.x), static_cast<double>(o.y),
                                            static_cast<double>(o.z)});
}
