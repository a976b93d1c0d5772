/*
 * Turns a layout into nodes and edges held in flat lists: all nodes' entries lie in one list, and
 * an offset list with one entry more than there are nodes marks where each run starts and ends.
 * BuildFlat finds the nodes, which node owns each cell, and the doorway links; Build stores those
 * links and derives the neighbours from them. Regions renumbers links from modules to regions and
 * ends in the same KeepNeighbours step. Neighbours, Links and Distances only read the result.
 * Nodes point into foundry.modules, so the foundry must outlive the graph and its module list must
 * not move.
 */
#include "gameplay/layout_graph.h"

#include <algorithm>
#include <unordered_map>

void LayoutGraph::Build(const Template& layout, const Foundry& foundry) {
    std::vector<DoorwayLink> links;
    std::vector<std::size_t> first;
    BuildFlat(layout, foundry, links, first);
    std::vector<std::size_t> others;
    others.reserve(links.size());
    for (const DoorwayLink& link : links) others.push_back(link.other);
    // others[k] is the target of links[k], so the same offsets divide both lists. first goes in as
    // a copy because KeepNeighbours rewrites its offsets when it drops duplicates, while links_
    // still needs the old ones.
    KeepNeighbours(std::move(others), first);
    links_ = std::move(links);
    first_link_ = std::move(first);
}

// Sorts and compacts each run in place. For example, list {2, 1, 2, 0} with first {0, 3, 4}
// becomes {1, 2, 0} with {0, 2, 3}: node 0 loses its second 2 and node 1's run moves down by one.
void LayoutGraph::KeepNeighbours(std::vector<std::size_t> list, std::vector<std::size_t> first) {
    std::size_t kept = 0, begin = 0;
    for (std::size_t n = 0; n + 1 < first.size(); ++n) {
        // The old end is read before the next round overwrites first[n + 1]; the old start
        // survives in begin, since first[n] is about to change.
        const std::size_t end = first[n + 1];
        std::sort(list.begin() + static_cast<std::ptrdiff_t>(begin),
                  list.begin() + static_cast<std::ptrdiff_t>(end));
        first[n] = kept;
        // kept never passes k, so a write lands at or before the entry just read and list[k - 1]
        // still holds the value to compare with. The test k == begin keeps the first entry of a
        // run even when it equals the last of the run before.
        for (std::size_t k = begin; k < end; ++k)
            if (k == begin || list[k] != list[k - 1]) list[kept++] = list[k];
        begin = end;
    }
    if (!first.empty()) first.back() = kept;
    list.resize(kept);
    neighbours_ = std::move(list);
    first_neighbour_ = std::move(first);
}

std::span<const std::size_t> LayoutGraph::Neighbours(std::size_t n) const {
    // The last offset is only an end mark, so n must lie below it; an empty offset list gives an
    // empty span too. The span looks into the graph's own storage and does not survive a rebuild.
    if (n + 1 >= first_neighbour_.size()) return {};
    return {neighbours_.data() + first_neighbour_[n], first_neighbour_[n + 1] - first_neighbour_[n]};
}

// A doorway that leads nowhere has no entry, so a position in the span is not a doorway index;
// link.doorway gives that.
std::span<const DoorwayLink> LayoutGraph::Links(std::size_t n) const {
    if (n + 1 >= first_link_.size()) return {};
    return {links_.data() + first_link_[n], first_link_[n + 1] - first_link_[n]};
}

