#pragma once
// The [gameplay] section of Velloran.INI: what a level holds besides its
// rooms. mode chooses which kinds of game the level is set up for, next_map
// is the level the exit leads to (empty: the level itself), and dm_spawns
// the number of deathmatch spawns (0: one per four modules, at least 4, at
// most 32).
//
// Single play is budgeted against the fight on medium skill: density
// monsters per cell of floor the player walks (monsters, when set, gives a
// number per module instead), health and armor points and boxes of
// ammunition per 100 hit points of the monsters, and the share of monsters
// that wait in ambush. first_weapons is the number of weapon kinds a level
// on its own and a pack's first level offer (each later level one more);
// no weapon of a tier above early_tier comes before a pack's second half.
// items is the expected number of deathmatch supplies per module.
#include <optional>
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
    std::optional<double> monsters;
    double density = 0.25;
    double health = 25.0;
    double armor = 10.0;
    double ammo = 1.0;
    double ambush = 0.2;
    int first_weapons = 3;
    int early_tier = 3;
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
