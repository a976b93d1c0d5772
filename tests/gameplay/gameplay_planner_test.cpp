/*
 * Checks how a level is populated, on small layouts built by hand instead of generated ones. A
 * layout is filled module by module and turned into a graph; each graph node then gets a list of
 * free places, and the planner combines graph, places, seed, settings and population table into a
 * list of entities. The node index ties these together: it selects the same module in the graph,
 * in the places, in the plan's distances and in each planned entity. Most checks state rules that
 * must hold for several seeds, such as distances, counts and flags, so they do not depend on the
 * exact spots chosen.
 */
#include "gameplay/gameplay_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "gameplay/population_report.h"
#include "tests/support/module_builder.h"

namespace {

using test_support::OneCell;

// A layout of one-cell modules placed by hand, and its graph.
struct Layout {
    // Call order matters: put all modules, then Finish, then use graph and Node. A module put
    // after Finish is missing from the graph.
    Foundry foundry;
    Template grid;
    LayoutGraph graph;

    explicit Layout(const GridPos& size) { grid.Init(size); }
    // Places a one-cell module with these openings at p (an identifier per opening set).
    void Put(const GridPos& p, std::uint16_t openings) {
        // The id is derived from the openings, so equal modules share one foundry entry; all the
        // inner modules of a corridor are one module placed many times.
        const std::int32_t id = 100 + openings;
        if (!foundry.FindById(id)) foundry.modules.push_back(OneCell(id, openings));
        // Looked up again after the push_back, which may have added this very module and moved the
        // others in memory.
        grid.Place(p, *foundry.FindById(id));
    }
    void Finish() { graph.Build(grid, foundry); }
    // Dereferences without a check, so p must be a position where a module was put before Finish.
    std::size_t Node(const GridPos& p) const { return *graph.NodeAt(p); }
};

// A corridor along x from (1, 1, 0) to (n, 1, 0).
Layout Corridor(int n) {
    // Modules stand at x = 1 to n in a grid n + 2 wide, which leaves an empty column at either
    // end.
    Layout l({n + 2, 3, 1});
    for (int x = 1; x <= n; ++x)
        l.Put({x, 1, 0}, (x > 1 ? OPEN_NEG_X : 0) | (x < n ? OPEN_POS_X : 0));
    // The graph is built once the last module stands. The tests rely on nodes following the order
    // of placement: node 0 is at x = 1, node 1 at x = 2.
    l.Finish();
    return l;
}

// Eight free places in every module, 64 units apart.
std::vector<NodePlaces> Places(const Layout& l, std::size_t per_node = 8) {
    // One list per graph node, so the layout must be finished first. Places fill rows of four:
    // number 5 has i % 4 = 1 and i / 4 = 1 and lies at (96, 96, 40).
    std::vector<NodePlaces> out(l.graph.nodes.size());
    for (NodePlaces& np : out)
        for (std::size_t i = 0; i < per_node; ++i)
            np.places.push_back({{32.0 + 64.0 * static_cast<double>(i % 4), 32.0 + 64.0 * static_cast<double>(i / 4), 40}, PlaceKind::Any});
    return out;
}

GameplaySettings Mode(GameplayMode mode, double monsters = 1.0, double items = 1.0) {
    GameplaySettings s;
    s.mode = mode;
    // Setting monsters asks for a number per module; left empty, the number follows from floor and
    // density. The test of the fight resets it for that reason.
    s.monsters = monsters;
    s.items = items;
    return s;
}

// The pack position is a field of the planner and has to be set before Plan. The default one
// stands for a level on its own.
LevelPlan PlanFor(const Layout& l, std::size_t start, const std::vector<NodePlaces>& places,
                  std::uint32_t seed, const GameplaySettings& s,
                  const PopulationTable& table = PopulationTable::Defaults(), const PackPosition& pack = {}) {
    GameplayPlanner planner;
    planner.pack = pack;
    return planner.Plan(l.graph, start, places, seed, s, table, "level");
}

// Returns null for a class the table does not list, which is how callers skip such entities. The
// pointer leads into t, so the table must outlive it.
const PopulationEntry* Entry(const PopulationTable& t, const std::string& cls) {
    for (const PopulationEntry& e : t.entries)
        if (e.classname == cls) return &e;
    return nullptr;
}

TEST(GameplayGraph, DoorwaysJoinModulesOnlyWhereBothSidesOpen) {
    Layout l({5, 3, 1});
    l.Put({1, 1, 0}, OPEN_POS_X);
    l.Put({2, 1, 0}, OPEN_NEG_X);  // faces the first: joined
    l.Put({3, 1, 0}, OPEN_NEG_X);  // faces a closed side: not joined
    l.Finish();
    ASSERT_EQ(l.graph.nodes.size(), 3u);
    // Distances count doorways passed from the given node; -1 marks a node that cannot be reached.
    EXPECT_EQ(l.graph.Distances(l.Node({1, 1, 0})), (std::vector<int>{0, 1, -1}));
}

TEST(GameplayGraph, ModulesJoinedThroughSeveralDoorwaysAreNeighboursOnce) {
    // A one-cell module, then two modules of two cells each side by side,
    // joined through both of their facing cells.
    Layout l({4, 4, 1});
    l.foundry.modules.push_back(test_support::OneCell(1, OPEN_POS_X));
    l.foundry.modules.push_back(test_support::Module(
        2, {{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}}, {OPEN_POS_X, {0, 1, 0}}}));
    l.foundry.modules.push_back(test_support::Module(3, {{OPEN_NEG_X, {0, 0, 0}}, {OPEN_NEG_X, {0, 1, 0}}}));
    l.grid.Place({0, 1, 0}, l.foundry.modules[0]);
    l.grid.Place({1, 1, 0}, l.foundry.modules[1]);
    l.grid.Place({2, 1, 0}, l.foundry.modules[2]);
    l.Finish();
    ASSERT_EQ(l.graph.nodes.size(), 3u);
    const auto list = [&](std::size_t n) {
        const std::span<const std::size_t> of = l.graph.Neighbours(n);
        return std::vector<std::size_t>(of.begin(), of.end());
    };
    EXPECT_EQ(list(0), (std::vector<std::size_t>{1}));
    EXPECT_EQ(list(1), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(list(2), (std::vector<std::size_t>{1}));
    // Links keeps every doorway, one to the first module and two to the third, while Neighbours
    // names each of those two modules once.
    EXPECT_EQ(l.graph.Links(1).size(), 3u);
    EXPECT_EQ(l.graph.Distances(0), (std::vector<int>{0, 1, 2}));
    // Split into regions, the two doorways to the third module still make one neighbour.
    const LayoutGraph regions = l.graph.Regions({{0}, {0, 0, 0}, {0, 0}}, {1, 1, 1});
    // Regions takes a region number for each doorway of each module, then the number of regions
    // per module. With one region everywhere the nodes stay the same three.
    const std::span<const std::size_t> middle = regions.Neighbours(1);
    EXPECT_EQ(std::vector<std::size_t>(middle.begin(), middle.end()), (std::vector<std::size_t>{0, 2}));
}

TEST(GameplayGraph, RegionsAPlayerCannotWalkBetweenSplitAModule) {
    const Layout l = Corridor(3);
    // The middle module's doorways (+x, then -x) lie in regions of their own.
    const LayoutGraph regions = l.graph.Regions({{0}, {1, 0}, {0}}, {1, 2, 1});
    // The region counts 1 + 2 + 1 give four nodes: the first module, the middle one's region 0
    // with the -x doorway, its region 1 with the +x doorway, and the last module.
    ASSERT_EQ(regions.nodes.size(), 4u);
    // A region still knows its module: node 2 is the second region of placement 1.
    EXPECT_EQ(regions.nodes[2].placement, 1u);
    // The walk from node 0 ends in node 1. Node 2 is in the same module but has no way in from
    // there, and node 3 can be reached from node 2 alone.
    EXPECT_EQ(regions.Distances(0), (std::vector<int>{0, 1, -1, -1}));

    // Nothing goes where the player cannot walk to; the exit is in the farthest region reached.
    std::vector<NodePlaces> places(4);
    // Places go with regions here, not modules, so four lists are needed; the Places helper would
    // make three, from the unsplit graph.
    for (NodePlaces& np : places)
        for (int i = 0; i < 8; ++i) np.places.push_back({{32.0 + 32 * i, 64, 40}, PlaceKind::Any});
    const LevelPlan plan = GameplayPlanner().Plan(regions, 0, places, 3, Mode(GameplayMode::All, 2, 2),
                                                  PopulationTable::Defaults(), "level");
    EXPECT_EQ(plan.exit_node, 1u);
    for (const PlannedEntity& e : plan.entities) EXPECT_LE(e.node, 1u) << e.classname;
}

TEST(GameplayPlanner, ExitIsInTheFarthestModuleAndTiesGoByTheSeed) {
    const Layout line = Corridor(6);
    // From x = 2 one module lies behind and four lie ahead, so x = 6 is the farthest without a tie
    // and the seed must not change the exit.
    const std::size_t start = line.Node({2, 1, 0});
    for (std::uint32_t seed : {1u, 2u, 77u}) {
        const LevelPlan plan = PlanFor(line, start, Places(line), seed, Mode(GameplayMode::Single));
        ASSERT_TRUE(plan.exit_node);
        EXPECT_EQ(line.graph.nodes[*plan.exit_node].origin, (GridPos{6, 1, 0}));
        EXPECT_EQ(plan.Count(EntityRole::Exit), 1u);
    }

    // Two ends of a tee, both two doorways from the start.
    Layout tee({4, 4, 1});
    tee.Put({1, 1, 0}, OPEN_POS_X);
    tee.Put({2, 1, 0}, OPEN_NEG_X | OPEN_POS_Y | OPEN_NEG_Y);
    tee.Put({2, 2, 0}, OPEN_NEG_Y);
    tee.Put({2, 0, 0}, OPEN_POS_Y);
    tee.Finish();
    std::set<std::size_t> exits;
    // Over 32 seeds both ends have to turn up, which fails if ties go by node order; asking twice
    // with one seed must give one answer.
    for (std::uint32_t seed = 0; seed < 32; ++seed) {
        const auto exit = GameplayPlanner::ChooseExit(tee.graph, tee.Node({1, 1, 0}), seed);
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit, GameplayPlanner::ChooseExit(tee.graph, tee.Node({1, 1, 0}), seed));
        exits.insert(*exit);
    }
    EXPECT_EQ(exits, (std::set<std::size_t>{tee.Node({2, 2, 0}), tee.Node({2, 0, 0})}));

