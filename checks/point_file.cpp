/*
 * Names a point file after its map and writes the points to it as text, built whole in memory
 * first.
 */
#include "checks/point_file.h"

#include "foundation/path_parts.h"
#include "platform/files.h"

std::string PointFile::Beside(const std::string& map_path, const std::string& suffix) {
    PathParts parts;
    parts.Split(map_path);
    return parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + suffix;
}

Status PointFile::Write(const std::string& path, const std::vector<Vec3>& points) {
    std::string text;
    for (const Vec3& p : points)
        text += MapGeometry::FormatNumber(p.x) + " " + MapGeometry::FormatNumber(p.y) + " " +
                MapGeometry::FormatNumber(p.z) + "\n";
    // An atomic write means a level editor does not read a half-written list of points.
    if (const Status written = platform::WriteFileAtomically(path, text); !written)
        return Status::Failure(written.SystemError(), path);
    return Status::Ok();
}
