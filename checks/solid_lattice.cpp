/*
 * Marks lattice cells solid from brushes or boxes and flood-fills the empty ones across their
 * faces. Init sizes the lattice and clears its cells, so it comes first; marking follows, then
 * Flood, because the fill reads the solid bits only as it passes. Each cell is one byte in state_
 * that holds its solid bit, its reached bit and the direction back to its seed, which PathToSeed
 * follows afterwards.
 */
#include "checks/solid_lattice.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {
// Opposite directions sit in pairs (0 and 1, 2 and 3, 4 and 5), which is what lets Opposite flip
// the lowest bit. Flood's inside and next arrays use the same order, so reorder all of them
// together.
const int STEP[SolidLattice::DIRECTIONS][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                               {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
int Opposite(int direction) { return direction ^ 1; }

// With six planes whose normals each have two zero components, the brush fills its own bounds, so
// MarkBrush can skip the Contains test for each sample.
bool IsAxisBox(const BrushSolid& brush) {
    if (brush.planes.size() != 6) return false;
    for (const BrushSolid::Plane& p : brush.planes) {
        const int zeros = (p.normal.x == 0) + (p.normal.y == 0) + (p.normal.z == 0);
        if (zeros != 2) return false;
    }
    return true;
}
}  // namespace

bool SolidLattice::Init(const Vec3& low, const Vec3& high, double lattice_step,
                        std::size_t max_cells) {
    step = lattice_step;
    // Rounds down to a multiple of step, then goes one cell further. With low 0, high 64 and step
    // 8 the origin is -8 and nx is 72 / 8 + 1 = 10, covering -8 to 72.
    origin = {std::floor(low.x / step) * step - step, std::floor(low.y / step) * step - step,
              std::floor(low.z / step) * step - step};
    nx = static_cast<int>(std::ceil((high.x - origin.x) / step)) + 1;
    ny = static_cast<int>(std::ceil((high.y - origin.y) / step)) + 1;
    nz = static_cast<int>(std::ceil((high.z - origin.z) / step)) + 1;
    // Multiplied as doubles, since the product of three ints could overflow before the limit is
    // tested.
    const double cells = static_cast<double>(nx) * ny * nz;
    if (nx <= 0 || ny <= 0 || nz <= 0 || cells > static_cast<double>(max_cells)) return false;
    state_.assign(static_cast<std::size_t>(cells), 0);
    return true;
}

void SolidLattice::Coordinates(std::size_t index, int& i, int& j, int& k) const {
    i = static_cast<int>(index % nx);
    j = static_cast<int>(index / nx % ny);
    k = static_cast<int>(index / nx / ny);
}

Vec3 SolidLattice::Centre(std::size_t index) const {
    int i, j, k;
    Coordinates(index, i, j, k);
    return Centre(i, j, k);
}

bool SolidLattice::CellOf(const Vec3& p, std::size_t& index) const {
    const double fi = std::floor((p.x - origin.x) / step), fj = std::floor((p.y - origin.y) / step),
                 fk = std::floor((p.z - origin.z) / step);
    // Compared before the cast to int, so a point far outside cannot overflow it. A point on a
    // face shared by two cells belongs to the higher one.
    if (fi < 0 || fj < 0 || fk < 0 || fi >= nx || fj >= ny || fk >= nz) return false;
    index = Index(static_cast<int>(fi), static_cast<int>(fj), static_cast<int>(fk));
    return true;
}

bool SolidLattice::Neighbour(std::size_t index, int direction, std::size_t& out) const {
    int i, j, k;
    Coordinates(index, i, j, k);
    i += STEP[direction][0];
    j += STEP[direction][1];
    k += STEP[direction][2];
    if (i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz) return false;
    out = Index(i, j, k);
    return true;
}

void SolidLattice::MarkRange(const Vec3& low, const Vec3& high, const BrushSolid* brush) {
    // Sample centres strictly inside [low, high].
    auto first = [&](double v, double o) {
        // With origin -8 and step 8, a low of 0 gives floor(0.5) + 1 = 1, whose centre is 4. A low
        // of 4 gives 2, as a centre exactly on the bound is left out.
        return std::max(0, static_cast<int>(std::floor((v - o) / step - 0.5)) + 1);
    };
    auto last = [&](double v, double o, int n) {
        return std::min(n - 1, static_cast<int>(std::ceil((v - o) / step - 0.5)) - 1);
    };
    const int i0 = first(low.x, origin.x), i1 = last(high.x, origin.x, nx);
    const int j0 = first(low.y, origin.y), j1 = last(high.y, origin.y, ny);
    const int k0 = first(low.z, origin.z), k1 = last(high.z, origin.z, nz);
    for (int k = k0; k <= k1; ++k)
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                if (!brush || brush->Contains(Centre(i, j, k))) state_[Index(i, j, k)] |= SOLID;
}

void SolidLattice::MarkBrush(const BrushSolid& brush) {
    MarkRange(brush.low, brush.high, IsAxisBox(brush) ? nullptr : &brush);
}

void SolidLattice::MarkBox(const Vec3& low, const Vec3& high) { MarkRange(low, high, nullptr); }

void SolidLattice::Flood(const std::vector<std::size_t>& seeds) {
    std::deque<std::size_t> queue;
    for (std::size_t s : seeds) {
        // Solid seeds and repeated ones are dropped. Reached bits from an earlier Flood are not
        // cleared, so a second call only adds cells to the first.
        if (state_[s] & (SOLID | REACHED)) continue;
        state_[s] |= REACHED;
        queue.push_back(s);
    }
    const std::size_t row = static_cast<std::size_t>(nx), layer = row * ny;
    while (!queue.empty()) {
        const std::size_t at = queue.front();
        queue.pop_front();
        int i, j, k;
        Coordinates(at, i, j, k);
        const bool inside[DIRECTIONS] = {i + 1 < nx, i > 0, j + 1 < ny, j > 0, k + 1 < nz, k > 0};
        // At the lattice's edge some of these indices are meaningless or wrap around, so inside
        // must be tested before they are used.
        const std::size_t next[DIRECTIONS] = {at + 1, at - 1, at + row, at - row, at + layer, at - layer};
        for (int d = 0; d < DIRECTIONS; ++d) {
            if (!inside[d] || (state_[next[d]] & (SOLID | REACHED))) continue;
            // A step in +x (0) stores (1 + 1) << 2 = 8, which BackDirection reads as 1, -x.
            state_[next[d]] = static_cast<std::uint8_t>(state_[next[d]] | REACHED |
                                                        ((Opposite(d) + 1) << 2));
            queue.push_back(next[d]);
        }
    }
}

std::vector<std::size_t> SolidLattice::BorderCells() const {
    std::vector<std::size_t> cells;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j) {
            const bool face = k == 0 || k == nz - 1 || j == 0 || j == ny - 1;
            if (face) {
                for (int i = 0; i < nx; ++i) cells.push_back(Index(i, j, k));
            } else {
                cells.push_back(Index(0, j, k));
                // A lattice one cell wide would otherwise list the same cell twice.
                if (nx > 1) cells.push_back(Index(nx - 1, j, k));
            }
        }
    return cells;
}

std::vector<std::size_t> SolidLattice::PathToSeed(std::size_t index) const {
    std::vector<std::size_t> path{index};
    for (;;) {
        const int back = BackDirection(state_[path.back()]);
        std::size_t next;
        // A seed stores no direction and ends the path. So does a cell that was never reached,
        // whose path is just itself.
        if (back < 0 || !Neighbour(path.back(), back, next)) break;
        path.push_back(next);
    }
    return path;
}