    // A farthest module without a place gives way to the next farthest.
    std::vector<NodePlaces> places = Places(line);
    // With the end at distance 4 out of places, the exit moves to x = 5 at distance 3.
    places[line.Node({6, 1, 0})].places.clear();
    const LevelPlan plan = PlanFor(line, start, places, 5, Mode(GameplayMode::Single));
    EXPECT_EQ(line.graph.nodes[*plan.exit_node].origin, (GridPos{5, 1, 0}));
}

TEST(GameplayPlanner, OneStartTheOwnStartOfTheStartPieceWhenItHasOne) {
    const Layout l = Corridor(4);
    std::vector<NodePlaces> places = Places(l);
    LevelPlan plan = PlanFor(l, 1, places, 3, Mode(GameplayMode::All));
    ASSERT_EQ(plan.Count(EntityRole::Start), 1u);
    const auto start = std::find_if(plan.entities.begin(), plan.entities.end(),
                                    [](const PlannedEntity& e) { return e.role == EntityRole::Start; });
    EXPECT_EQ(start->node, 1u);
    // Without a start of its own, the module gives up one of its free places for the player.
    EXPECT_TRUE(start->place);

    places[1].has_own_start = true;
    places[1].own_start = {100, 100, 40};
    places[1].own_start_angle = "90";
    plan = PlanFor(l, 1, places, 3, Mode(GameplayMode::All));
    ASSERT_EQ(plan.Count(EntityRole::Start), 1u);
    const auto own = std::find_if(plan.entities.begin(), plan.entities.end(),
                                  [](const PlannedEntity& e) { return e.role == EntityRole::Start; });
    // The module's own start uses up no free place, so place is empty; code that looks up the
    // place of an entity must test for this. The angle, given as text, comes back as a number.
    EXPECT_FALSE(own->place);
    EXPECT_EQ(own->angle, 90);
    // Co-op spawns beside it, apart from it, in the start module.
    ASSERT_EQ(plan.Count(EntityRole::Coop), 3u);
    for (const PlannedEntity& e : plan.entities) {
        if (e.role != EntityRole::Coop) continue;
        EXPECT_EQ(e.node, 1u);
        const Vec3 d = places[1].places[*e.place].origin - places[1].own_start;
        // Both sides are squared, which saves the root. The nearest free place, (96, 96, 40), is
        // off by (-4, -4, 0) from the own start, a squared distance of 32.
        EXPECT_GE(d.Dot(d), GameplayPlanner::SPAWN_SPACING * GameplayPlanner::SPAWN_SPACING);
    }
}

