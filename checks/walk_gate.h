#pragma once
// The walk check of a map file as the programs run it: read the map, walk
// it from its player start (probing the floors of a layout's cells when one
// is given), count what the layout's modules reach, and keep the places not
// reached in a point file beside the map. The gate prints nothing; the
// server and the foundry tool show the report.
//
// The verdict: with a layout, modules decide (a module is reached when the
// player gets into each of its cells, though not onto every crate); without
// one, every standing place counts.
#include <string>

#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "foundation/status.h"

struct WalkReport {
    // Failed: the map could not be read (read_failed) or walked.
    Status status;
    bool read_failed = false;
    WalkResult result;
    WalkLayout placed;  // the layout given, its places counted
    bool passed = false;

    // The point file of the places not reached, beside the map.
    std::string points;
    bool points_written = false;
    bool points_removed = false;  // an earlier walk's, as none is written now
    std::string points_error;     // the places could not be written

    // At most this many unreached modules are named one by one.
    static constexpr std::size_t MAX_NAMED = 10;
};

class WalkGate {
   public:
    // The game folder whose .wal textures give faces their contents; empty: none.
    std::string game_directory;
    // Whether the player may jump.
    bool jump = false;
    // The threads the walk's brushes are built over; the walk is the same
    // with any number.
    unsigned threads = 1;
    // Whether the places not reached are written when the walk passes too
    // (a crate top no one climbs); else a pass leaves no point file.
    bool points_on_pass = false;

    virtual ~WalkGate() = default;

    // Walks the map; with_layout says whether placed holds a layout.
    WalkReport Check(const std::string& map_path, const WalkLayout& placed, bool with_layout) const;

    // The point file of the places not reached beside a map: FILE_unreached.pts.
    static std::string PointsPath(const std::string& map_path);
};
