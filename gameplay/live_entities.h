#pragma once
// Which of a map's entities the game keeps alive in a co-op game at the
// hardest skill, where a level holds the most: the world, the players' slots
// and bodies, and every entity of the map but those the compiler folds into
// the world (func_group), those the game frees as it spawns them (lights
// nobody switches, deathmatch spawns, info_null, info_notnull without a
// name), those left out at hard skill or in co-op (the skill spawnflags), and
// the marks velloran removes. A freed entity's slot is taken again at once,
// so it does not count.
#include <cstdint>
#include <string>

#include "foundation/quake2_facts.h"
#include "mapfile/map_geometry.h"

class LiveEntities {
   public:
    // The game's own, before the map's: the world, the player slots, the
    // bodies it keeps for players who respawn and the player trail.
    static constexpr std::int64_t GAME_OWN = 1 + q2::MAX_CLIENTS + q2::COOP_BODY_QUEUE + q2::PLAYER_TRAIL;
    // Room kept for what the level spawns as it is played: shots, gibs,
    // dropped items, effects.
    static constexpr std::int64_t PLAY_ROOM = 96;
    // The most entities a level's map may bring so that it loads and plays.
    static constexpr std::int64_t MAP_BUDGET = q2::MAX_EDICTS - GAME_OWN - PLAY_ROOM;

    // Whether an entity of this class, spawnflags and name stays alive.
    static bool StaysLive(const std::string& classname, int spawnflags, bool named);
    static bool StaysLive(const MapEntity& entity);
    // The entities of a piece's map that stay alive in a level (worldspawn
    // not counted: it is the world; nor the piece's player starts, which the
    // client carries only for the start the gameplay stage counts itself).
    static std::int64_t Count(const MapGeometry& map);
};