TEST(GameplayPlanner, DeathmatchSpawnsSpreadOverTheModules) {
    const Layout l = Corridor(9);
    GameplaySettings s = Mode(GameplayMode::Deathmatch);
    s.dm_spawns = 2;
    // Two spawns lie as far apart as the first allows: the second is at the
    // end of the corridor away from the first.
    for (std::uint32_t seed : {4u, 9u, 21u}) {
        const LevelPlan plan = PlanFor(l, 0, Places(l), seed, s);
        std::vector<std::size_t> nodes;
        for (const PlannedEntity& e : plan.entities)
            if (e.role == EntityRole::Deathmatch) nodes.push_back(e.node);
        ASSERT_EQ(nodes.size(), 2u);
        // Relies on the plan listing spawns in the order they were chosen. If the first is node 2,
        // the farthest is node 8 at distance 6; measured from node 8 instead, the farthest would
        // be node 0 and the check would fail.
        const std::vector<int> from_first = l.graph.Distances(nodes[0]);
        EXPECT_EQ(from_first[nodes[1]], *std::max_element(from_first.begin(), from_first.end()));
    }
    // No two in one module while a module is free; then a second round.
    for (int wanted : {4, 9, 13}) {
        // Nine modules take 4 or 9 spawns with one in each at most; 13 fills all nine and puts a
        // second spawn in four of them.
        s.dm_spawns = wanted;
        const LevelPlan plan = PlanFor(l, 0, Places(l), 8, s);
        std::map<std::size_t, int> per_node;
        for (const PlannedEntity& e : plan.entities)
            if (e.role == EntityRole::Deathmatch) ++per_node[e.node];
        int total = 0, most = 0;
        for (const auto& [node, n] : per_node) {
            total += n;
            most = std::max(most, n);
        }
        EXPECT_EQ(total, wanted);
        EXPECT_EQ(most, wanted <= 9 ? 1 : 2) << wanted;
    }
    // The default: one per four modules, at least 4, at most 32.
    EXPECT_EQ(GameplayPlanner::DefaultDeathmatchSpawns(6), 4);
    EXPECT_EQ(GameplayPlanner::DefaultDeathmatchSpawns(40), 10);
    EXPECT_EQ(GameplayPlanner::DefaultDeathmatchSpawns(400), 32);
}

