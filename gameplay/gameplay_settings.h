#pragma once
// The [gameplay] section of Velloran.INI: what a level holds besides its
// rooms. monsters and items are the expected number per module (1.5 gives
// one or two), mode chooses which kinds of game the level is set up for,
// next_map is the level the exit leads to (empty: the level itself), and
// dm_spawns the number of deathmatch spawns (0: one per four modules, at
// least 4, at most 32).
#include <string>

#include "foundation/status.h"

class Config;

enum class GameplayMode { Single, Deathmatch, Coop, All };

class GameplaySettings {
   public:
    static constexpr const char* SECTION = "gameplay";
    static constexpr double MAX_SHARE = 16.0;
    static constexpr int MAX_DM_SPAWNS = 64;

    GameplayMode mode = GameplayMode::All;
    double monsters = 1.0;
    double items = 1.0;
    std::string next_map;
    int dm_spawns = 0;

    virtual ~GameplaySettings() = default;

    // Takes the section's values as the settings' loader read them from the
    // file settings.settings_path. Values out of range are refused, naming
    // the key and the file.
    Status Read(const Config& settings);

    bool Single() const { return mode == GameplayMode::Single || mode == GameplayMode::Coop || mode == GameplayMode::All; }
    bool Coop() const { return mode == GameplayMode::Coop || mode == GameplayMode::All; }
    bool Deathmatch() const { return mode == GameplayMode::Deathmatch || mode == GameplayMode::All; }
};
