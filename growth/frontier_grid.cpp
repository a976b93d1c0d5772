/*
 * Keeps the marked cells both as a flag per cell and as a dense list, and draws random positions
 * from the grid or from that list. For a marked cell, marked_[place_[Index(pos)]] is the cell
 * itself, and Mark and Unmark must keep this true. Init sizes the arrays, so it comes before any
 * marking, and positions must lie inside the grid because Index does not check them.
 */
#include "growth/frontier_grid.h"

#include "platform/random.h"

void FrontierGrid::Init(const GridPos& size) {
    bounds = GridBounds::FromSize(size);
    marks_.assign(CellCount(size), 0);
    place_.assign(CellCount(size), 0);
    marked_.clear();
    const float inverse = 1.0f / 32767.0f;
    scale[0] = static_cast<float>(size.x) * inverse;
    scale[1] = static_cast<float>(size.y) * inverse;
    scale[2] = static_cast<float>(size.z) * inverse;
}

void FrontierGrid::Mark(const GridPos& pos) {
    const std::size_t i = Index(pos);
    // A second mark would list the cell twice and make it likelier to be drawn.
    if (marks_[i]) return;
    marks_[i] = 1;
    place_[i] = static_cast<std::uint32_t>(marked_.size());
    marked_.push_back(pos);
}

// The last listed position takes the place of the one removed.
void FrontierGrid::Unmark(const GridPos& pos) {
    const std::size_t i = Index(pos);
    if (!marks_[i]) return;
    marks_[i] = 0;
    const std::uint32_t place = place_[i];
    const GridPos last = marked_.back();
    // Removing A from A, B, C puts C in slot 0 and records 0 as its place. When pos is itself
    // last, it is written onto itself and then popped.
    marked_[place] = last;
    place_[Index(last)] = place;
    marked_.pop_back();
}

bool FrontierGrid::IsMarked(const GridPos& pos) const { return marks_[Index(pos)] != 0; }

std::int32_t FrontierGrid::DrawAxis(platform::RandomGenerator& random, int axis, std::int32_t low,
                                    std::int32_t high) const {
    for (;;) {
        const double r = random.Next();
        // With size 10 a draw of 16384 gives just over 5, cut to 5.
        const auto v = static_cast<std::int32_t>(r * static_cast<double>(scale[axis]));
        if (v >= low && v <= high) return v;
    }
}

GridPos FrontierGrid::RandomPosition(platform::RandomGenerator& random) const {
    GridPos p;
    p.x = DrawAxis(random, 0, bounds.low.x, bounds.high.x);
    p.y = DrawAxis(random, 1, bounds.low.y, bounds.high.y);
    p.z = DrawAxis(random, 2, bounds.low.z, bounds.high.z);
    return p;
}

// Draws of 15 bits are joined into a number below range = 32768^k >= count;
// numbers from the largest multiple of count below range on are drawn again,
// so every index is equally likely.
std::size_t FrontierGrid::RandomIndex(std::size_t count, platform::RandomGenerator& random) {
    if (count <= 1) return 0;
    constexpr std::uint64_t DRAW_RANGE = std::uint64_t{platform::RANDOM_MAX} + 1;
    for (;;) {
        std::uint64_t range = DRAW_RANGE;
        auto r = static_cast<std::uint64_t>(random.Next());
        while (range < count) {
            range *= DRAW_RANGE;
            r = r * DRAW_RANGE + static_cast<std::uint64_t>(random.Next());
        }
        // For count 5, 32768 % 5 is 3, so the limit is 32765 and the three numbers from there on
        // are redrawn; kept, they would favour indices 0 to 2.
        const std::uint64_t limit = range - range % count;
        if (r < limit) return static_cast<std::size_t>(r % count);
    }
}

GridPos FrontierGrid::RandomMarkedPosition(platform::RandomGenerator& random) const {
    if (marked_.empty()) return GridPos{};
    return marked_[RandomIndex(marked_.size(), random)];
}