TEST(GameplayPlanner, SkillFlagsGiveEasyFewerMonstersThanHard) {
    const Layout l = Corridor(8);
    const LevelPlan plan = PlanFor(l, 0, Places(l), 11, Mode(GameplayMode::Single, 2.0));
    int easy = 0, medium = 0, hard = 0, monsters = 0;
    for (const PlannedEntity& e : plan.entities) {
        if (e.role != EntityRole::Monster) continue;
        ++monsters;
        EXPECT_NE(e.node, plan.start_node) << "no monster in the start module";
        EXPECT_TRUE(e.spawnflags & NOT_DEATHMATCH) << e.classname;
        // The flags say where a monster is left out, so a cleared bit means it appears and adds 1.
        easy += !(e.spawnflags & NOT_EASY);
        medium += !(e.spawnflags & NOT_MEDIUM);
        hard += !(e.spawnflags & NOT_HARD);
    }
    EXPECT_EQ(monsters, 14);  // two in each of the seven modules beyond the start
    // Hard holds the full number, so no monster may carry NOT_HARD; the lower skills take monsters
    // away from that set.
    EXPECT_EQ(hard, monsters);
    EXPECT_LT(easy, medium);
    EXPECT_LT(medium, hard);
}

TEST(GameplayPlanner, WhatEachModeHolds) {
    const Layout l = Corridor(8);
    struct Case {
        GameplayMode mode;
        bool monsters, coop, deathmatch;
        // Zero in all three cases: a level made for one kind of play needs no flags to keep its
        // items apart.
        int item_flags;  // of every item (weapons, ammunition, health, armor)
    };
    const Case cases[] = {
        {GameplayMode::Single, true, false, false, 0},
        {GameplayMode::Coop, true, true, false, 0},
        {GameplayMode::Deathmatch, false, false, true, 0},
    };
    for (const Case& c : cases) {
        const LevelPlan plan = PlanFor(l, 0, Places(l), 6, Mode(c.mode));
        EXPECT_EQ(plan.Count(EntityRole::Start), 1u);
        EXPECT_EQ(plan.Count(EntityRole::Exit), 1u);
        EXPECT_EQ(plan.Count(EntityRole::Monster) > 0, c.monsters);
        EXPECT_EQ(plan.Count(EntityRole::Coop), c.coop ? 3u : 0u);
        // Eight modules would give 2 spawns by the rule of one per four, so the minimum of 4
        // applies.
        EXPECT_EQ(plan.Count(EntityRole::Deathmatch), c.deathmatch ? 4u : 0u);
        EXPECT_GT(plan.Count(EntityRole::Item), 0u);
        std::set<std::string> weapons;
        for (const PlannedEntity& e : plan.entities) {
            if (e.role != EntityRole::Item) continue;
            EXPECT_EQ(e.spawnflags, c.item_flags) << e.classname;
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a test for the prefix.
            if (e.classname.rfind("weapon_", 0) == 0) weapons.insert(e.classname);
        }
        // Every weapon in deathmatch; in single play the first three.
        EXPECT_EQ(weapons.size(), c.deathmatch ? PopulationTable::Defaults().OfKind(PopulationKind::Weapon).size() : 3u);
    }
    // Both at once: single-player items stay out of deathmatch, deathmatch
    // items out of every skill.
    const LevelPlan all = PlanFor(l, 0, Places(l), 6, Mode(GameplayMode::All));
    std::set<int> flags;
    for (const PlannedEntity& e : all.entities)
        if (e.role == EntityRole::Item) flags.insert(e.spawnflags);
    // Items are planned as two separate sets here, one for each kind of play. An item with flags 0
    // would show up in both and add a third value to the set.
    EXPECT_EQ(flags, (std::set<int>{NOT_DEATHMATCH, DEATHMATCH_ONLY}));
    EXPECT_EQ(all.Count(EntityRole::Coop), 3u);
    EXPECT_EQ(all.Count(EntityRole::Deathmatch), 4u);
}

