#include "gameplay/level_gameplay.h"

#include <algorithm>

#include "foundation/parallel_for.h"
#include "gameplay/gameplay_entity_writer.h"
#include "gameplay/gameplay_planner.h"
#include "gameplay/gameplay_random.h"
#include "gameplay/live_entities.h"
#include "gameplay/population_cap.h"
#include "gameplay/piece_places.h"
#include "gameplay/walk_place_finder.h"
#include "mapfile/level_placement.h"
#include "mapfile/piece_turn.h"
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
    // The exit-only plan reads the doorway links in one flat list.
    std::vector<DoorwayLink> links;
    std::vector<std::size_t> links_first;
    if (exit_only)
        modules.BuildFlat(layout, foundry, links, links_first);
    else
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
    // prefab map may still open different doorways): pieces[slot_of[n]] is
    // node n's. The pieces are independent of each other and read in
    // parallel; their warnings follow in the order the nodes first use them.
    std::vector<std::optional<PiecePlaces::Result>> pieces(foundry.modules.size());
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
    std::vector<std::vector<std::string>> piece_warnings(foundry.modules.size());
    std::vector<std::int64_t> piece_live(foundry.modules.size(), 0);
    std::vector<std::string> piece_errors(foundry.modules.size());
    const auto collect = [&](std::size_t slot) {
        const PrefabModule& module = foundry.modules[slot];
        const std::string path = source_directory + module.map_name;
        std::vector<std::string>& said = piece_warnings[slot];
        PiecePlaces::Result collected;
        std::string why;
        const PieceTurn turn(module.orientation, module.DrawnExtent(), quantum);
        // The map as the piece lies: read (or shared) as drawn, then turned.
        std::shared_ptr<const MapGeometry> shared;
        MapGeometry own;
        const MapGeometry* read = nullptr;
        if (maps) {
            shared = maps->Get(module.map_name, &why);
            if (shared && !module.orientation.IsIdentity()) own = *shared;
            read = !shared ? nullptr : module.orientation.IsIdentity() ? shared.get() : &own;
        } else if (own.Load(path, &why)) {
            read = &own;
        }
        if (read && (read == shared.get() || turn.TurnMap(own, path, &why))) {
            const MapGeometry& map = *read;
            piece_live[slot] = LiveEntities::Count(map);
            WalkPlaceFinder finder;
            std::vector<std::string> problems;
            collected = PiecePlaces::Collect(map, module, quantum, finder, problems);
            // A brush no compiler can build spoils the level: the piece is refused.
            if (!finder.BuildFailure().empty()) piece_errors[slot] = path + ": " + finder.BuildFailure();
            else if (!finder.Problem().empty()) problems.push_back(finder.Problem());
            for (const std::string& problem : problems) said.push_back(path + ": " + problem);
        } else if (platform::FileExists(path)) {  // a missing map is the entity pass's to report
            said.push_back(why + "; nothing of the gameplay stage goes into this piece");
        }
        if (collected.regions.empty()) {  // one region without places, that joins its neighbours
            collected.regions.assign(1, NodePlaces{});
            collected.region_of_doorway.assign(LayoutGraph::Doorways(module).size(), 0);
        }
        pieces[slot] = std::move(collected);
    };
    ParallelFor(order.size(), [&](std::size_t i) { collect(order[i]); });
    for (std::size_t slot : order)
        for (std::string& w : piece_warnings[slot]) warnings.push_back(std::move(w));
    for (std::size_t slot : order)
        if (!piece_errors[slot].empty()) {
            if (error) *error = piece_errors[slot];
            return false;
        }
    if (exit_only) {
        PlanExit(modules, links, links_first, pieces, slot_of, *start_module, seed, settings, level_name);
        return true;
    }
    std::vector<std::vector<int>> region_of;
    std::vector<int> region_count;
    region_of.reserve(slot_of.size());
    region_count.reserve(slot_of.size());
    for (std::size_t slot : slot_of) {
        const PiecePlaces::Result* piece = &*pieces[slot];
        region_of.push_back(piece->region_of_doorway);
        region_count.push_back(static_cast<int>(piece->regions.size()));
        for (const NodePlaces& region : piece->regions) places.push_back(region);
    }
    graph = modules.Regions(region_of, region_count);
    std::optional<std::size_t> start;
    for (std::size_t n = 0; n < graph.nodes.size(); ++n)
        if (graph.nodes[n].placement == *start_module &&
            (!start || places[n].places.size() > places[*start].places.size()))
            start = n;
    GameplayPlanner planner;
    planner.pack = pack;
    plan = planner.Plan(graph, *start, places, seed, settings, table, level_name);
    std::int64_t pieces_live = 0;
    for (std::size_t slot : slot_of) pieces_live += piece_live[slot];
    PopulationCap::Apply(plan, pieces_live);
    exit_cell_.reset();
    if (plan.exit_node && *plan.exit_node < graph.nodes.size())
        exit_cell_ = graph.nodes[*plan.exit_node].origin;
    return true;
}

namespace {
bool FitsStart(PlaceKind kind) { return kind == PlaceKind::Any || kind == PlaceKind::Spawn; }
bool FitsExit(PlaceKind kind) { return kind == PlaceKind::Any || kind == PlaceKind::Item; }
}  // namespace