void LayoutGraph::BuildFlat(const Template& layout, const Foundry& foundry,
                            std::vector<DoorwayLink>& links, std::vector<std::size_t>& first) {
    nodes.clear();
    neighbours_.clear();
    first_neighbour_.clear();
    links_.clear();
    first_link_.clear();
    links.clear();
    // The leading 0 is there before the early return, so an empty grid still yields the valid
    // offsets of a graph without nodes.
    first.assign(1, 0);
    const GridBounds& b = layout.bounds;
    if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) return;
    // x runs fastest, then y, then z. In a grid of 4 by 3 by 2, cell (1, 2, 1) is (1 * 3 + 2) * 4
    // + 1 = 21. The formula does not check its input, so cells that may lie outside go through
    // layout.Contains first.
    const auto index = [&](const GridPos& p) {
        return (static_cast<std::size_t>(p.z) * b.size.y + p.y) * b.size.x + p.x;
    };
    // The module of each id, the first of the foundry's as FindById gives it.
    std::unordered_map<std::int32_t, const PrefabModule*> by_id;
    for (const PrefabModule& m : foundry.modules) by_id.emplace(m.id, &m);
    // The module identifier of every cell in node order, read in the order
    // the layout keeps its cells (a large grid read across would miss the
    // cache at every cell).
    std::vector<std::int32_t> id_at(CellCount(b.size), 0);
    std::size_t origins = 0;
    for (std::int32_t x = 0; x <= b.high.x; ++x)
        for (std::int32_t y = 0; y <= b.high.y; ++y)
            for (std::int32_t z = 0; z <= b.high.z; ++z) {
                const std::int32_t id = layout.CellAt({x, y, z}).module_id;
                id_at[index({x, y, z})] = id;
                // Counts ids the foundry lacks as well, so the sum is an upper bound for the
                // reserve and not the number of nodes.
                origins += id != 0;
            }
    nodes.reserve(origins);
    std::size_t at = 0;
    std::int32_t last_id = 0;
    const PrefabModule* m = nullptr;
    for (std::int32_t z = 0; z <= b.high.z; ++z)
        for (std::int32_t y = 0; y <= b.high.y; ++y)
            for (std::int32_t x = 0; x <= b.high.x; ++x) {
                const std::int32_t id = id_at[at++];
                if (id == 0) continue;
                // Neighbouring cells with the same id share one lookup. An unknown id leaves m
                // null, which forces a new lookup the next time and gives the cell no node.
                if (id != last_id || !m) {
                    const auto known = by_id.find(id);
                    m = known == by_id.end() ? nullptr : known->second;
                    last_id = id;
                }
                if (!m) continue;
                nodes.push_back({{x, y, z}, m, 0});
            }
    // Which node each cell belongs to; -1 for none.
    std::vector<std::int32_t> owner(CellCount(b.size), -1);
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (const Cell& c : nodes[n].module->cells) {
            const GridPos p = c.pos + nodes[n].origin;
            // Where two modules list the same cell, the later node takes it. The parts of a module
            // that hang over the grid's edge own nothing.
            if (layout.Contains(p)) owner[index(p)] = static_cast<std::int32_t>(n);
        }
    // The doorways of each module of the foundry placed, found once, and
    // those of each node's module.
    std::vector<std::vector<ModuleDoorway>> doorways_of(foundry.modules.size());
    std::vector<const std::vector<ModuleDoorway>*> node_doorways(nodes.size());
    {
        std::vector<char> found(foundry.modules.size(), 0);
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            // The module pointer came from foundry.modules, so subtracting the start of that list
            // gives its index.
            const std::size_t slot = static_cast<std::size_t>(nodes[n].module - foundry.modules.data());
            if (!found[slot]) {
                doorways_of[slot] = Doorways(*nodes[n].module);
                found[slot] = 1;
            }
            // doorways_of has its full size from the start and never grows, so these addresses
            // stay good while later slots are filled.
            node_doorways[n] = &doorways_of[slot];
        }
    }
    first.reserve(nodes.size() + 1);
    // A doorway leads to one other (unless a piece lists a cell twice): room
    // for as many links as the nodes have doorways is held from the start.
    std::size_t most = 0;
    for (const std::vector<ModuleDoorway>* doorways : node_doorways) most += doorways->size();
    links.reserve(most);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        LayoutNode& node = nodes[n];
        node.placement = n;
        const std::vector<ModuleDoorway>& doorways = *node_doorways[n];
        for (std::size_t d = 0; d < doorways.size(); ++d) {
            const GridPos p = doorways[d].cell + node.origin;
            // A doorway counts only if its node still owns the cell it stands in; a cell lost to a
            // later node must not give links to both.
            if (!layout.Contains(p) || owner[index(p)] != static_cast<long>(n)) continue;
            const GridPos q = Neighbour(p, doorways[d].opening);
            if (!layout.Contains(q)) continue;
            const long other = owner[index(q)];
            // Beyond the doorway there must be a different node. The node itself can turn up here
            // when an overlap changed who owns the cell.
            if (other < 0 || other == static_cast<long>(n)) continue;
            const std::uint16_t back = OppositeOpening(doorways[d].opening);
            // The layout's own record of the facing cell must open back; the module's cell list is
            // asked separately below.
            if (!(layout.CellAt(q).openings & back)) continue;
            const LayoutNode& o = nodes[static_cast<std::size_t>(other)];
            const std::vector<ModuleDoorway>& theirs = *node_doorways[static_cast<std::size_t>(other)];
            // Finds the number of the facing doorway, which has to match in both cell and
            // direction. The link goes into node n's run alone; the other node looks for its own
            // when the loop reaches it.
            for (std::size_t e = 0; e < theirs.size(); ++e)
                if (theirs[e].opening == back && theirs[e].cell + o.origin == q)
                    links.push_back({d, static_cast<std::size_t>(other), e});
        }
        // Done for every node, also one without links, so that first ends with nodes.size() + 1
        // entries.
        first.push_back(links.size());
    }
}

// The position in the returned list is the doorway's number in links and in region_of, so a change
// of order here would shift them all. The result depends on the module alone, which lets other
// code call it again and get the same numbers.
std::vector<ModuleDoorway> LayoutGraph::Doorways(const PrefabModule& module) {
    std::vector<ModuleDoorway> out;
    for (const Cell& c : module.cells)
        for (std::uint16_t opening : OPENING_ORDER) {
            if (!(c.openings & opening)) continue;
            const GridPos n = Neighbour(c.pos, opening);
            // An opening onto another cell of the same module is inside the piece, whether or not
            // that cell opens back.
            const bool own = std::any_of(module.cells.begin(), module.cells.end(),
                                         [&](const Cell& o) { return o.pos == n; });
            if (!own) out.push_back({c.pos, opening});
        }
    return out;
}

