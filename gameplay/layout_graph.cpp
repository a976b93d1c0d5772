#include "gameplay/layout_graph.h"

#include <algorithm>
#include <deque>

void LayoutGraph::Build(const Template& layout, const Foundry& foundry) {
    nodes.clear();
    const GridBounds& b = layout.bounds;
    if (b.size.x <= 0 || b.size.y <= 0 || b.size.z <= 0) return;
    const auto index = [&](const GridPos& p) {
        return (static_cast<std::size_t>(p.z) * b.size.y + p.y) * b.size.x + p.x;
    };
    for (std::int32_t z = 0; z <= b.high.z; ++z)
        for (std::int32_t y = 0; y <= b.high.y; ++y)
            for (std::int32_t x = 0; x <= b.high.x; ++x) {
                const Cell& c = layout.CellAt({x, y, z});
                if (c.module_id == 0) continue;
                const PrefabModule* m = foundry.FindById(c.module_id);
                if (!m) continue;
                nodes.push_back({{x, y, z}, m, {}});
            }
    // Which node each cell belongs to; -1 for none.
    std::vector<long> owner(CellCount(b.size), -1);
    for (std::size_t n = 0; n < nodes.size(); ++n)
        for (const Cell& c : nodes[n].module->cells) {
            const GridPos p = c.pos + nodes[n].origin;
            if (layout.Contains(p)) owner[index(p)] = static_cast<long>(n);
        }
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        std::vector<std::size_t>& out = nodes[n].neighbours;
        for (const Cell& c : nodes[n].module->cells) {
            const GridPos p = c.pos + nodes[n].origin;
            if (!layout.Contains(p) || owner[index(p)] != static_cast<long>(n)) continue;
            for (std::uint16_t opening : OPENING_ORDER) {
                if (!(c.openings & opening)) continue;
                const GridPos q = Neighbour(p, opening);
                if (!layout.Contains(q)) continue;
                const long other = owner[index(q)];
                if (other < 0 || other == static_cast<long>(n)) continue;
                if (!(layout.CellAt(q).openings & OppositeOpening(opening))) continue;
                out.push_back(static_cast<std::size_t>(other));
            }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

std::optional<std::size_t> LayoutGraph::NodeAt(const GridPos& origin) const {
    for (std::size_t n = 0; n < nodes.size(); ++n)
        if (nodes[n].origin == origin) return n;
    return std::nullopt;
}

std::vector<int> LayoutGraph::Distances(std::size_t from) const {
    std::vector<int> d(nodes.size(), -1);
    if (from >= nodes.size()) return d;
    std::deque<std::size_t> queue{from};
    d[from] = 0;
    while (!queue.empty()) {
        const std::size_t n = queue.front();
        queue.pop_front();
        for (std::size_t m : nodes[n].neighbours)
            if (d[m] < 0) {
                d[m] = d[n] + 1;
                queue.push_back(m);
            }
    }
    return d;
}
