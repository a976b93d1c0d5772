/*
 * Carries a layout through the gameplay stage: modules and their links, the regions of each piece,
 * the graph of regions, the plan and at last the exit's cell. One numbering ties the steps
 * together, as graph nodes, the places of each region and the node numbers in the plan all count
 * regions in the same order. exit_only and pack must be set before Plan is called. ExitCell and
 * EntityText read what the last Plan left, and EntityText needs a whole plan, since exit_only
 * leaves places empty.
 */
#include "gameplay/level_gameplay.h"

#include <algorithm>

#include "gameplay/gameplay_entity_writer.h"
#include "gameplay/gameplay_planner.h"
#include "gameplay/population_cap.h"
#include "mapfile/level_placement.h"

Status LevelGameplay::Plan(const Template& layout, const Foundry& foundry,
                           const std::string& source_directory, const GridPos& quantum,
                           const GridPos& start_cell, std::uint32_t seed,
                           const GameplaySettings& settings, const PopulationTable& table,
                           const std::string& level_name) {
    // Both objects last for this call only. That is enough because the places are copied and the
    // graph's nodes point into the foundry, not into the pieces.
    PieceMaps maps(source_directory);
    GameplayPieces pieces(maps, quantum);
    return Plan(layout, foundry, pieces, start_cell, seed, settings, table, level_name);
}

Status LevelGameplay::Plan(const Template& layout, const Foundry& foundry, GameplayPieces& pieces,
                           const GridPos& start_cell, std::uint32_t seed,
                           const GameplaySettings& settings, const PopulationTable& table,
                           const std::string& level_name) {
    // Everything from an earlier plan goes first, so a failure further down leaves an empty plan
    // and no exit cell, not the old ones.
    graph = LayoutGraph();
    places.clear();
    plan = LevelPlan();
    warnings.clear();
    exit_cell_.reset();
    grid_size_ = layout.bounds.size;
    // The placed modules, their doorway links in one flat list.
    LayoutGraph modules;
    std::vector<DoorwayLink> links;
    std::vector<std::size_t> links_first;
    modules.BuildFlat(layout, foundry, links, links_first);
    // Looked up before the split, while one node still stands for one module; this number is what
    // placement holds in the graph of regions.
    const std::optional<std::size_t> start_module = modules.NodeAt(start_cell);
    if (!start_module)
        return Status::Failure("the start cell (" + std::to_string(start_cell.x) + ", " +
                               std::to_string(start_cell.y) + ", " + std::to_string(start_cell.z) +
                               ") holds no placed module's origin");
    // Each module's regions and places (modules that share a prefab map may
    // still open different doorways): node n's are those of the foundry's
    // module slot_of[n]. Their warnings follow in the order the nodes first
    // use them.
    std::vector<std::size_t> slot_of, order;
    slot_of.reserve(modules.nodes.size());
    {
        std::vector<bool> seen(foundry.modules.size(), false);
        for (const LayoutNode& node : modules.nodes) {
            slot_of.push_back(static_cast<std::size_t>(node.module - foundry.modules.data()));
            if (!seen[slot_of.back()]) {
                seen[slot_of.back()] = true;
                order.push_back(slot_of.back());
            }
        }
    }
    pieces.Read(foundry, order);
    // Warnings are gathered before the errors are looked at, so a plan that fails still reports
    // them. Of several errors, the one of the piece placed first is returned.
    for (std::size_t slot : order)
        for (const std::string& w : pieces[slot].warnings) warnings.push_back(w);
    for (std::size_t slot : order)
        if (!pieces[slot].error.empty()) return Status::Failure(pieces[slot].error);
    // Each region's places, where the pieces hold them; the whole plan keeps
    // a copy for the entities it writes, the one stopped at the exit none.
    std::vector<const std::vector<int>*> region_of;
    std::vector<int> region_count;
    // Filled in node order and then region order, just as Regions numbers its nodes, so of[n]
    // belongs to graph node n. If the first module has two regions and the second has one, of[2]
    // is the second module's. The pointers lead into pieces, which must stay unchanged until the
    // planner is done.
    std::vector<const NodePlaces*> of;
    region_of.reserve(slot_of.size());
    region_count.reserve(slot_of.size());
    for (std::size_t slot : slot_of) {
        const PiecePlaces::Result& piece = pieces[slot].places;
        region_of.push_back(&piece.region_of_doorway);
        region_count.push_back(static_cast<int>(piece.regions.size()));
        for (const NodePlaces& region : piece.regions) of.push_back(&region);
    }
    if (!exit_only) {
        places.reserve(of.size());
        for (const NodePlaces* region : of) places.push_back(*region);
    }
    graph = modules.Regions(links, links_first, region_of, region_count);
    std::optional<std::size_t> start;
    // Only a larger number of places replaces the choice, so a tie goes to the lower region: with
    // 3, 5 and 5 places the second is taken. The start module needs at least one region for *start
    // to hold a value.
    for (std::size_t n = 0; n < graph.nodes.size(); ++n)
        if (graph.nodes[n].placement == *start_module &&
            (!start || of[n]->places.size() > of[*start]->places.size()))
            start = n;
    GameplayPlanner planner;
    planner.pack = pack;
    planner.exit_only = exit_only;
    plan = planner.Plan(graph, *start, of, seed, settings, table, level_name);
    if (!exit_only) {
        std::int64_t pieces_live = 0;
        // Goes over slot_of and not order, because a piece brings its entities along each time it
        // is placed: 10 live entities placed three times count as 30.
        for (std::size_t slot : slot_of) pieces_live += pieces[slot].live_entities;
        PopulationCap::Apply(plan, pieces_live);
    }
    // A region carries the origin of its module, so the cell is the same whichever region of the
    // module holds the exit.
    if (plan.exit_node && *plan.exit_node < graph.nodes.size())
        exit_cell_ = graph.nodes[*plan.exit_node].origin;
    return Status::Ok();
}

std::optional<GridPos> LevelGameplay::ExitCell() const { return exit_cell_; }

std::string LevelGameplay::EntityText(const GridPos& quantum, std::size_t* entities,
                                      std::size_t* brushes, bool valve220) const {
    // The offset comes from the grid size of the last planned layout, so quantum has to be the one
    // the pieces were planned with.
    const LevelPlacement::Offset o = LevelPlacement::For(grid_size_, quantum);
    return GameplayEntityWriter::Write(plan, graph, places, quantum, entities, brushes,
                                       Vec3{static_cast<double>(o.x), static_cast<double>(o.y),
                                            static_cast<double>(o.z)},
                                       valve220);
}
