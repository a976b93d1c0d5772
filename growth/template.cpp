#include "growth/template.h"

void Template::Init(const GridPos& size) {
    bounds = GridBounds::FromSize(size);
    cells_.assign(CellCount(size), Cell{});
    state_.assign(cells_.size(), 0);
    filled_count_ = 0;
    frontier.Init(size);
}

void Template::BuildCandidate(const GridPos& origin, const PrefabModule& module) {
    candidate_.clear();
    for (const Cell& c : module.cells) {
        Cell copy = c;
        if (c.pos == GridPos{0, 0, 0}) copy.module_id = module.id;
        copy.pos = c.pos + origin;
        candidate_.push_back(copy);
    }
}

bool Template::Fits(const GridPos& origin, const PrefabModule& module) {
    if (!Contains(origin)) return false;
    // The module's cells are looked at where they would land, without a copy
    // of them: first that each lies inside the grid, on an empty cell, and
    // opens on no side of the grid; only then, their neighbours.
    for (const Cell& m : module.cells) {
        const GridPos p = m.pos + origin;
        if (!Contains(p) || IsFilled(p)) return false;
        if ((m.openings & OPEN_POS_Y) && p.y == bounds.high.y) return false;
        if ((m.openings & OPEN_NEG_Y) && p.y == bounds.low.y) return false;
        if ((m.openings & OPEN_POS_X) && p.x == bounds.high.x) return false;
        if ((m.openings & OPEN_NEG_X) && p.x == bounds.low.x) return false;
    }
    // Every face toward a filled cell must be open on both sides or on neither.
    for (const Cell& m : module.cells) {
        const GridPos p = m.pos + origin;
        for (std::uint16_t opening : OPENING_ORDER) {
            const GridPos n = Neighbour(p, opening);
            if (!Contains(n) || !IsFilled(n)) continue;
            const bool here = (m.openings & opening) != 0;
            const bool there = (OpeningsAt(n) & OppositeOpening(opening)) != 0;
            if (here != there) return false;
        }
    }
    return true;
}

void Template::Place(const GridPos& origin, const PrefabModule& module) {
    BuildCandidate(origin, module);
    for (Cell& c : candidate_) {
        if (!Contains(c.pos)) continue;
        c.filled = 1;
        const std::size_t at = Index(c.pos);
        if (!cells_[at].filled) ++filled_count_;
        cells_[at] = c;
        state_[at] = static_cast<std::uint8_t>((c.openings & OPEN_ALL) | FILLED);
        frontier.Unmark(c.pos);
        for (std::uint16_t opening : OPENING_ORDER) {
            if (!(c.openings & opening)) continue;
            const GridPos n = Neighbour(c.pos, opening);
            if (Contains(n) && !IsFilled(n)) frontier.Mark(n);
        }
    }
}
