/*
 * Decides from class, spawnflags and name whether an entity holds a slot, and counts those of a
 * map that do. Class names are compared in lower case.
 */
#include "gameplay/live_entities.h"

#include <cctype>
#include <cstdlib>

#include "gameplay/level_plan.h"

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

bool LiveEntities::StaysLive(const std::string& classname, int spawnflags, bool named) {
    const std::string cls = Lower(classname);
    if (cls.empty() || cls == "worldspawn" || cls == "func_group" || cls == "info_velloran_spot")
        return false;
    // Flags 256 and 512 together (768) leave an entity alive, while DEATHMATCH_ONLY (1792)
    // contains 1024 and rules it out.
    if (spawnflags & NOT_HARD) return false;
    if (cls == "info_player_deathmatch" || cls == "info_null") return false;
    if ((cls == "light" || cls == "info_notnull") && !named) return false;
    return true;
}

bool LiveEntities::StaysLive(const MapEntity& entity) {
    const std::string* flags = entity.Value("spawnflags");
    const std::string* name = entity.Value("targetname");
    // Missing or non-numeric flags count as 0, and an empty targetname as no name.
    return StaysLive(entity.ClassName(), flags ? std::atoi(flags->c_str()) : 0,
                     name && !name->empty());
}

std::int64_t LiveEntities::Count(const MapGeometry& map) {
    std::int64_t n = 0;
    for (const MapEntity& e : map.entities)
        n += StaysLive(e) && Lower(e.ClassName()) != "info_player_start";
    return n;
}
