/*
 * Turns the text values of the gameplay settings into typed, range-checked fields. Mode is read
 * first, then the decimal settings, the whole-number ones, the next map and the deathmatch spawn
 * count; the first bad value ends the reading with a failure that names the key, the file and the
 * accepted form. Apart from mode, an empty text means not set and leaves the field as it was.
 * Fields are written as the reading goes, so after a failure those read earlier keep their new
 * values.
 */
#include "gameplay/gameplay_settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "foundation/level_name.h"
#include "foundation/config.h"

namespace {

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 127 can
    // be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A decimal number from low to high, nothing else on the line.
bool ParseDecimal(const std::string& text, double low, double high, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    // strtod also reads "inf" and "nan", and a NaN passes both range comparisons, so finiteness
    // needs its own test. Blanks after the number were skipped above, but "0.5x" still stops at
    // the x and is refused.
    if (!end || *end != '\0' || !std::isfinite(read) || read < low || read > high) return false;
    // Written only on success, so a refused text leaves the caller's value alone.
    value = read;
    return true;
}

// A whole number from low to high.
bool ParseWhole(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long read = std::strtol(text.c_str(), &end, 10);
    // A number too big for long comes back from strtol as LONG_MAX or LONG_MIN, which the narrow
    // bounds used here refuse. "3.5" stops at the point and is refused as well.
    if (!end || *end != '\0' || read < low || read > high) return false;
    value = read;
    return true;
}

}  // namespace

Status GameplaySettings::Read(const Config& settings) {
    const std::string& file = settings.settings_path;
    const std::string where = " in " + file;
    // Case is ignored, so "Coop" matches; an empty mode matches nothing and is refused.
    const std::string mode_text = Lower(settings.gameplay_mode);
    if (mode_text == "single") mode = GameplayMode::Single;
    else if (mode_text == "deathmatch") mode = GameplayMode::Deathmatch;
    else if (mode_text == "coop") mode = GameplayMode::Coop;
    else if (mode_text == "all") mode = GameplayMode::All;
    else
        return Status::Failure("setting mode" + where + " is \"" + mode_text +
                                   "\": it must be single, deathmatch, coop or all",
                               file);
    const auto refuse = [&](const char* key, const std::string& text, const std::string& what) {
        return Status::Failure("setting " + std::string(key) + where + " is \"" + text +
                                   "\": it must be " + what,
                               file);
    };
    // One row per setting: text refers to the string held by the Config, value points to where the
    // parsed number goes.
    struct Decimal {
        const char* key;
        const std::string& text;
        double* value;
        double high;
        const char* what;
    };
    // monsters is optional and has no double to point at while unset, so its number lands here
    // first.
    double per_module = 0;
    const Decimal decimals[] = {
        {"monsters", settings.gameplay_monsters, &per_module, MAX_SHARE, "the expected count per module"},
        {"items", settings.gameplay_items, &items, MAX_SHARE, "the expected count per module"},
        {"density", settings.gameplay_density, &density, 4.0, "monsters per 256 x 256 cell of floor on medium"},
        {"health", settings.gameplay_health, &health, 1000.0, "health points per 100 monster hit points"},
        {"armor", settings.gameplay_armor, &armor, 1000.0, "armor points per 100 monster hit points"},
        {"ammo", settings.gameplay_ammo, &ammo, MAX_SHARE, "boxes of ammunition per 100 monster hit points"},
        {"ambush", settings.gameplay_ambush, &ambush, 1.0, "the share of monsters waiting in ambush"},
    };
    for (const Decimal& d : decimals) {
        if (d.text.empty()) continue;
        if (!ParseDecimal(d.text, 0.0, d.high, *d.value))
            return refuse(d.key, d.text,
                          "a number from 0 to " + std::to_string(static_cast<long>(d.high)) + " (" +
                              d.what + ")");
        // Reached only when the text was given, so an unset monsters stays distinct from an
        // explicit 0.
        if (d.value == &per_module) monsters = per_module;
    }
    struct Whole {
        const char* key;
        const std::string& text;
        int* value;
        long low, high;
        const char* what;
    };
    const Whole wholes[] = {
        {"first_weapons", settings.gameplay_first_weapons, &first_weapons, 0, 64,
         "the weapon kinds of a pack's first level"},
        {"early_tier", settings.gameplay_early_tier, &early_tier, 1, 16,
         "the highest weapon tier before a pack's second half"},
    };
    for (const Whole& w : wholes) {
        if (w.text.empty()) continue;
        long n = 0;
        if (!ParseWhole(w.text, w.low, w.high, n))
            return refuse(w.key, w.text,
                          "a whole number from " + std::to_string(w.low) + " to " +
                              std::to_string(w.high) + " (" + w.what + ")");
        *w.value = static_cast<int>(n);
    }
    // An empty name is valid and skips the name check.
    next_map = settings.gameplay_next_map;
    if (!next_map.empty() && !LevelName::IsMapName(next_map))
        return Status::Failure("setting next_map" + where + " is \"" + next_map +
                                   "\": it must be a level name (" + LevelName::RULE +
                                   "), or such names joined by /",
                               file);
    const std::string& spawns = settings.gameplay_dm_spawns;
    if (!spawns.empty()) {
        long n = 0;
        if (!ParseWhole(spawns, 0, MAX_DM_SPAWNS, n))
            return refuse("dm_spawns", spawns,
                          "a whole number from 0 (one per four modules) to " +
                              std::to_string(MAX_DM_SPAWNS));
        // The narrowing loses nothing, as ParseWhole has held n between 0 and MAX_DM_SPAWNS.
        dm_spawns = static_cast<int>(n);
    }
    return Status::Ok();
}
