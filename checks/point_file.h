#pragma once
// A point file: the places a check found, one "x y z" line each, beside the
// map it checked, for the level editor to load over the map.
#include <string>
#include <vector>

#include "foundation/status.h"
#include "mapfile/map_geometry.h"

class PointFile {
   public:
    virtual ~PointFile() = default;

    // The point file beside a map: its path without the extension, then
    // suffix (".pts", "_unreached.pts").
    static std::string Beside(const std::string& map_path, const std::string& suffix);
    // Writes one "x y z" line per point, replacing the file atomically;
    // fails with the system's reason as the message, naming the file.
    static Status Write(const std::string& path, const std::vector<Vec3>& points);
};
