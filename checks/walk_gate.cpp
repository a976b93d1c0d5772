/*
 * Loads a map, builds the walk over it and checks the level, stopping at the first step that
 * fails, then turns the result into a verdict and a point file. The layout's probes are taken from
 * the walk once it is built, and its tally once the level is checked.
 */
#include "checks/walk_gate.h"

#include "checks/point_file.h"
#include "foundation/kept_to_exit.h"
#include "platform/files.h"

WalkReport WalkGate::Check(const std::string& map_path, const WalkLayout& placed,
                           bool with_layout) const {
    WalkReport report;
    report.placed = placed;
    report.points = PointsPath(map_path);
    const KeptToExit<MapGeometry> kept_map;
    MapGeometry& map = *kept_map;
    if (report.status = map.Load(map_path, threads); !report.status) {
        report.read_failed = true;
        return report;
    }
    const KeptToExit<WalkChecker> kept_walk;
    WalkChecker& walk = *kept_walk;
    walk.SetJump(jump);
    walk.SetThreads(threads);
    report.status = walk.Build(map, game_directory);
    if (report.status)
        report.status = walk.CheckLevel(map, report.placed.Probes(walk), report.result);
    // passed is still false here, and an earlier walk's point file stays on disk.
    if (!report.status) return report;
    report.placed.Tally(walk);
    report.passed = with_layout ? report.placed.UnreachedModules() == 0
                                : report.result.unreached.empty();
    // With a layout, 3 places can stay unreached while no module does: that passes, and the file
    // is deleted unless points_on_pass is set.
    if (report.result.unreached.empty() || (report.passed && !points_on_pass)) {
        // No stale places from an earlier walk.
        report.points_removed = platform::DeleteFile(report.points);
    } else if (const Status written = PointFile::Write(report.points, report.result.unreached)) {
        report.points_written = true;
    } else {
        report.points_error = written.Message();
        // Matters only under points_on_pass, where a walk that had passed now fails because its
        // places could not be saved.
        report.passed = false;
    }
    return report;
}

std::string WalkGate::PointsPath(const std::string& map_path) {
    return PointFile::Beside(map_path, "_unreached.pts");
}
