/*
 * Shifts a level that would run past the world limit towards the negative side, axis by axis, and
 * tells whether it then fits.
 */
#include "mapfile/level_placement.h"

namespace {

std::int64_t AxisOffset(std::int32_t cells, std::int32_t unit) {
    const std::int64_t span = std::int64_t{cells} * unit;
    if (cells <= 0 || unit <= 0 || span <= LevelPlacement::WORLD_LIMIT) return 0;
    // Halving whole cells keeps the shift a multiple of the unit: 5 cells move by -2 units and
    // span -2 to 3.
    return -(std::int64_t{cells} / 2) * unit;
}

bool AxisFits(std::int32_t cells, std::int32_t unit) {
    const std::int64_t low = AxisOffset(cells, unit);
    const std::int64_t span = std::int64_t{cells} * unit;
    return low >= -LevelPlacement::WORLD_LIMIT && low + span <= LevelPlacement::WORLD_LIMIT;
}

}  // namespace

LevelPlacement::Offset LevelPlacement::For(const GridPos& size, const GridPos& units) {
    return {AxisOffset(size.x, units.x), AxisOffset(size.y, units.y), AxisOffset(size.z, units.z)};
}

bool LevelPlacement::Fits(const GridPos& size, const GridPos& units) {
    return AxisFits(size.x, units.x) && AxisFits(size.y, units.y) && AxisFits(size.z, units.z);
}
