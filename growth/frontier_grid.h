#pragma once
// The frontier: marks on the empty cells into which an opening of a placed
// cell leads, and the random draws over the grid.
//
// Beside the marks the frontier keeps the marked positions as a list, with
// each marked cell's place in it, so that marking, unmarking, the test for
// any mark and the draw of a marked cell take the same time however large
// the grid is.
#include <cstdint>
#include <vector>

#include "foundation/grid_bounds.h"
#include "platform/random_generator.h"

class FrontierGrid {
public:
    GridBounds bounds;
    float scale[3] = {0, 0, 0};

    virtual ~FrontierGrid() = default;

    void Init(const GridPos& size);
    void Mark(const GridPos& pos);
    void Unmark(const GridPos& pos);
    bool IsMarked(const GridPos& pos) const;
    bool AnyMarked() const { return !marked_.empty(); }
    std::size_t MarkedCount() const { return marked_.size(); }
    // A position drawn inside the bounds.
    GridPos RandomPosition(platform::RandomGenerator& random) const;
    // A marked position, each equally likely; only while AnyMarked() (without
    // a mark it is (0, 0, 0), drawn from nothing).
    GridPos RandomMarkedPosition(platform::RandomGenerator& random) const;
    // An index from 0 to count - 1, each equally likely, drawn from the
    // 15-bit generator (two or more draws for counts above 32768). A count of
    // 0 or 1 gives 0 without a draw.
    static std::size_t RandomIndex(std::size_t count, platform::RandomGenerator& random);

private:
    std::size_t Index(const GridPos& p) const {
        return (static_cast<std::size_t>(p.x) * bounds.size.y + p.y) * bounds.size.z + p.z;
    }
    std::int32_t DrawAxis(platform::RandomGenerator& random, int axis, std::int32_t low,
                          std::int32_t high) const;

    std::vector<std::int32_t> marks_;
    // The marked positions in no particular order, and for each cell its
    // place in that list (meaningful only while the cell is marked).
    std::vector<GridPos> marked_;
    std::vector<std::uint32_t> place_;
};
