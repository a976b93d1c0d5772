// The population thinned to the game's live entities, and the rules of what
// stays alive in a co-op game at hard skill.
#include "gameplay/population_cap.h"

#include <gtest/gtest.h>

#include "gameplay/live_entities.h"

namespace {

PlannedEntity Entity(EntityRole role, const std::string& classname, int spawnflags = 0) {
    PlannedEntity e;
    e.role = role;
    e.classname = classname;
    e.spawnflags = spawnflags;
    return e;
}

TEST(LiveEntities, WhatTheGameKeepsInCoopAtHardSkill) {
    const struct {
        const char* classname;
        int spawnflags;
        bool named, live;
    } cases[] = {
        {"monster_soldier", 0, false, true},
        {"monster_soldier", NOT_EASY | NOT_MEDIUM, false, true},
        {"monster_tank", NOT_HARD, false, false},          // left out at hard skill
        {"item_health", DEATHMATCH_ONLY, false, false},    // deathmatch supplies
        {"light", 0, false, false},                        // freed as it spawns
        {"light", 0, true, true},                          // switched by a trigger
        {"info_player_deathmatch", 0, false, false},
        {"func_group", 0, false, false},                   // folded into the world
        {"worldspawn", 0, false, false},
        {"info_velloran_spot", 0, false, false},
        {"func_door", 0, false, true},
        {"target_changelevel", 0, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveEntities::StaysLive(c.classname, c.spawnflags, c.named), c.live) << c.classname;
}

TEST(PopulationCap, ThinsMonstersAndItemsEvenlyToTheBudgetAndKeepsWeapons) {
    LevelPlan plan;
    plan.entities.push_back(Entity(EntityRole::Start, "info_player_start"));
    plan.entities.push_back(Entity(EntityRole::Exit, "trigger_multiple"));
    for (int i = 0; i < 1000; ++i)
        plan.entities.push_back(Entity(i % 2 ? EntityRole::Monster : EntityRole::Item,
                                       i % 2 ? "monster_soldier" : "item_health"));
    plan.entities.push_back(Entity(EntityRole::Item, "weapon_railgun"));
    // Deathmatch supplies are not alive in co-op: neither counted nor thinned.
    for (int i = 0; i < 50; ++i)
        plan.entities.push_back(Entity(EntityRole::Item, "item_armor_jacket", DEATHMATCH_ONLY));

    EXPECT_EQ(PopulationCap::Apply(plan, 0), 1000u + 4 - LiveEntities::MAP_BUDGET);
    EXPECT_EQ(PopulationCap::LiveCount(plan), LiveEntities::MAP_BUDGET);
    EXPECT_EQ(plan.entities.front().role, EntityRole::Start);
    EXPECT_EQ(plan.entities[1].role, EntityRole::Exit);
    // Both halves of the plan keep their share: what was left out is spread.
    std::size_t first_half = 0, second_half = 0, weapons = 0, supplies = 0;
    for (std::size_t i = 2; i < plan.entities.size(); ++i) {
        const PlannedEntity& e = plan.entities[i];
        weapons += e.classname == "weapon_railgun";
        supplies += e.classname == "item_armor_jacket";
        if (e.classname == "monster_soldier" || e.classname == "item_health")
            ++(i < plan.entities.size() / 2 ? first_half : second_half);
    }
    EXPECT_EQ(weapons, 1u);
    EXPECT_EQ(supplies, 50u);
    EXPECT_NEAR(static_cast<double>(first_half), static_cast<double>(second_half), 60.0);
    ASSERT_FALSE(plan.notes.empty());
    EXPECT_NE(plan.notes.back().find("to stay within the game's 1024 live entities"), std::string::npos)
        << plan.notes.back();

    // Within the budget nothing changes; pieces that bring more leave less room.
    LevelPlan small;
    for (int i = 0; i < 10; ++i) small.entities.push_back(Entity(EntityRole::Monster, "monster_soldier"));
    EXPECT_EQ(PopulationCap::Apply(small, 100), 0u);
    EXPECT_EQ(small.entities.size(), 10u);
    EXPECT_EQ(PopulationCap::Apply(small, LiveEntities::MAP_BUDGET - 4), 6u);
    EXPECT_EQ(small.entities.size(), 4u);
}

}  // namespace
