#pragma once
// What the writers put into an assembled map: counts of entities, brushes and
// player starts, and the range of the coordinates they wrote.
#include <algorithm>
#include <cstdint>

struct MapStats {
    std::int64_t entities = 0;
    std::int64_t brushes = 0;
    std::int64_t player_starts = 0;
    bool has_coordinates = false;
    double lowest = 0.0;
    double highest = 0.0;

    virtual ~MapStats() = default;

    void AddCoordinate(double v) {
        lowest = has_coordinates ? std::min(lowest, v) : v;
        highest = has_coordinates ? std::max(highest, v) : v;
        has_coordinates = true;
    }
};
