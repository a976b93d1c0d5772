#pragma once
// The walk check of an assembled level before the compile tools run: the
// player walks from the level's start, and every placed module must be
// reached on foot. A level with unreached modules is reported module by
// module (its map and cells) with the unreached places in a point file
// beside the map, and the build stops.
#include <string>

#include "foundation/foundry.h"
#include "foundation/foundry_summary.h"
#include "growth/template.h"

class WalkGate {
   public:
    // At most this many modules are named one by one.
    static constexpr std::size_t MAX_NAMED = 10;

    virtual ~WalkGate() = default;

    // True when every placed module is reached; otherwise (and when the map
    // cannot be walked) false after telling the user. game_dir gives the
    // textures' contents and may be empty.
    bool Check(const std::string& map_path, const Template& layout, const Foundry& foundry,
               const FoundrySummary& units, const std::string& game_dir);
};
