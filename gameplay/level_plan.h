#pragma once
// What the gameplay stage decided for a level: every entity it adds, each
// at a place of a module (or, for a start the piece brings along, at that
// start), and the start and exit modules.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Spawnflags of the game. A monster with AMBUSH waits where it stands until
// it sees the player; the skill flags leave the entity out in that game.
enum : int {
    AMBUSH = 1,
    NOT_EASY = 256,
    NOT_MEDIUM = 512,
    NOT_HARD = 1024,
    NOT_DEATHMATCH = 2048,
    // Left out in every single-player skill: in deathmatch only.
    DEATHMATCH_ONLY = NOT_EASY | NOT_MEDIUM | NOT_HARD,
};

// Where a level stands in a map pack: level (from 1) of size levels. A level
// on its own is level 1 of 1.
struct PackPosition {
    int level = 1;
    int size = 1;

    bool Lone() const { return size <= 1; }
    // Whether the level lies in the pack's second half (never a lone level).
    bool SecondHalf() const { return !Lone() && 2 * level > size; }
    friend bool operator==(const PackPosition&, const PackPosition&) = default;
};

enum class EntityRole { Start, Coop, Deathmatch, Exit, Monster, Item };

struct PlannedEntity {
    EntityRole role = EntityRole::Item;
    std::string classname;
    std::size_t node = 0;
    // Index into the node's places; none for a start the piece brings along.
    std::optional<std::size_t> place;
    int spawnflags = 0;
    int angle = 0;

    friend bool operator==(const PlannedEntity&, const PlannedEntity&) = default;
};

struct LevelPlan {
    std::size_t start_node = 0;
    std::optional<std::size_t> exit_node;
    std::string next_map;
    std::vector<int> distance;  // doorway distance of each node from the start
    std::vector<PlannedEntity> entities;
    // What could not be placed, for the user.
    std::vector<std::string> notes;

    std::size_t Count(EntityRole role) const {
        std::size_t n = 0;
        for (const PlannedEntity& e : entities) n += e.role == role;
        return n;
    }
};
