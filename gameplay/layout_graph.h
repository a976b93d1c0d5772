#pragma once
// The placed modules of a layout and the doorways between them: one node per
// origin cell whose module the foundry has, in the walk order of the entity
// pass (z outermost, then y, then x), and an edge wherever a cell of one
// module opens onto a cell of another that opens back.
#include <cstddef>
#include <optional>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/grid_pos.h"
#include "foundation/template.h"

struct LayoutNode {
    GridPos origin;
    const PrefabModule* module = nullptr;
    std::vector<std::size_t> neighbours;  // ascending, each once
};

class LayoutGraph {
   public:
    std::vector<LayoutNode> nodes;

    virtual ~LayoutGraph() = default;

    // Rebuilds the nodes from the origin cells of layout and the foundry's
    // cell lists; records whose module the foundry lacks are left out.
    void Build(const Template& layout, const Foundry& foundry);
    // The node whose origin cell is origin.
    std::optional<std::size_t> NodeAt(const GridPos& origin) const;
    // Doorway distance of every node from node from (-1: not reachable).
    std::vector<int> Distances(std::size_t from) const;
};
