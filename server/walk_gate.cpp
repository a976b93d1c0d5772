/*
 * Decides whether the compile tools may run on a map, by testing that the player can walk from the
 * start to every placed module. The map is loaded, the modules are collected from the layout and
 * the foundry, and the walker is run with their probes. True lets the build go on; false comes
 * after messages that say why, whether modules were missed or the check itself could not be done.
 */
#include "server/walk_gate.h"

#include <cstdio>

#include "checks/leak_checker.h"
#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "foundation/path_parts.h"
#include "platform/files.h"
#include "platform/messages.h"

bool WalkGate::Check(const std::string& map_path, const Template& layout, const Foundry& foundry,
                     const FoundrySummary& units, const std::string& game_dir) {
    const std::string not_run = "the compile tools were not run";
    const std::string shown = platform::DisplayPath(map_path);
    MapGeometry map;
    std::string why;
    Status status;
    // status carries the first failure through the steps: each later step on the map runs only
    // while it is good, and one branch below reports it.
    if (!map.Load(map_path, &why)) status = Status::Failure(why);
    WalkLayout placed;
    placed.Collect(layout, foundry,
                   {units.quantum_unit_x, units.quantum_unit_y, units.quantum_unit_z});
    WalkChecker walk;
    WalkResult result;
    if (status) status = walk.Build(map, game_dir);
    // Probes takes the walker, so this must follow its Build.
    if (status) status = walk.CheckLevel(map, placed.Probes(walk), result);
    // A check that could not be completed stops the build just as a missed module does.
    if (!status) {
        platform::ShowError("cannot walk " + shown + ": " + status.Text() + "; " + not_run);
        return false;
    }
    placed.Tally(walk);
    char share[32];
    std::snprintf(share, sizeof share, "%.0f%%", 100.0 * result.Share());
    const std::size_t unreached = placed.UnreachedModules();
    // The verdict rests on modules alone. The share is only shown, and a map can pass with less
    // than 100% of its standing places reached.
    if (unreached == 0) {
        platform::ShowInfo("walk check: every placed module of " + shown +
                           " is reached on foot from the player start (" + share +
                           " of its standing places)");
        return true;
    }
    platform::ShowError("walk check: " + std::to_string(unreached) + " of " +
                        std::to_string(placed.modules.size()) + " placed modules of " + shown +
                        " cannot be reached on foot from the player start");
    const std::vector<std::string> lines = placed.Report();
    for (std::size_t i = 0; i < lines.size() && i < MAX_NAMED; ++i)
        platform::ShowError("  " + lines[i]);
    if (lines.size() > MAX_NAMED)
        platform::ShowError("  and " + std::to_string(lines.size() - MAX_NAMED) + " more modules");
    PathParts parts;
    parts.Split(map_path);
    // Composing without the extension puts the file beside the map: maps/a.map gives
    // maps/a_unreached.pts.
    const std::string points =
        parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + "_unreached.pts";
    // The point file is only an aid: failing to write it adds a message, and the result is false
    // either way.
    if (LeakChecker::WritePointFile(points, result.unreached, &why))
        platform::ShowError("  the places not reached are in " + platform::DisplayPath(points) +
                            " (load it in your level editor)");
    else
        platform::ShowError("  cannot write " + points + ": " + why);
    platform::ShowError("  foundry check " + platform::DisplayPath(foundry.directory) +
                        " names the pieces of the foundry a player cannot walk");
    platform::ShowError("  " + not_run + " (server --no-walk-check skips this check)");
    return false;
}
