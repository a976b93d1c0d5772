#pragma once
// What a level may be populated with: the classes of monsters, health,
// armor, ammunition and weapons, each with a weight (how often it is chosen
// against the others of its kind) and a tier (how far into the level it may
// first appear: tier 1 at the start, higher tiers farther away). A weapon
// names the ammunition it fires; a monster the ammunition it drops, whose
// weapon is placed before it.
//
// A foundry's summary.INI may replace the defaults with a [population]
// section, one class a line:
//     monster_soldier = 4
//     monster_tank = 1 monster 5
//     weapon_bfg = 1 weapon 6 ammo_cells
//     monster_gladiator = 1 monster 4 400
// The value is the weight, then optionally the kind (monster, health,
// armor, ammo or weapon), the tier, the points and the ammunition class.
// Classes the game knows need only the weight; a weight of 0 leaves a class
// out. The points are a monster's hit points, the health or armor an item
// gives, the rounds in a box of ammunition.
//
// A weapon's tier orders the weapons (the shotgun first): a level offers the
// first few, a later level of a pack the next ones too.
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundry_summary.h"
#include "foundation/status.h"
#include "platform/profile.h"

enum class PopulationKind { Monster, Health, Armor, Ammo, Weapon };

struct PopulationEntry {
    std::string classname;
    PopulationKind kind = PopulationKind::Monster;
    int weight = 1;
    int tier = 1;
    std::string ammo;  // a weapon's ammunition; the ammunition a monster drops
    int points = 0;

    // The points a budget counts: a class of unknown points counts as an
    // infantry soldier (100 hit points), a stimpack or an armor shard.
    int Worth() const {
        if (points > 0) return points;
        return kind == PopulationKind::Monster ? 100 : 2;
    }
};

class PopulationTable {
   public:
    static constexpr const char* SECTION = "population";
    static constexpr int MAX_TIER = 16;
    static constexpr int MAX_POINTS = 100000;

    std::vector<PopulationEntry> entries;

    virtual ~PopulationTable() = default;

    // The Quake II classes, every one of the player's size or smaller, so
    // that a place where a player stands holds any of them.
    static PopulationTable Defaults();
    // The [population] section of the summary file at path, or the defaults
    // when the file or the section is absent. A line that cannot be read is
    // refused with its line number.
    Status Load(const std::string& path);
    // Parses summary text (as Load, for a file already read).
    Status Parse(const std::string& text, const std::string& name);
    // The section as the settings' loader read it from the summary.INI at path.
    Status Read(const FoundrySummary& summary, const std::string& path);

    // The entries of one kind, in table order.
    std::vector<const PopulationEntry*> OfKind(PopulationKind kind) const;
    // The highest tier of a monster or weapon (at least 1).
    int HighestTier() const;
    // The weapons in the order a player meets them: by tier, then table order.
    std::vector<const PopulationEntry*> WeaponOrder() const;
    // The game's points for a class it knows (0 for another).
    static int GamePoints(const std::string& classname);

   private:
    // The table of the section's lines, or the defaults without the section.
    Status Build(const std::optional<std::vector<platform::ProfileLine>>& section,
                 const std::string& name);
};