TEST(GameplayPlanner, StrongerLaterAndTheWeaponBeforeItsAmmunition) {
    const Layout l = Corridor(12);
    const PopulationTable table = PopulationTable::Defaults();
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        // The last level of a pack: it reaches the stronger tiers.
        const LevelPlan plan = PlanFor(l, 0, Places(l), seed, Mode(GameplayMode::Single, 1.5, 2.0), table, {4, 4});
        // Filled in a pass of its own before anything is checked, since a weapon may stand later
        // in the entity list than the ammunition it serves.
        std::map<std::string, int> weapon_for;  // ammunition -> nearest weapon's distance
        for (const PlannedEntity& e : plan.entities) {
            const PopulationEntry* w = Entry(table, e.classname);
            if (w && w->kind == PopulationKind::Weapon && e.role == EntityRole::Item) {
                const int d = plan.distance[e.node];
                // Keeps the smallest distance. The count is tested first because indexing a
                // missing key would insert 0, which looks like a weapon in the start module.
                if (!weapon_for.count(w->ammo) || weapon_for[w->ammo] > d) weapon_for[w->ammo] = d;
            }
        }
        int strongest_near = 0, strongest_far = 0;
        for (const PlannedEntity& e : plan.entities) {
            const PopulationEntry* entry = Entry(table, e.classname);
            if (!entry) continue;
            const int d = plan.distance[e.node];
            // Ammunition stands for itself, while other entries name theirs in ammo. Monsters are
            // therefore checked too: monster_soldier with ammo_shells may not come before a weapon
            // that uses shells.
            const std::string ammo = entry->kind == PopulationKind::Ammo ? entry->classname : entry->ammo;
            if (entry->kind != PopulationKind::Weapon && !ammo.empty()) {
                ASSERT_TRUE(weapon_for.count(ammo)) << e.classname;
                // Equal distance is allowed: the weapon may lie in the same module.
                EXPECT_LE(weapon_for[ammo], d) << e.classname << " before its weapon";
            }
            // The conditional picks the variable to assign to: a monster at distance 2 updates
            // strongest_near, one at distance 3 updates strongest_far.
            if (entry->kind == PopulationKind::Monster)
                (d <= 2 ? strongest_near : strongest_far) =
                    std::max(d <= 2 ? strongest_near : strongest_far, entry->tier);
        }
        // Both maxima start at 0, so 1 also proves that some monster stands within two doorways of
        // the start.
        EXPECT_EQ(strongest_near, 1) << "only the weakest monsters near the start";
        EXPECT_GT(strongest_far, 2);
    }
}

