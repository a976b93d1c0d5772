/*
 * Turns the lines of a [population] section into a list of weighted classes, or falls back to a
 * built-in list. Load, Parse and Read differ in where the section comes from and all end in Build,
 * which does the checking, except that Load takes the defaults at once when there is no file.
 * Entries with a weight of zero never reach the finished table. The queries hand out pointers into
 * entries, so their results must not outlive a change to that vector.
 */
#include "gameplay/population_table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"
#include "platform/profile.h"

namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, so a char has to pass through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Leaves kind alone when the word is no kind, which lets Build try the same word as something
// else.
bool KindFromWord(const std::string& word, PopulationKind& kind) {
    static const std::pair<const char*, PopulationKind> words[] = {
        {"monster", PopulationKind::Monster}, {"health", PopulationKind::Health},
        {"armor", PopulationKind::Armor},     {"ammo", PopulationKind::Ammo},
        {"weapon", PopulationKind::Weapon}};
    for (const auto& [w, k] : words)
        if (word == w) {
            kind = k;
            return true;
        }
    return false;
}

// The kind a class name says by its prefix.
bool KindFromClass(const std::string& name, PopulationKind& kind) {
    // rfind from position 0 can match at the start only, so it serves as a prefix test.
    const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("monster_")) kind = PopulationKind::Monster;
    else if (starts("item_health")) kind = PopulationKind::Health;
    else if (starts("item_armor")) kind = PopulationKind::Armor;
    else if (starts("ammo_")) kind = PopulationKind::Ammo;
    else if (starts("weapon_")) kind = PopulationKind::Weapon;
    else return false;
    return true;
}

bool PlainName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
}

// Takes digits only, so no sign gets through. Six digits at most keep atoi far inside the range of
// int and still admit MAX_POINTS; value is untouched on failure.
bool ParseNumber(const std::string& word, int& value) {
    if (word.empty() || word.size() > 6) return false;
    if (!std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    value = std::atoi(word.c_str());
    return true;
}

// The game's own values: a monster's hit points as it spawns, the health or
// armor an item gives, the rounds a box of ammunition holds.
const std::pair<const char*, int> GAME_POINTS[] = {
    {"monster_soldier_light", 20},  {"monster_soldier", 30},      {"monster_soldier_ss", 40},
    {"monster_infantry", 100},      {"monster_flyer", 50},        {"monster_flipper", 50},
    {"monster_parasite", 175},      {"monster_gunner", 175},      {"monster_chick", 175},
    {"monster_floater", 200},       {"monster_berserk", 240},     {"monster_hover", 240},
    {"monster_brain", 300},         {"monster_medic", 300},       {"monster_mutant", 300},
    {"monster_gladiator", 400},     {"monster_tank", 750},        {"monster_tank_commander", 1000},
    {"monster_supertank", 1500},    {"monster_boss2", 2000},      {"monster_jorg", 3000},
    {"monster_makron", 3000},
    {"item_health_small", 2},       {"item_health", 10},          {"item_health_large", 25},
    {"item_health_mega", 100},
    {"item_armor_shard", 2},        {"item_armor_jacket", 25},    {"item_armor_combat", 50},
    {"item_armor_body", 100},
    {"ammo_shells", 10},            {"ammo_bullets", 50},         {"ammo_grenades", 5},
    {"ammo_rockets", 5},            {"ammo_cells", 50},           {"ammo_slugs", 10},
};

}  // namespace

int PopulationTable::GamePoints(const std::string& classname) {
    for (const auto& [name, points] : GAME_POINTS)
        if (classname == name) return points;
    // Zero means unknown, which Worth replaces with a fallback.
    return 0;
}

std::vector<const PopulationEntry*> PopulationTable::WeaponOrder() const {
    std::vector<const PopulationEntry*> weapons = OfKind(PopulationKind::Weapon);
    // The sort must be stable to keep table order within a tier: of the defaults, the supershotgun
    // stays ahead of the machinegun, both tier 2.
    std::stable_sort(weapons.begin(), weapons.end(),
                     [](const PopulationEntry* a, const PopulationEntry* b) { return a->tier < b->tier; });
    return weapons;
}

