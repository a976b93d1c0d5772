#pragma once
// The leak check of a map file as the programs run it: read the map, check
// it, keep its trail file beside it (written on a leak, an earlier one
// removed when there is none) and hand back what to tell the user. The
// gate prints nothing; the server and the foundry tool show the report.
#include <string>
#include <vector>

#include "checks/leak_checker.h"
#include "foundation/grid_pos.h"
#include "foundation/status.h"
#include "growth/template.h"

struct LeakReport {
    // Failed: the map could not be read (read_failed) or checked; the
    // message is the reader's or the checker's.
    Status status;
    bool read_failed = false;
    LeakResult result;
    // What the check warns of (also when the check failed part way), each
    // with the map and, where there is one, its line.
    std::vector<Status> warnings;
    // On a leak: which entity leaks, where, and where its trail went.
    std::vector<std::string> leak;
    std::string trail;           // the trail file beside the map
    bool removed_trail = false;  // no leak: the trail of an earlier one was removed

    bool Sealed() const { return !status.Failed() && !result.leaked; }
};

class LeakGate {
   public:
    // The game folder whose .wal textures give faces their contents; empty: none.
    std::string game_directory;
    // The threads the check shares its work over.
    unsigned threads = 1;

    virtual ~LeakGate() = default;

    LeakReport Check(const std::string& map_path) const;

    // The trail file beside a map: its path with the extension ".pts".
    static std::string TrailPath(const std::string& map_path);
    // In a level assembled from layout (cells of quantum units, placed as the
    // client places them), the last filled cell the trail passes through on
    // its way to the void: where the level is open. False when the trail
    // touches no filled cell.
    static bool TrailExitCell(const std::vector<Vec3>& trail, const Template& layout,
                              const GridPos& quantum, GridPos& cell);

   private:
    // Writes the trail of a leak (none without an entity in empty space,
    // where an earlier one is removed) and returns the lines telling it.
    static std::vector<std::string> TellLeak(const std::string& map_path,
                                             const LeakResult& result);
};
