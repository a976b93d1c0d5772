#pragma once
// What Quake II itself fixes, kept once: the contents and surface bits a face
// carries, what stops the player, the player's box and moves, the world's
// bounds, and the limits of the compile tools and of the game. Every part of
// velloran that judges a map or a level against the game reads them here.
#include <cstdint>

namespace q2 {

// Contents bits (a face's first number, else its texture's).
constexpr int CONTENTS_SOLID = 1, CONTENTS_WINDOW = 2, CONTENTS_AUX = 4, CONTENTS_LAVA = 8,
              CONTENTS_SLIME = 16, CONTENTS_WATER = 32, CONTENTS_MIST = 64,
              CONTENTS_AREAPORTAL = 0x8000, CONTENTS_PLAYERCLIP = 0x10000,
              CONTENTS_MONSTERCLIP = 0x20000, CONTENTS_ORIGIN = 0x1000000,
              CONTENTS_DETAIL = 0x8000000, CONTENTS_TRANSLUCENT = 0x10000000;
// Surface flags (a face's second number, else its texture's).
constexpr int SURF_LIGHT = 1, SURF_SLICK = 2, SURF_SKY = 4, SURF_WARP = 8, SURF_TRANS33 = 0x10,
              SURF_TRANS66 = 0x20, SURF_FLOWING = 0x40, SURF_NODRAW = 0x80, SURF_HINT = 0x100,
              SURF_SKIP = 0x200;
// What stops a player: solid, window and player clip.
constexpr int MASK_PLAYERSOLID = CONTENTS_SOLID | CONTENTS_WINDOW | CONTENTS_PLAYERCLIP;
// What stops a monster: solid, window and monster clip.
constexpr int MASK_MONSTERSOLID = CONTENTS_SOLID | CONTENTS_WINDOW | CONTENTS_MONSTERCLIP;

// The player's standing box around its origin, and its crouched height.
constexpr double PLAYER_HALF_WIDTH = 16, PLAYER_BELOW = 24, PLAYER_ABOVE = 32;
constexpr double PLAYER_CROUCHED_HEIGHT = 28;
// The highest step the player walks up, the rise of a jump, the steepest
// floor (least normal z) it stands on, and how far the game raises a spawn.
constexpr double STEP_HEIGHT = 18;
constexpr double JUMP_HEIGHT = 45;
constexpr double MIN_FLOOR_NORMAL_Z = 0.7;
constexpr double SPAWN_RAISE = 9;
// The engine keeps a moving box this far off every surface: a box that
// touches a brush counts as blocked by it.
constexpr double CONTACT_DISTANCE = 0.03125;
// How far below a monster's box its walk code looks for ground under each
// corner: a corner with nothing within this is over a drop.
constexpr double MONSTER_GROUND_REACH = 18;

// The world: every brush within -WORLD_LIMIT..WORLD_LIMIT on each axis.
constexpr std::int64_t WORLD_LIMIT = 4096;
constexpr std::int64_t WORLD_SPAN = 2 * WORLD_LIMIT;

// The compile tools' limits: map brushes, entities, the light data lump (one
// sample per LIGHT_SAMPLE_SIZE x LIGHT_SAMPLE_SIZE units of lit face,
// LIGHT_SAMPLE_BYTES a sample), and the radiosity patches of the light step.
constexpr std::int64_t MAX_MAP_BRUSHES = 8192;
constexpr std::int64_t MAX_MAP_ENTITIES = 2048;
constexpr std::int64_t MAX_MAP_LIGHTING = 0x200000;
constexpr double LIGHT_SAMPLE_SIZE = 16;
constexpr int LIGHT_SAMPLE_BYTES = 3;
constexpr std::int64_t MAX_PATCHES = 65535;
// The light step's default patch size: faces are cut into patches at most
// this many units on a side.
constexpr double PATCH_SIZE = 64;

// The game's limit of live entities (edicts) at once, of which the first
// are the world and a slot for each player (up to MAX_CLIENTS).
constexpr std::int64_t MAX_EDICTS = 1024;
constexpr std::int64_t MAX_CLIENTS = 8;
// The bodies a co-op or deathmatch game keeps for players who respawn, and
// the trail of the player's last positions that monsters follow.
constexpr std::int64_t COOP_BODY_QUEUE = 8;
constexpr std::int64_t PLAYER_TRAIL = 8;

}  // namespace q2