PopulationTable PopulationTable::Defaults() {
    using K = PopulationKind;
    PopulationTable t;
    // The columns are class, kind, weight, tier and ammunition. The points are left at 0 here and
    // filled in below from GAME_POINTS, so the values stand in one place.
    t.entries = {
        {"monster_soldier_light", K::Monster, 4, 1, ""},
        {"monster_soldier", K::Monster, 4, 1, "ammo_shells"},
        {"monster_soldier_ss", K::Monster, 3, 2, "ammo_bullets"},
        {"monster_infantry", K::Monster, 3, 2, ""},
        {"monster_parasite", K::Monster, 2, 3, ""},
        {"monster_gunner", K::Monster, 2, 3, ""},
        {"monster_berserk", K::Monster, 2, 3, ""},
        {"monster_chick", K::Monster, 1, 4, ""},
        {"item_health_small", K::Health, 2, 1, ""},
        {"item_health", K::Health, 4, 1, ""},
        {"item_health_large", K::Health, 2, 1, ""},
        {"item_armor_shard", K::Armor, 3, 1, ""},
        {"item_armor_jacket", K::Armor, 1, 1, ""},
        {"ammo_shells", K::Ammo, 4, 1, ""},
        {"ammo_bullets", K::Ammo, 4, 1, ""},
        {"ammo_grenades", K::Ammo, 2, 1, ""},
        {"ammo_rockets", K::Ammo, 2, 1, ""},
        {"ammo_cells", K::Ammo, 2, 1, ""},
        {"ammo_slugs", K::Ammo, 1, 1, ""},
        {"weapon_shotgun", K::Weapon, 1, 1, "ammo_shells"},
        {"weapon_supershotgun", K::Weapon, 1, 2, "ammo_shells"},
        {"weapon_machinegun", K::Weapon, 1, 2, "ammo_bullets"},
        {"weapon_chaingun", K::Weapon, 1, 3, "ammo_bullets"},
        {"weapon_grenadelauncher", K::Weapon, 1, 3, "ammo_grenades"},
        {"weapon_rocketlauncher", K::Weapon, 1, 4, "ammo_rockets"},
        {"weapon_hyperblaster", K::Weapon, 1, 4, "ammo_cells"},
        {"weapon_railgun", K::Weapon, 1, 5, "ammo_slugs"},
    };
    for (PopulationEntry& e : t.entries) e.points = GamePoints(e.classname);
    return t;
}

Status PopulationTable::Load(const std::string& path) {
    if (!platform::FileExists(path)) {
        *this = Defaults();
        return Status::Ok();
    }
    std::string text;
    if (const Status read = platform::ReadFile(path, text); !read)
        return Status::Failure("cannot read the population table", path, read.SystemError());
    return Parse(text, path);
}

Status PopulationTable::Parse(const std::string& text, const std::string& name) {
    return Build(platform::ProfileSectionLines(text, SECTION), name);
}

Status PopulationTable::Read(const FoundrySummary& summary, const std::string& path) {
    return Build(summary.population, path);
}

