#pragma once
// A regular lattice of sample points over a box of map space, each marked
// solid when it lies inside a brush. Each lattice cell also keeps the state of
// a flood fill: whether it was reached and the direction it was reached from.
#include <cstdint>
#include <vector>

#include "checks/brush_solid.h"

class SolidLattice {
public:
    // Directions between neighbouring lattice cells: +x, -x, +y, -y, +z, -z.
    static constexpr int DIRECTIONS = 6;

    int nx = 0, ny = 0, nz = 0;
    Vec3 origin;  // corner of cell (0, 0, 0)
    double step = 8;

    virtual ~SolidLattice() = default;

    // Covers [low - step, high + step] so that the outermost layer lies
    // outside the box. False when that would need more than max_cells.
    bool Init(const Vec3& low, const Vec3& high, double lattice_step, std::size_t max_cells);
    void MarkBrush(const BrushSolid& brush);
    // Marks every sample whose centre lies inside the box.
    void MarkBox(const Vec3& low, const Vec3& high);

    std::size_t Count() const { return state_.size(); }
    std::size_t Index(int i, int j, int k) const {
        return (static_cast<std::size_t>(k) * ny + j) * nx + i;
    }
    void Coordinates(std::size_t index, int& i, int& j, int& k) const;
    Vec3 Centre(int i, int j, int k) const {
        return {origin.x + (i + 0.5) * step, origin.y + (j + 0.5) * step, origin.z + (k + 0.5) * step};
    }
    Vec3 Centre(std::size_t index) const;
    // The cell holding a point; false when it lies outside the lattice.
    bool CellOf(const Vec3& p, std::size_t& index) const;
    // Every cell of the outermost layer.
    std::vector<std::size_t> BorderCells() const;
    // The neighbour in a direction; false at the lattice's edge.
    bool Neighbour(std::size_t index, int direction, std::size_t& out) const;

    bool Solid(std::size_t index) const { return state_[index] & SOLID; }
    void SetSolid(std::size_t index) { state_[index] |= SOLID; }
    bool Reached(std::size_t index) const { return state_[index] & REACHED; }

    // Breadth-first fill of the empty cells from the seeds; each reached cell
    // remembers the direction back toward the seed it came from.
    void Flood(const std::vector<std::size_t>& seeds);
    // The path from a reached cell back to its seed, as cell indices.
    std::vector<std::size_t> PathToSeed(std::size_t index) const;

private:
    static constexpr std::uint8_t SOLID = 1, REACHED = 2;
    // Bits 2 to 4 hold the direction back toward the seed, plus one (0: a seed).
    static int BackDirection(std::uint8_t s) { return ((s >> 2) & 7) - 1; }

    void MarkRange(const Vec3& low, const Vec3& high, const BrushSolid* brush);

    std::vector<std::uint8_t> state_;
};