LayoutGraph LayoutGraph::Regions(const std::vector<std::vector<int>>& region_of,
                                 const std::vector<int>& regions) const {
    std::vector<const std::vector<int>*> of(region_of.size());
    for (std::size_t n = 0; n < region_of.size(); ++n) of[n] = &region_of[n];
    // A graph without stored links falls through to offsets that are all zero: its nodes are still
    // split into regions, but no region gets a neighbour.
    if (first_link_.size() == nodes.size() + 1) return Regions(links_, first_link_, of, regions);
    return Regions({}, std::vector<std::size_t>(nodes.size() + 1, 0), of, regions);
}

LayoutGraph LayoutGraph::Regions(const std::vector<DoorwayLink>& links, const std::vector<std::size_t>& first,
                                 const std::vector<const std::vector<int>*>& region_of,
                                 const std::vector<int>& regions) const {
    LayoutGraph out;
    std::vector<std::size_t> first_region(nodes.size() + 1, 0);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        // A node past the end of regions counts as one region and a negative number as none.
        // Counts of 2, 0 and 1 give first_region {0, 2, 2, 3}, so the third node's only region
        // becomes node 2 of the new graph.
        const int count = n < regions.size() ? std::max(regions[n], 0) : 1;
        first_region[n + 1] = first_region[n] + static_cast<std::size_t>(count);
    }
    out.nodes.reserve(first_region.back());
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (std::size_t r = first_region[n]; r < first_region[n + 1]; ++r)
            out.nodes.push_back({nodes[n].origin, nodes[n].module, n});
    // Gives the new graph's node for a doorway, or -1 if it belongs to no region. A node without a
    // list in region_of puts all its doorways in its first region. Region numbers must stay below
    // the node's count, since a larger one would land in the next node's range.
    const auto region = [&](std::size_t n, std::size_t d) -> long {
        if (n >= region_of.size())
            return first_region[n + 1] > first_region[n] ? static_cast<long>(first_region[n]) : -1;
        const std::vector<int>& of = *region_of[n];
        if (d >= of.size() || of[d] < 0) return -1;
        return static_cast<long>(first_region[n] + static_cast<std::size_t>(of[d]));
    };
    // Each region's links counted first, so that its run of the one list is
    // placed at once.
    std::vector<std::size_t> first_neighbour(out.nodes.size() + 1, 0);
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (std::size_t k = first[n]; k < first[n + 1]; ++k) {
            const DoorwayLink& link = links[k];
            const long a = region(n, link.doorway), b = region(link.other, link.other_doorway);
            if (a >= 0 && b >= 0) ++first_neighbour[static_cast<std::size_t>(a) + 1];
        }
    // The counts were stored one place up, so the running sum turns them into starts: {0, 2, 0, 1}
    // becomes {0, 2, 2, 3}.
    for (std::size_t a = 1; a < first_neighbour.size(); ++a) first_neighbour[a] += first_neighbour[a - 1];
    std::vector<std::size_t> list(first_neighbour.back());
    {
        // next is a write position for each region and moves as the list fills; first_neighbour
        // has to stay as it is for KeepNeighbours. This pass must skip exactly the links the
        // counting pass skipped, or the runs would not fit.
        std::vector<std::size_t> next(first_neighbour.begin(), first_neighbour.end() - 1);
        for (std::size_t n = 0; n < nodes.size(); ++n)
            for (std::size_t k = first[n]; k < first[n + 1]; ++k) {
                const DoorwayLink& link = links[k];
                const long a = region(n, link.doorway), b = region(link.other, link.other_doorway);
                if (a < 0 || b < 0) continue;
                list[next[static_cast<std::size_t>(a)]++] = static_cast<std::size_t>(b);
            }
    }
    // Two regions that meet at several doorways are listed once for each up to here; this call
    // reduces them to one entry.
    out.KeepNeighbours(std::move(list), std::move(first_neighbour));
    return out;
}

// In a graph split into regions, several nodes share an origin, and the lowest region of the
// module is the one returned.
std::optional<std::size_t> LayoutGraph::NodeAt(const GridPos& origin) const {
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (nodes[n].origin == origin) return n;
    return std::nullopt;
}

// A breadth-first walk in which d also marks the nodes already seen. The queue is never shortened,
// only read further along, and each node enters it once, so the reserve is enough. A start out of
// range leaves every distance at -1.
std::vector<int> LayoutGraph::Distances(std::size_t from) const {
    std::vector<int> d(nodes.size(), -1);
    if (from >= nodes.size()) return d;
    std::vector<std::size_t> queue;
    queue.reserve(nodes.size());
    queue.push_back(from);
    d[from] = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t n = queue[head];
        for (std::size_t m : Neighbours(n))
            if (d[m] < 0) {
                d[m] = d[n] + 1;
                queue.push_back(m);
            }
    }
    return d;
}
