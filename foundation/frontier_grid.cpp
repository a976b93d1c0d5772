/*
 * Keeps one mark per cell with a running count of the marked ones, and draws random positions by
 * repeating until one fits. Init comes first: it sizes the marks and sets the bounds and scales
 * that indexing and drawing rely on.
 */
#include "foundation/frontier_grid.h"

#include "platform/random.h"

void FrontierGrid::Init(const GridPos& size) {
    bounds = GridBounds::FromSize(size);
    marks_.assign(CellCount(size), 0);
    marked_count_ = 0;
    const float inverse = 1.0f / 32767.0f;
    scale[0] = static_cast<float>(size.x) * inverse;
    scale[1] = static_cast<float>(size.y) * inverse;
    scale[2] = static_cast<float>(size.z) * inverse;
}

void FrontierGrid::Mark(const GridPos& pos) {
    std::int32_t& m = marks_[Index(pos)];
    // Counts only a real change, so marking a cell twice leaves AnyMarked right.
    if (!m) ++marked_count_;
    m = 1;
}

void FrontierGrid::Unmark(const GridPos& pos) {
    std::int32_t& m = marks_[Index(pos)];
    if (m) --marked_count_;
    m = 0;
}

bool FrontierGrid::IsMarked(const GridPos& pos) const { return marks_[Index(pos)] != 0; }

std::int32_t FrontierGrid::DrawAxis(int axis, std::int32_t low, std::int32_t high) const {
    for (;;) {
        const double r = platform::Random();
        const auto v = static_cast<std::int32_t>(r * static_cast<double>(scale[axis]));
        // On an axis of size 10, 16384 gives about 5.0002, so cell 5; a 10 exceeds high and is
        // drawn again.
        if (v >= low && v <= high) return v;
    }
}

GridPos FrontierGrid::RandomPosition() const {
    GridPos p;
    p.x = DrawAxis(0, bounds.low.x, bounds.high.x);
    p.y = DrawAxis(1, bounds.low.y, bounds.high.y);
    p.z = DrawAxis(2, bounds.low.z, bounds.high.z);
    return p;
}

GridPos FrontierGrid::RandomMarkedPosition() const {
    for (;;) {
        const GridPos p = RandomPosition();
        if (IsMarked(p)) return p;
    }
}
