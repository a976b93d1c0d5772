// Levels of the bundled foundry, alone and as the levels of a pack, hold a
// fair fight on medium skill: enough health for the monsters' hit points,
// monsters no denser than the floor allows, some of them in ambush by the
// doorways, and the weapons in the order a player meets them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "gameplay/gameplay_planner.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/population_report.h"
#include "server/level_builder.h"
#include "tests/support/succeeded.h"

namespace {

struct Grown {
    LevelGameplay level;
    int filled = 0;
};

// A layout of the bundled foundry at x by y by 2 and its gameplay plan.
void Grow(int x, int y, std::uint32_t seed, const PackPosition& pack, Grown& out) {
    Config s;
    s.source_directory = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    s.x = x;
    s.y = y;
    s.z = 2;
    s.percent_to_fill = 0.6f;
    LevelBuilder generator(s);
    generator.SetSeed(seed);
    ASSERT_TRUE(Succeeded(generator.Start()));
    ASSERT_TRUE(Succeeded(generator.GrowLayout()));
    const GridPos quantum = s.QuantumUnits();
    GameplaySettings play;
    play.mode = GameplayMode::Single;
    out.level.pack = pack;
    const Status planned = out.level.Plan(generator.grower.layout, generator.foundry, s.source_directory,
                                          quantum, generator.StartOrigin(), seed, play,
                                          PopulationTable::Defaults(), "level");
    ASSERT_TRUE(planned) << planned.Text();
    out.filled = generator.grower.layout.FilledCount();
}

std::vector<std::string> Order() {
    static const PopulationTable table = PopulationTable::Defaults();
    std::vector<std::string> names;
    for (const PopulationEntry* w : table.WeaponOrder()) names.push_back(w->classname);
    return names;
}

// The weapons of a level are the first of the order, all of them placed.
std::size_t WeaponKinds(const PopulationReport& report) {
    const std::vector<std::string> order = Order();
    const std::vector<std::string>& weapons = report.On(Skill::Medium).weapons;
    for (const std::string& w : weapons) {
        const auto at = std::find(order.begin(), order.end(), w);
        EXPECT_LT(static_cast<std::size_t>(at - order.begin()), weapons.size()) << w << " skips ahead";
    }
    return weapons.size();
}

void ExpectFair(const Grown& g, const std::string& what) {
    SCOPED_TRACE(what);
    const PopulationReport r = PopulationReport::Of(g.level.plan, PopulationTable::Defaults(), g.filled);
    SCOPED_TRACE(r.Line());
    EXPECT_GT(r.On(Skill::Medium).monsters, 0);
    EXPECT_GE(r.HealthPer100(Skill::Medium), 20.0);
    EXPECT_GT(r.HealthPer100(Skill::Easy), r.HealthPer100(Skill::Medium));
    EXPECT_LT(r.HealthPer100(Skill::Hard), r.HealthPer100(Skill::Medium));
    EXPECT_LE(r.MonstersPerCell(Skill::Medium), 0.3);
    EXPECT_GE(r.AmbushShare(Skill::Medium), 0.1);
    EXPECT_GT(r.On(Skill::Medium).armor, 0);

    // Monsters in ambush stand nearer the doorways than the others; the
    // health lies along the way, where the fight is, not all at the end.
    const LevelPlan& plan = g.level.plan;
    double ambush_sum = 0, other_sum = 0;
    int ambush = 0, other = 0;
    int farthest = 0;
    for (int d : plan.distance) farthest = std::max(farthest, d);
    long health_near = 0, health = 0, fight_near = 0, fight = 0;
    for (const PlannedEntity& e : plan.entities) {
        const NodePlaces& np = g.level.places[e.node];
        if (e.role == EntityRole::Monster && !np.doorways.empty()) {
            double nearest = 1e9;
            for (const Vec3& d : np.doorways) {
                const Vec3 v = np.places[*e.place].origin - d;
                nearest = std::min(nearest, std::sqrt(v.x * v.x + v.y * v.y));
            }
            ((e.spawnflags & AMBUSH) ? ambush_sum : other_sum) += nearest;
            ++((e.spawnflags & AMBUSH) ? ambush : other);
            const int points = PopulationTable::GamePoints(e.classname);
            fight += points;
            if (2 * plan.distance[e.node] <= farthest) fight_near += points;
        }
        if (e.classname.rfind("item_health", 0) == 0) {
            const int points = PopulationTable::GamePoints(e.classname);
            health += points;
            if (2 * plan.distance[e.node] <= farthest) health_near += points;
        }
    }
    ASSERT_GT(ambush, 0);
    ASSERT_GT(other, 0);
    EXPECT_LT(ambush_sum / ambush, other_sum / other);
    // The nearer half of the level holds at least half the share of the
    // health that its share of the fight asks for.
    EXPECT_GT(health_near, 0);
    EXPECT_GE(2.0 * health_near / health, 1.0 * fight_near / fight);
}

TEST(Balance, LevelsOnTheirOwnAreFairOnMediumWithTheFirstThreeWeapons) {
    const struct {
        int x, y;
        std::uint32_t seed;
    } cases[] = {{8, 8, 21}, {8, 8, 22}, {16, 16, 23}};
    for (const auto& c : cases) {
        Grown g;
        Grow(c.x, c.y, c.seed, {}, g);
        if (HasFatalFailure()) return;
        const std::string what = std::to_string(c.x) + "x" + std::to_string(c.y) + "x2 seed " + std::to_string(c.seed);
        ExpectFair(g, what);
        const PopulationReport r = PopulationReport::Of(g.level.plan, PopulationTable::Defaults(), g.filled);
        EXPECT_EQ(WeaponKinds(r), 3u) << what;
        // Only the monsters of those weapons' tiers: none past tier 2.
        for (const PlannedEntity& e : g.level.plan.entities)
            if (e.role == EntityRole::Monster)
                for (const PopulationEntry& t : PopulationTable::Defaults().entries)
                    if (t.classname == e.classname) {
                        EXPECT_LE(t.tier, 2) << e.classname;
                    }
    }
}

TEST(Balance, APacksLevelsAddAWeaponEachAndKeepTheStrongOnesForItsSecondHalf) {
    const std::vector<std::string> order = Order();
    const auto past_grenades = [&](const std::string& w) {
        return std::find(order.begin(), order.end(), w) >
               std::find(order.begin(), order.end(), "weapon_grenadelauncher");
    };
    std::size_t first = 0, previous = 0;
    long first_points = 0, last_points = 0;
    for (int level = 1; level <= 4; ++level) {
        Grown g;
        Grow(8, 8, 100 + static_cast<std::uint32_t>(level) - 1, {level, 4}, g);
        if (HasFatalFailure()) return;
        ExpectFair(g, "level " + std::to_string(level) + " of 4");
        const PopulationReport r = PopulationReport::Of(g.level.plan, PopulationTable::Defaults(), g.filled);
        const std::size_t kinds = WeaponKinds(r);
        if (level == 1) {
            EXPECT_LE(kinds, 3u);
            first = kinds;
        } else {
            EXPECT_LE(kinds, previous + 1) << "level " << level;
        }
        if (level <= 2) {
            for (const std::string& w : r.On(Skill::Medium).weapons) EXPECT_FALSE(past_grenades(w)) << w;
        }
        previous = kinds;
        const long points = r.On(Skill::Medium).hit_points * 100 / std::max(1, r.On(Skill::Medium).monsters);
        (level == 1 ? first_points : last_points) = points;
    }
    EXPECT_GT(previous, first) << "the last level holds more weapon kinds than the first";
    EXPECT_GT(last_points, first_points) << "tougher monsters in the last level";
}

TEST(Balance, TheWeaponsOfAPackPosition) {
    const PopulationTable table = PopulationTable::Defaults();
    GameplaySettings s;
    const auto names = [&](const PackPosition& pack) {
        std::string text;
        for (const PopulationEntry* w : GameplayPlanner::OfferedWeapons(table, s, pack))
            text += w->classname.substr(7) + " ";
        return text;
    };
    EXPECT_EQ(names({}), "shotgun supershotgun machinegun ");
    EXPECT_EQ(names({1, 8}), "shotgun supershotgun machinegun ");
    EXPECT_EQ(names({2, 8}), "shotgun supershotgun machinegun chaingun ");
    // Before the second half, nothing past the grenade launcher.
    EXPECT_EQ(names({4, 8}), "shotgun supershotgun machinegun chaingun grenadelauncher ");
    EXPECT_EQ(names({5, 8}), "shotgun supershotgun machinegun chaingun grenadelauncher rocketlauncher hyperblaster ");
    EXPECT_EQ(names({4, 4}), "shotgun supershotgun machinegun chaingun grenadelauncher rocketlauncher ");
    s.first_weapons = 1;
    s.early_tier = 1;
    EXPECT_EQ(names({2, 4}), "shotgun ");
}

}  // namespace
