#pragma once
// The placed modules of a layout and the doorways between them: one node per
// origin cell whose module the foundry has, in the walk order of the entity
// pass (z outermost, then y, then x), and an edge wherever a cell of one
// module opens onto a cell of another that opens back.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/grid_pos.h"
#include "growth/template.h"

// A doorway of a module: one of its cells (by offset) and an opening of it
// that leads out of the module.
struct ModuleDoorway {
    GridPos cell;
    std::uint16_t opening = 0;
};

// Where a doorway of a node leads: the other node and its doorway there.
struct DoorwayLink {
    std::size_t doorway = 0;  // index into Doorways(module)
    std::size_t other = 0;
    std::size_t other_doorway = 0;
};

// A node holds no lists of its own: a large layout has tens of thousands of
// them, and the graph keeps their neighbours and links in one list each.
struct LayoutNode {
    GridPos origin;
    const PrefabModule* module = nullptr;
    // The node of the layout this one is a region of (itself in a graph not split).
    std::size_t placement = 0;
};

class LayoutGraph {
   public:
    std::vector<LayoutNode> nodes;

    LayoutGraph() = default;
    LayoutGraph(const LayoutGraph&) = default;
    LayoutGraph(LayoutGraph&&) = default;
    LayoutGraph& operator=(const LayoutGraph&) = default;
    LayoutGraph& operator=(LayoutGraph&&) = default;
    virtual ~LayoutGraph() = default;

    // Rebuilds the nodes from the origin cells of layout and the foundry's
    // cell lists; records whose module the foundry lacks are left out.
    void Build(const Template& layout, const Foundry& foundry);
    // The same nodes, their links and neighbours left empty: the links of
    // node n, in Build's order, are links[first[n]] up to links[first[n + 1]].
    // For a caller that walks the links of many nodes once.
    void BuildFlat(const Template& layout, const Foundry& foundry, std::vector<DoorwayLink>& links,
                   std::vector<std::size_t>& first);
    // The doorways of a module, in the order of its cells and, within a cell,
    // of OPENING_ORDER.
    static std::vector<ModuleDoorway> Doorways(const PrefabModule& module);

    // The graph of the regions a player can walk between: every node split
    // into the regions of its piece, region_of[n][d] the region of node n's
    // doorway d (-1: no one walks through it) and regions[n] their number;
    // regions join where their doorways meet. Region nodes are in node
    // order, then region order; their placement names the node. They carry
    // their neighbours only: their links stay empty (a large layout's
    // regions would hold a second list that no one reads).
    LayoutGraph Regions(const std::vector<std::vector<int>>& region_of,
                        const std::vector<int>& regions) const;
    // The same from the links of BuildFlat (this graph built by it), with
    // region_of[n] pointing at node n's list (none null).
    LayoutGraph Regions(const std::vector<DoorwayLink>& links, const std::vector<std::size_t>& first,
                        const std::vector<const std::vector<int>*>& region_of,
                        const std::vector<int>& regions) const;

    // The nodes a doorway of node n leads to, ascending, each once (none in a
    // graph built by BuildFlat).
    std::span<const std::size_t> Neighbours(std::size_t n) const;
    // Where the doorways of node n lead, in Build's order (none in a graph
    // built otherwise).
    std::span<const DoorwayLink> Links(std::size_t n) const;

    // The (first) node whose origin cell is origin.
    std::optional<std::size_t> NodeAt(const GridPos& origin) const;
    // Doorway distance of every node from node from (-1: not reachable).
    std::vector<int> Distances(std::size_t from) const;

   private:
    // Node n's neighbours are neighbours_[first_neighbour_[n]] up to
    // neighbours_[first_neighbour_[n + 1]]; its links likewise. Either pair
    // is empty when the graph has no such lists.
    std::vector<std::size_t> neighbours_, first_neighbour_;
    std::vector<DoorwayLink> links_;
    std::vector<std::size_t> first_link_;

    // Takes each node's run of list (as first divides it) sorted and each
    // neighbour once as the graph's neighbours.
    void KeepNeighbours(std::vector<std::size_t> list, std::vector<std::size_t> first);
};
