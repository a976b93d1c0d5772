/*
 * Runs a map file through the leak check and turns the outcome into a LeakReport, with the trail
 * file on disk kept in step. Check loads the map, hands it to a LeakChecker and gathers the
 * warnings; a leak then goes to TellLeak, which writes or deletes the trail, while a map without
 * one has any trail at that path deleted. TrailExitCell is separate from that run: it takes a
 * finished trail and maps its points back to the cells of a layout.
 */
#include "checks/leak_gate.h"

#include <algorithm>
#include <cmath>

#include "checks/point_file.h"
#include "foundation/kept_to_exit.h"
#include "mapfile/level_placement.h"
#include "platform/files.h"

LeakReport LeakGate::Check(const std::string& map_path) const {
    LeakReport report;
    report.trail = TrailPath(map_path);
    const KeptToExit<MapGeometry> kept_map;
    MapGeometry& map = *kept_map;
    // A map that cannot be read returns here with no warnings and a default result. The trail file
    // on disk is left as it was, since nothing new is known about the map.
    if (report.status = map.Load(map_path, threads); !report.status) {
        report.read_failed = true;
        return report;
    }
    LeakChecker checker;
    checker.game_directory = game_directory;
    checker.threads = threads;
    report.status = checker.Check(map, report.result);
    // Taken before the status is tested, so a check that failed part way still passes on what it
    // had found.
    report.warnings = LeakChecker::ReportWarnings(map_path, report.result);
    if (!report.status) return report;
    if (report.result.leaked)
        report.leak = TellLeak(map_path, report.result);
    else
        // The trail of an earlier map's leak would mislead a level editor.
        report.removed_trail = platform::DeleteFile(report.trail);
    return report;
}

std::string LeakGate::TrailPath(const std::string& map_path) {
    return PointFile::Beside(map_path, ".pts");
}

std::vector<std::string> LeakGate::TellLeak(const std::string& map_path,
                                            const LeakResult& result) {
    const std::string points = TrailPath(map_path);
    if (result.no_entity_in_space) {
        std::vector<std::string> lines{
            map_path + ": leak: " + result.why +
            ", so the compiler has nothing to flood from: it calls the map leaked and writes "
            "no trail (put a light or the player start inside the level)"};
        if (platform::DeleteFile(points))
            lines.push_back("  removed the trail " + points + " of an earlier leak");
        return lines;
    }
    std::vector<std::string> lines{map_path + ":" + std::to_string(result.entity_line) +
                                   ": leak: the " + result.entity + " at " +
                                   LeakChecker::Describe(result.origin) + " reaches the void at " +
                                   LeakChecker::Describe(result.exit)};
    // A failed write only changes the line told: the report's status stays good and the leak
    // stands.
    if (const Status written = PointFile::Write(points, result.trail))
        lines.push_back("  the trail is in " + points + " (load it in your level editor)");
    else
        lines.push_back("  cannot write the trail " + points + ": " + written.Message());
    return lines;
}

bool LeakGate::TrailExitCell(const std::vector<Vec3>& trail, const Template& layout,
                             const GridPos& quantum, GridPos& cell) {
    if (quantum.x <= 0 || quantum.y <= 0 || quantum.z <= 0) return false;
    const LevelPlacement::Offset offset = LevelPlacement::For(layout.bounds.size, quantum);
    const auto index = [](double v, double shift, double q) {
        // The clamp comes before the cast because converting a double outside the range of int32
        // is undefined. With a shift of 0 and a q of 64, a v of -5 gives -1, which marks a point
        // before the first cell.
        return static_cast<std::int32_t>(std::clamp(std::floor((v - shift) / q), -1.0, 1e6));
    };
    bool found = false;
    // The trail is a polyline; sample each leg finely enough to see every
    // cell it crosses.
    for (std::size_t i = 0; i < trail.size(); ++i) {
        // The last point has no successor and is paired with itself, so a trail of a single point
        // is still sampled.
        const Vec3 a = trail[i], b = i + 1 < trail.size() ? trail[i + 1] : trail[i];
        const Vec3 d = b - a;
        const double length = std::sqrt(d.Dot(d));
        // Samples lie less than 8 units apart until the cap: a leg of 100 units gets 13 steps of
        // about 7.7. The cap of 1e5 bounds the work on a very long leg.
        const int steps = 1 + static_cast<int>(std::min(length / 8.0, 1e5));
        for (int k = 0; k <= steps; ++k) {
            const Vec3 p = a + d * (static_cast<double>(k) / steps);
            const GridPos at{index(p.x, static_cast<double>(offset.x), quantum.x),
                             index(p.y, static_cast<double>(offset.y), quantum.y),
                             index(p.z, static_cast<double>(offset.z), quantum.z)};
            // Each filled cell overwrites the one before, so the last along the trail remains. The
            // bounds test must come first, as the index may be -1 or past the layout.
            if (layout.Contains(at) && layout.CellAt(at).module_id != 0) {
                cell = at;
                found = true;
            }
        }
    }
    return found;
}