// GameplayPlanner::Plan as far as the exit, on the regions as the pieces
// describe them: no region graph is built and no place copied; the draws are
// those of the planner, so that the exit is the one the whole plan chooses.
void LevelGameplay::PlanExit(const LayoutGraph& modules, const std::vector<DoorwayLink>& links,
                             const std::vector<std::size_t>& links_first,
                             const std::vector<std::optional<PiecePlaces::Result>>& pieces,
                             const std::vector<std::size_t>& slot_of, std::size_t start_module,
                             std::uint32_t seed, const GameplaySettings& settings,
                             const std::string& level_name) {
    plan.next_map = settings.next_map.empty() ? level_name : settings.next_map;
    exit_cell_.reset();
    // Of each piece's regions: how many places a player start may take, and
    // how many the exit may.
    std::vector<std::vector<int>> starts_of(pieces.size()), exits_of(pieces.size());
    for (std::size_t slot = 0; slot < pieces.size(); ++slot) {
        if (!pieces[slot]) continue;
        for (const NodePlaces& region : pieces[slot]->regions) {
            int starts = 0, exits = 0;
            for (const Place& place : region.places) {
                starts += FitsStart(place.kind);
                exits += FitsExit(place.kind);
            }
            starts_of[slot].push_back(starts);
            exits_of[slot].push_back(exits);
        }
    }
    const auto piece_of = [&](std::size_t n) -> const PiecePlaces::Result& { return *pieces[slot_of[n]]; };
    // Region r of node n is region first[n] + r, in the order of LayoutGraph::Regions.
    const std::size_t node_count = modules.nodes.size();
    std::vector<std::size_t> first(node_count + 1, 0);
    for (std::size_t n = 0; n < node_count; ++n) first[n + 1] = first[n] + piece_of(n).regions.size();
    const std::size_t count = first.back();
    std::vector<std::size_t> node_of(count);
    std::vector<int> starts(count), exits(count);
    for (std::size_t n = 0; n < node_count; ++n)
        for (std::size_t a = first[n]; a < first[n + 1]; ++a) {
            node_of[a] = n;
            starts[a] = starts_of[slot_of[n]][a - first[n]];
            exits[a] = exits_of[slot_of[n]][a - first[n]];
        }
    const auto region = [&](std::size_t a) -> const NodePlaces& {
        return piece_of(node_of[a]).regions[a - first[node_of[a]]];
    };
    // The start: the start module's region with the most places.
    std::size_t start = first[start_module];
    for (std::size_t a = start + 1; a < first[start_module + 1]; ++a)
        if (region(a).places.size() > region(start).places.size()) start = a;
    plan.start_node = start;

    // Doorway distances from the start region, across the doorways the
    // pieces' regions own.
    std::vector<int> distance(count, -1);
    std::vector<std::size_t> queue;
    queue.reserve(count);
    queue.push_back(start);
    distance[start] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t a = queue[head];
        const std::size_t n = node_of[a];
        const std::vector<int>& ours = piece_of(n).region_of_doorway;
        const int r = static_cast<int>(a - first[n]);
        for (std::size_t k = links_first[n]; k < links_first[n + 1]; ++k) {
            const DoorwayLink& link = links[k];
            if (link.doorway >= ours.size() || ours[link.doorway] != r) continue;
            const std::vector<int>& theirs = piece_of(link.other).region_of_doorway;
            if (link.other_doorway >= theirs.size() || theirs[link.other_doorway] < 0) continue;
            const std::size_t b = first[link.other] + static_cast<std::size_t>(theirs[link.other_doorway]);
            if (distance[b] < 0) {
                distance[b] = distance[a] + 1;
                queue.push_back(b);
            }
        }
    }

    // The player start, as the planner takes it: the start piece's own, else
    // a place of the nearest region (by distance, then order) that has one;
    // the planner draws an angle for every region it tries, then the place.
    std::optional<std::size_t> taken;  // the region whose exit places lost one to the start
    if (!region(start).has_own_start) {
        std::optional<std::size_t> chosen;
        for (std::size_t a = 0; a < count; ++a)
            if (distance[a] >= 0 && starts[a] > 0 && (!chosen || distance[a] < distance[*chosen])) chosen = a;
        if (chosen) {
            std::size_t tried = 0;
            for (std::size_t a = 0; a < count; ++a)
                if (distance[a] >= 0 && (distance[a] < distance[*chosen] ||
                                         (distance[a] == distance[*chosen] && a <= *chosen)))
                    ++tried;
            GameplayRandom spawn_rng(seed, "spawns");
            for (std::size_t i = 0; i < tried; ++i) spawn_rng.Below(4);
            int pick = spawn_rng.Below(starts[*chosen]);
            for (const Place& place : region(*chosen).places) {
                if (!FitsStart(place.kind)) continue;
                if (pick-- == 0) {
                    if (FitsExit(place.kind)) taken = *chosen;
                    break;
                }
            }
        } else {
            plan.notes.push_back("no place for the player start");
        }
    }

    // The exit, in the farthest region that has a free place for it.
    std::vector<bool> usable(count);
    for (std::size_t a = 0; a < count; ++a) usable[a] = exits[a] > (taken == a ? 1 : 0);
    plan.exit_node = GameplayPlanner::ChooseExit(distance, seed, &usable);
    if (plan.exit_node)
        exit_cell_ = modules.nodes[node_of[*plan.exit_node]].origin;
    else
        plan.notes.push_back("no place for the exit");
}

std::optional<GridPos> LevelGameplay::ExitCell() const { return exit_cell_; }

std::string LevelGameplay::EntityText(const GridPos& quantum, std::size_t* entities,
                                      std::size_t* brushes, bool valve220) const {
    const LevelPlacement::Offset o = LevelPlacement::For(grid_size_, quantum);
    return GameplayEntityWriter::Write(plan, graph, places, quantum, entities, brushes,
                                       Vec3{static_cast<double>(o.x), static_cast<double>(o.y),
                                            static_cast<double>(o.z)},
                                       valve220);
}