Status PopulationTable::Build(const std::optional<std::vector<platform::ProfileLine>>& section,
                              const std::string& name) {
    const PopulationTable defaults = Defaults();
    // No section at all means the defaults, but a section that is present replaces them entirely:
    // classes it does not name are gone, and an empty one gives an empty table.
    if (!section) {
        *this = defaults;
        return Status::Ok();
    }
    // Gathers the lines apart from entries, so a refused line leaves the table as it was.
    std::vector<PopulationEntry> read;
    int number = 0;
    // Captures number by reference, so the message carries the line the loop has reached.
    const auto refuse = [&](const std::string& why) {
        return Status::Failure(name + ":" + std::to_string(number) + ": [population] " + why, name);
    };
    for (const platform::ProfileLine& entry : *section) {
        number = entry.number;
        const std::string& line = entry.text;
        const auto equals = line.find('=');
        if (equals == std::string::npos) return refuse("line without \"=\": " + line);
        PopulationEntry e;
        e.classname = Lower(Trim(line.substr(0, equals)));
        if (!PlainName(e.classname))
            return refuse("class name \"" + e.classname +
                          "\" must be letters, digits and _ only");
        const auto known = std::find_if(defaults.entries.begin(), defaults.entries.end(),
                                        [&](const PopulationEntry& d) { return d.classname == e.classname; });
        bool kind_known = known != defaults.entries.end();
        // A default class starts from its whole entry, so what the line omits keeps its value:
        // "monster_soldier = 7" changes the weight and keeps tier 1, 30 points and ammo_shells.
        // Another class has to show its kind by its prefix or by a word further on.
        if (kind_known) e = *known;
        else kind_known = KindFromClass(e.classname, e.kind);
        // Gives points to classes that the game's values cover but the defaults do not, such as
        // monster_tank with 750.
        if (known == defaults.entries.end()) e.points = GamePoints(e.classname);
        std::istringstream words(line.substr(equals + 1));
        std::string word;
        // The weight is the one word with a fixed place; 0 is accepted here and acted on at the
        // end.
        if (!(words >> word) || !ParseNumber(word, e.weight))
            return refuse(e.classname + ": the value must begin with a whole number, the weight");
        bool tier_read = false, points_read = false;
        // Words are told apart by their form, so kind, tier and ammunition may come in any order.
        // Numbers depend on order: the first is the tier, the second the points. In "1 monster 4
        // 400" the weight is 1, the tier 4 and the points 400; without the 4, the 400 would be
        // refused as above MAX_TIER.
        while (words >> word) {
            word = Lower(word);
            int n = 0;
            if (KindFromWord(word, e.kind)) {
                kind_known = true;
            } else if (!tier_read && ParseNumber(word, n) && n >= 1 && n <= MAX_TIER) {
                e.tier = n;
                tier_read = true;
            } else if (tier_read && !points_read && ParseNumber(word, n) && n <= MAX_POINTS) {
                e.points = n;
                points_read = true;
            } else if (word.rfind("ammo_", 0) == 0 && PlainName(word)) {
                e.ammo = word;
            } else {
                return refuse(e.classname + ": \"" + word +
                              "\" is no kind (monster, health, armor, ammo, weapon), tier (1 to " +
                              std::to_string(MAX_TIER) + "), points after the tier (0 to " +
                              std::to_string(MAX_POINTS) + ") or ammunition class");
            }
        }
        if (!kind_known)
            return refuse(e.classname +
                          ": cannot tell its kind; add monster, health, armor, ammo or weapon");
        const auto same = std::find_if(read.begin(), read.end(), [&](const PopulationEntry& r) {
            return r.classname == e.classname;
        });
        // A repeated class takes its last line but keeps its first position, which matters because
        // table order breaks ties between weapons of one tier.
        if (same != read.end()) *same = e;
        else read.push_back(e);
    }
    entries.clear();
    // Weights of zero are dropped only now, after repeats are settled, so a later "= 0" line can
    // still take out a class that an earlier line put in.
    for (const PopulationEntry& e : read)
        if (e.weight > 0) entries.push_back(e);
    return Status::Ok();
}

// The pointers lead into entries itself, so a new Load, Parse or Read makes them invalid.
std::vector<const PopulationEntry*> PopulationTable::OfKind(PopulationKind kind) const {
    std::vector<const PopulationEntry*> out;
    for (const PopulationEntry& e : entries)
        if (e.kind == kind) out.push_back(&e);
    return out;
}

int PopulationTable::HighestTier() const {
    // Starts at 1 so that an empty table still gives a usable tier. The tiers of health, armor and
    // ammunition are passed over.
    int highest = 1;
    for (const PopulationEntry& e : entries)
        if (e.kind == PopulationKind::Monster || e.kind == PopulationKind::Weapon)
            highest = std::max(highest, e.tier);
    return highest;
}