TEST(GameplayPlanner, TheFightFollowsTheFloorAndTheSupplyTheFight) {
    const Layout l = Corridor(9);
    // Four cells of floor in each module, a doorway at its -x side.
    std::vector<NodePlaces> places = Places(l, 16);
    for (NodePlaces& np : places) {
        // The fight is sized by floor_cells, not by the number of places; the sixteen places leave
        // room for the densest case.
        np.floor_cells = 4;
        np.doorways = {{0, 128, 40}};
    }
    // Eight modules of 4 cells make 32, so density 0.25 asks for about 8 monsters and 0.5 for
    // about 16.
    const int floor = 4 * 8;  // beyond the start module
    struct Case {
        const char* what;
        double density, health, armor, ambush;
    };
    const Case cases[] = {
        {"defaults", 0.25, 25, 10, 0.2},
        {"dense, generous", 0.5, 60, 0, 1.0},
        {"no ambush", 0.25, 25, 10, 0.0},
        {"no monsters", 0.0, 25, 10, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameplaySettings s = Mode(GameplayMode::Single);
        // Empties the number per module that Mode sets, so that density decides.
        s.monsters.reset();
        s.density = c.density;
        s.health = c.health;
        s.armor = c.armor;
        s.ambush = c.ambush;
        const LevelPlan plan = PlanFor(l, 0, places, 17, s);
        const PopulationReport r = PopulationReport::Of(plan, PopulationTable::Defaults(), floor);
        const PopulationReport::Figures& m = r.On(Skill::Medium);
        EXPECT_NEAR(m.monsters, c.density * floor, 1.0);
        if (c.density == 0) {
            // Supplies are measured against the monsters' hit points, so without monsters there
            // are none. Leaving here also keeps the division by hit_points below from running with
            // no monster to count.
            EXPECT_EQ(m.health + m.armor, 0) << "no fight, no supplies";
            continue;
        }
        EXPECT_GE(r.HealthPer100(Skill::Medium), c.health);
        // Supply may pass the target by one item of 25 health. With 400 hit points and a target of
        // 25, 100 health is enough and 125 still passes: 31.25 per 100, which is 25 + 6.25.
        EXPECT_LE(r.HealthPer100(Skill::Medium), c.health + 25.0 * 100 / m.hit_points) << "one item over at most";
        EXPECT_EQ(m.armor > 0, c.armor > 0);
        // The share is rounded up: 0.2 of 8 monsters is 1.6, so 2 or 3 lie in ambush.
        EXPECT_GE(m.ambush, std::ceil(c.ambush * m.monsters));
        EXPECT_LE(m.ambush, std::ceil(c.ambush * m.monsters) + 1);
        for (const PlannedEntity& e : plan.entities) {
            if (e.role != EntityRole::Monster || !(e.spawnflags & AMBUSH)) continue;
            // Nearer the doorway than the room's middle (128 units from it).
            const Vec3 d = places[e.node].places[*e.place].origin - places[e.node].doorways[0];
            // Height is ignored. The place at (96, 96) is 96 and 32 away, 10240 squared, and
            // passes against 16384; (96, 32) gives 18432 and does not. Six of the sixteen places
            // are near enough.
            EXPECT_LT(d.x * d.x + d.y * d.y, 128.0 * 128.0) << e.classname;
        }
    }
}

TEST(GameplayPlanner, PlacesKeepToTheirKindAndAreUsedOnce) {
    const Layout l = Corridor(5);
    std::vector<NodePlaces> places = Places(l);
    const PlaceKind kinds[] = {PlaceKind::Monster, PlaceKind::Item, PlaceKind::Spawn, PlaceKind::Any};
    // Eight places and four kinds give each module two places of every kind.
    for (NodePlaces& np : places)
        for (std::size_t i = 0; i < np.places.size(); ++i) np.places[i].kind = kinds[i % 4];
    const LevelPlan plan = PlanFor(l, 0, places, 2, Mode(GameplayMode::All, 2.0, 2.0));
    std::set<std::pair<std::size_t, std::size_t>> used;
    for (const PlannedEntity& e : plan.entities) {
        if (!e.place) continue;
        // The pair of node and place index identifies a place, since indexes start again at 0 in
        // each module; insert reports false for a pair already there.
        EXPECT_TRUE(used.insert({e.node, *e.place}).second) << "a place used twice";
        const PlaceKind k = places[e.node].places[*e.place].kind;
        if (k == PlaceKind::Any) continue;
        const bool spawn = e.role == EntityRole::Start || e.role == EntityRole::Coop ||
                           e.role == EntityRole::Deathmatch;
        // The exit shares the item places; what is neither spawn, item nor exit must stand on a
        // monster place.
        const bool item = e.role == EntityRole::Item || e.role == EntityRole::Exit;
        EXPECT_EQ(k, spawn ? PlaceKind::Spawn : item ? PlaceKind::Item : PlaceKind::Monster)
            << e.classname;
    }
}

TEST(GameplayPlanner, TheSameInputGivesTheSamePlan) {
    const Layout l = Corridor(10);
    const LevelPlan a = PlanFor(l, 3, Places(l), 1234, Mode(GameplayMode::All, 1.5, 1.5));
    const LevelPlan b = PlanFor(l, 3, Places(l), 1234, Mode(GameplayMode::All, 1.5, 1.5));
    const LevelPlan c = PlanFor(l, 3, Places(l), 1235, Mode(GameplayMode::All, 1.5, 1.5));
    EXPECT_EQ(a.entities, b.entities);
    EXPECT_EQ(a.exit_node, b.exit_node);
    // The exit is not compared for the other seed: from node 3 of ten, node 9 is the one farthest
    // module, so both seeds choose it.
    EXPECT_NE(a.entities, c.entities);
}

TEST(GameplayPlanner, TooFewPlacesAreNotedNotOverfilled) {
    const Layout l = Corridor(2);
    const LevelPlan plan = PlanFor(l, 0, Places(l, 2), 1, Mode(GameplayMode::All, 4.0, 4.0));
    // Two modules with two places each and no own start leave room for 4 entities, far fewer than
    // these settings ask for. The planner must drop the rest and say so in notes.
    EXPECT_LE(plan.entities.size(), 4u);
    EXPECT_FALSE(plan.notes.empty());
}

}  // namespace
