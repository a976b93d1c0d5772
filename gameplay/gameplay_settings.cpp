#include "gameplay/gameplay_settings.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "foundation/level_name.h"
#include "foundation/config.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A share: a decimal number from 0 to MAX_SHARE, nothing else on the line.
bool ParseShare(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    return end && *end == '\0' && std::isfinite(value) && value >= 0.0 &&
           value <= GameplaySettings::MAX_SHARE;
}

}  // namespace

Status GameplaySettings::Read(const Config& settings) {
    const std::string& file = settings.settings_path;
    const std::string where = " in " + file;
    const std::string mode_text = Lower(settings.gameplay_mode);
    if (mode_text == "single") mode = GameplayMode::Single;
    else if (mode_text == "deathmatch") mode = GameplayMode::Deathmatch;
    else if (mode_text == "coop") mode = GameplayMode::Coop;
    else if (mode_text == "all") mode = GameplayMode::All;
    else
        return Status::Failure("setting mode" + where + " is \"" + mode_text +
                                   "\": it must be single, deathmatch, coop or all",
                               file);
    const std::tuple<const char*, const std::string&, double*> shares[] = {
        {"monsters", settings.gameplay_monsters, &monsters}, {"items", settings.gameplay_items, &items}};
    for (const auto& [key, text, value] : shares) {
        if (text.empty()) continue;
        if (!ParseShare(text, *value))
            return Status::Failure("setting " + std::string(key) + where + " is \"" + text +
                                       "\": it must be a number from 0 to 16 (the expected "
                                       "count per module)",
                                   file);
    }
    next_map = settings.gameplay_next_map;
    if (!next_map.empty() && !LevelName::IsMapName(next_map))
        return Status::Failure("setting next_map" + where + " is \"" + next_map +
                                   "\": it must be a level name (" + LevelName::RULE +
                                   "), or such names joined by /",
                               file);
    const std::string& spawns = settings.gameplay_dm_spawns;
    if (!spawns.empty()) {
        char* end = nullptr;
        const long n = std::strtol(spawns.c_str(), &end, 10);
        if (!end || *end != '\0' || n < 0 || n > MAX_DM_SPAWNS)
            return Status::Failure("setting dm_spawns" + where + " is \"" + spawns +
                                       "\": it must be a whole number from 0 (one per four "
                                       "modules) to " + std::to_string(MAX_DM_SPAWNS),
                                   file);
        dm_spawns = static_cast<int>(n);
    }
    return Status::Ok();
}
