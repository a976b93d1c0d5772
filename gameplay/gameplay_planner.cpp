#include "gameplay/gameplay_planner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "gameplay/gameplay_random.h"

namespace {

// A place of kind Any suits all roles; otherwise the three spawn roles share Spawn places, and the
// exit competes with items for Item places.
bool Fits(PlaceKind place, EntityRole role) {
    if (place == PlaceKind::Any) return true;
    switch (role) {
        case EntityRole::Start:
        case EntityRole::Coop:
        case EntityRole::Deathmatch: return place == PlaceKind::Spawn;
        case EntityRole::Monster: return place == PlaceKind::Monster;
        case EntityRole::Exit:
        case EntityRole::Item: return place == PlaceKind::Item;
    }
    return false;
}

double Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return std::sqrt(d.Dot(d));
}

// A count with the expected value share: its whole part, and one more with
// the chance of its fraction.
int CountFor(double share, GameplayRandom& rng) {
    // A share of 2.3 gives 2, or 3 with a chance of 0.3. One number is drawn even for a whole
    // share, so a call moves the stream by one step whatever the share.
    const double whole = std::floor(share);
    return static_cast<int>(whole) + (rng.Unit() < share - whole ? 1 : 0);
}

// An entry chosen by weight; null when none has weight.
const PopulationEntry* ByWeight(const std::vector<const PopulationEntry*>& from, GameplayRandom& rng) {
    long total = 0;
    for (const PopulationEntry* e : from) total += e->weight;
    if (total <= 0) return nullptr;
    // r runs from 0 to total - 1. With weights 3 and 1, r of 0 to 2 picks the first entry, and r
    // of 3 drops to 0 and picks the second. The order of the list therefore decides which entry a
    // given draw selects.
    long r = static_cast<long>(rng.Unit() * static_cast<double>(total));
    for (const PopulationEntry* e : from) {
        if (r < e->weight) return e;
        r -= e->weight;
    }
    return from.back();
}

}  // namespace

class Planning {
   public:
    static constexpr std::size_t ROLES = static_cast<std::size_t>(EntityRole::Item) + 1;

    Planning(const LayoutGraph& g, const std::vector<const NodePlaces*>& p, LevelPlan& plan)
        : graph(g), places(p), plan(plan), first_used(p.size() + 1, 0), free_count(p.size()) {
        for (std::size_t n = 0; n < p.size(); ++n) {
            first_used[n + 1] = first_used[n] + p[n]->places.size();
            free_count[n].fill(0);
            for (const Place& place : p[n]->places)
                for (std::size_t r = 0; r < ROLES; ++r)
                    if (Fits(place.kind, static_cast<EntityRole>(r))) ++free_count[n][r];
        }
        used.assign(first_used.back(), false);
    }

    // The free places of node that role may use, in index order.
    std::vector<std::size_t> Free(std::size_t node, EntityRole role) const {
        std::vector<std::size_t> out;
        const std::size_t count = free_count[node][static_cast<std::size_t>(role)];
        if (count == 0) return out;
        out.reserve(count);
        const std::vector<Place>& of = places[node]->places;
        for (std::size_t i = 0; i < of.size() && out.size() < count; ++i)
            if (!used[first_used[node] + i] && Fits(of[i].kind, role)) out.push_back(i);
        return out;
    }
    bool HasFree(std::size_t node, EntityRole role) const {
        return free_count[node][static_cast<std::size_t>(role)] > 0;
    }

    void Add(EntityRole role, const std::string& classname, std::size_t node, std::size_t place,
             int spawnflags, int angle) {
        if (!used[first_used[node] + place]) {
            used[first_used[node] + place] = true;
            for (std::size_t r = 0; r < ROLES; ++r)
                if (Fits(places[node]->places[place].kind, static_cast<EntityRole>(r)))
                    --free_count[node][r];
        }
        plan.entities.push_back({role, classname, node, place, spawnflags, angle});
    }
    // Takes a free place of node for role, drawn by rng.
    bool TakeRandom(EntityRole role, const std::string& classname, std::size_t node,
                    GameplayRandom& rng, int spawnflags, int angle) {
        const std::vector<std::size_t> free = Free(node, role);
        if (free.empty()) return false;
        Add(role, classname, node, free[static_cast<std::size_t>(rng.Below(static_cast<int>(free.size())))],
            spawnflags, angle);
        return true;
    }

    const LayoutGraph& graph;
    const std::vector<const NodePlaces*>& places;
    LevelPlan& plan;
    // Whether place i of node n is taken: used[first_used[n] + i].
    std::vector<std::size_t> first_used;
    std::vector<bool> used;
    // The free places of each node that each role may use, kept with used.
    std::vector<std::array<std::uint32_t, ROLES>> free_count;
};

namespace {

int RandomAngle(GameplayRandom& rng) { return 90 * rng.Below(4); }

// Whether the count-th monster (from 0) of a run waits in ambush, for a
// share of them: the first does, then one in every 1 / share, so that at
// least the share of any number of them do.
bool AmbushDue(int count, double share) {
    if (share <= 0) return false;
    // A little over, so that a share such as 0.2 counts whole numbers whole.
    const double before = count * share + (1.0 - share) + 1e-9;
    return std::floor(before + share) > std::floor(before);
}

// The free monster places of a region, nearest a doorway of it first.
std::vector<std::size_t> NearestDoorwayFirst(const Planning& p, std::size_t node) {
    std::vector<std::size_t> free = p.Free(node, EntityRole::Monster);
    const NodePlaces& np = *p.places[node];
    if (np.doorways.empty()) return free;
    const auto to_doorway = [&](std::size_t i) {
        double best = std::numeric_limits<double>::max();
        for (const Vec3& d : np.doorways) {
            const Vec3 v = np.places[i].origin - d;
            best = std::min(best, v.x * v.x + v.y * v.y);
        }
        return best;
    };
    std::stable_sort(free.begin(), free.end(),
                     [&](std::size_t a, std::size_t b) { return to_doorway(a) < to_doorway(b); });
    return free;
}

}  // namespace

std::vector<const PopulationEntry*> GameplayPlanner::OfferedWeapons(const PopulationTable& table,
                                                                    const GameplaySettings& settings,
                                                                    const PackPosition& pack) {
    const int kinds = settings.first_weapons + (pack.Lone() ? 0 : std::max(0, pack.level - 1));
    std::vector<const PopulationEntry*> offered;
    for (const PopulationEntry* w : table.WeaponOrder()) {
        if (static_cast<int>(offered.size()) >= kinds) break;
        if (!pack.SecondHalf() && w->tier > settings.early_tier) break;
        offered.push_back(w);
    }
    return offered;
}

void GameplayPlanner::PlanSingle(Planning& p, const std::vector<std::size_t>& near_first,
                                 std::size_t start_node, std::uint32_t seed,
                                 const GameplaySettings& settings, const PopulationTable& table) const {
    LevelPlan& plan = p.plan;
    int farthest = 0;
    for (int d : plan.distance) farthest = std::max(farthest, d);
    const auto distance = [&](std::size_t n) { return plan.distance[n] < 0 ? farthest : plan.distance[n]; };
    // The weapons of this level, and the strongest tier it reaches: that of
    // its strongest weapon, or every tier once it offers every weapon.
    const std::vector<const PopulationEntry*> weapons = table.WeaponOrder();
    const std::vector<const PopulationEntry*> offered = OfferedWeapons(table, settings, pack);
    int tiers = table.HighestTier();
    if (offered.size() < weapons.size()) {
        tiers = 1;
        for (const PopulationEntry* w : offered) tiers = std::max(tiers, w->tier);
    }
    const auto tier_at = [&](std::size_t n) { return 1 + distance(n) * tiers / (farthest + 1); };
    const int item_flags = settings.mode == GameplayMode::All ? NOT_DEATHMATCH : 0;
    GameplayRandom item_rng(seed, "items");
    GameplayRandom monster_rng(seed, "monsters");
    // Doorway distance at which the first weapon firing each ammunition lies.
    std::map<std::string, int> weapon_at;
    for (const PopulationEntry* w : offered) {
        bool placed = false;
        for (std::size_t n : near_first) {
            if (tier_at(n) < w->tier) continue;
            if (p.TakeRandom(EntityRole::Item, w->classname, n, item_rng, item_flags, 0)) {
                placed = true;
                if (!w->ammo.empty() && !weapon_at.count(w->ammo)) weapon_at[w->ammo] = distance(n);
                break;
            }
        }
        if (!placed) plan.notes.push_back("no place for " + w->classname);
    }
    // Whether the weapon for this ammunition lies at most d doorways from the start
    // (or the table has no weapon for it).
    const auto armed = [&](const std::string& ammo, int d) {
        if (ammo.empty()) return true;
        const auto at = weapon_at.find(ammo);
        if (at != weapon_at.end()) return at->second <= d;
        return std::none_of(weapons.begin(), weapons.end(),
                            [&](const PopulationEntry* w) { return w->ammo == ammo; });
    };

    // The monsters: density per cell of floor on medium, where two in three
    // of them are (every one in hard, one in three in easy).
    constexpr double ALL_PER_MEDIUM = 1.5;
    static const int SKILL[3] = {0, NOT_EASY, NOT_EASY | NOT_MEDIUM};
    const std::vector<const PopulationEntry*> monsters = table.OfKind(PopulationKind::Monster);
    std::vector<long> medium_points(plan.distance.size(), 0);
    int monster_number = 0;
    int ambush_count[2] = {0, 0};  // monsters in medium, monsters in hard only
    // By the floor, medium holds no more than density per cell of the floor
    // passed so far, rounded: a monster past that is left to hard.
    double owed = monster_rng.Unit(), medium_room = 0;
    int medium_count = 0;
    for (std::size_t n : near_first) {
        if (n == start_node) continue;
        int wanted = 0;
        if (settings.monsters) {
            wanted = CountFor(*settings.monsters, monster_rng);
        } else {
            medium_room += settings.density * p.places[n]->floor_cells;
            owed += settings.density * ALL_PER_MEDIUM * p.places[n]->floor_cells;
            wanted = static_cast<int>(std::floor(owed));
            owed -= wanted;
        }
        std::vector<const PopulationEntry*> eligible;
        for (const PopulationEntry* m : monsters)
            if (m->tier <= tier_at(n) && armed(m->ammo, distance(n))) eligible.push_back(m);
        for (int i = 0; i < wanted; ++i) {
            const PopulationEntry* m = ByWeight(eligible, monster_rng);
            if (!m) break;
            int skill = SKILL[monster_number % 3];
            if (!settings.monsters && !(skill & NOT_MEDIUM) && medium_count + 1 > medium_room + 0.5)
                skill = SKILL[2];
            int& counted = ambush_count[(skill & NOT_MEDIUM) ? 1 : 0];
            const bool ambush = AmbushDue(counted, settings.ambush);
            int flags = skill | NOT_DEATHMATCH | (ambush ? AMBUSH : 0);
            // One waiting in ambush stands near a doorway, the others anywhere.
            std::vector<std::size_t> free = ambush ? NearestDoorwayFirst(p, n) : p.Free(n, EntityRole::Monster);
            if (free.empty()) break;
            const std::size_t choices = ambush ? std::min<std::size_t>(free.size(), 2) : free.size();
            p.Add(EntityRole::Monster, m->classname, n,
                  free[static_cast<std::size_t>(monster_rng.Below(static_cast<int>(choices)))], flags,
                  45 * monster_rng.Below(8));
            ++counted;
            ++monster_number;
            if (!(skill & NOT_MEDIUM)) {
                medium_points[n] += m->Worth();
                ++medium_count;
            }
        }
    }

    // Health, armor and ammunition for the fight of each region: each item
    // drawn goes down once the fight so far has earned it, in that region or,
    // where it has no room left, in the next one along the way. What is left
    // owed at the end goes down in the smallest items that cover it.
    struct Budget {
        std::vector<const PopulationEntry*> entries;
        double per_100 = 0;
        bool boxes = false;  // counted in boxes, not points
        double owed = 0;
        const PopulationEntry* next = nullptr;
        double Worth(const PopulationEntry* e) const { return boxes ? 1.0 : e->Worth(); }
    };
    Budget budgets[3];
    budgets[0].entries = table.OfKind(PopulationKind::Health);
    budgets[0].per_100 = settings.health;
    budgets[1].entries = table.OfKind(PopulationKind::Armor);
    budgets[1].per_100 = settings.armor;
    budgets[2].entries = table.OfKind(PopulationKind::Ammo);
    budgets[2].per_100 = settings.ammo;
    budgets[2].boxes = true;
    // An item of the budget for a region d doorways on, drawn by weight among
    // those worth at most at_most (the ammunition only of a weapon by then).
    const auto draw = [&](const Budget& b, int d, double at_most) -> const PopulationEntry* {
        std::vector<const PopulationEntry*> eligible;
        for (const PopulationEntry* e : b.entries)
            if ((e->kind != PopulationKind::Ammo || armed(e->classname, d)) && b.Worth(e) <= at_most)
                eligible.push_back(e);
        return ByWeight(eligible, item_rng);
    };
    for (std::size_t n : near_first) {
        for (Budget& b : budgets) {
            b.owed += b.per_100 * static_cast<double>(medium_points[n]) / 100.0;
            while (b.owed > 0) {
                if (!b.next) b.next = draw(b, distance(n), std::numeric_limits<double>::max());
                if (!b.next || b.Worth(b.next) > b.owed) break;
                if (!p.TakeRandom(EntityRole::Item, b.next->classname, n, item_rng, item_flags, 0)) break;
                b.owed -= b.Worth(b.next);
                b.next = nullptr;
            }
        }
    }
    for (Budget& b : budgets) {
        for (auto n = near_first.rbegin(); n != near_first.rend() && b.owed > 0; ++n) {
            while (b.owed > 0) {
                double smallest = std::numeric_limits<double>::max();
                for (const PopulationEntry* e : b.entries) smallest = std::min(smallest, b.Worth(e));
                const PopulationEntry* e = draw(b, distance(*n), std::max(b.owed, smallest));
                if (!e || !p.TakeRandom(EntityRole::Item, e->classname, *n, item_rng, item_flags, 0)) break;
                b.owed -= b.Worth(e);
            }
        }
    }
    if (budgets[0].owed > 0)
        plan.notes.push_back("room for less health than the fight asks: " +
                             std::to_string(static_cast<long>(std::ceil(budgets[0].owed))) +
                             " health points short");
}

int GameplayPlanner::DefaultDeathmatchSpawns(std::size_t modules) {
    // 10 modules give 2, raised to 4; 40 give 10; 200 give 50, cut to 32.
    return static_cast<int>(std::clamp<std::size_t>(modules / 4, 4, 32));
}

std::optional<std::size_t> GameplayPlanner::ChooseExit(const LayoutGraph& graph, std::size_t start,
                                                       std::uint32_t seed,
                                                       const std::vector<bool>* usable) {
    // Checked before Distances is called, so that start is a valid node index there.
    if (graph.nodes.empty() || start >= graph.nodes.size()) return std::nullopt;
    return ChooseExit(graph.Distances(start), seed, usable);
}

std::optional<std::size_t> GameplayPlanner::ChooseExit(const std::vector<int>& distance,
                                                       std::uint32_t seed,
                                                       const std::vector<bool>* usable) {
    // The reachable nodes grouped by distance, farthest group first, each
    // group in node order (a counting sort).
    int farthest = -1;
    for (int d : distance) farthest = std::max(farthest, d);
    if (farthest < 0) return std::nullopt;
    // Group g holds the nodes at distance farthest - g. Counts go in one slot late, so that after
    // the running sum group_end[g] is where group g begins and group_end[g + 1] where it ends.
    // Distances 0, 1, 2, 2, -1 give counts 0, 2, 1, 1 and sums 0, 2, 3, 4: nodes 2 and 3 come
    // first, then 1, then 0, and the unreachable node 4 is left out.
    std::vector<std::size_t> group_end(static_cast<std::size_t>(farthest) + 2, 0);
    for (int d : distance)
        if (d >= 0) ++group_end[static_cast<std::size_t>(farthest - d) + 1];
    for (std::size_t g = 1; g < group_end.size(); ++g) group_end[g] += group_end[g - 1];
    std::vector<std::size_t> order(group_end.back());
    {
        // A copy of the group beginnings serves as write positions, since group_end itself is
        // still needed below.
        std::vector<std::size_t> next(group_end.begin(), group_end.end() - 1);
        for (std::size_t n = 0; n < distance.size(); ++n)
            if (distance[n] >= 0) order[next[static_cast<std::size_t>(farthest - distance[n])]++] = n;
    }
    GameplayRandom rng(seed, "exit");
    // A nearer group is tried once no node of the farther ones is usable. The start's own group
    // comes last, so the exit can land in the start module when nothing else will do.
    for (std::size_t g = 0; g + 1 < group_end.size(); ++g) {
        std::size_t* group = order.data() + group_end[g];
        const std::size_t size = group_end[g + 1] - group_end[g];
        // Ties in a random order, the same whichever of them are usable.
        for (std::size_t i = size; i > 1; --i)
            std::swap(group[i - 1], group[static_cast<std::size_t>(rng.Below(static_cast<int>(i)))]);
        for (std::size_t i = 0; i < size; ++i)
            if (!usable || (*usable)[group[i]]) return group[i];
    }
    return std::nullopt;
}

LevelPlan GameplayPlanner::Plan(const LayoutGraph& graph, std::size_t start,
                                const std::vector<NodePlaces>& places, std::uint32_t seed,
                                const GameplaySettings& settings, const PopulationTable& table,
                                const std::string& level_name) {
    std::vector<const NodePlaces*> of(places.size());
    for (std::size_t n = 0; n < places.size(); ++n) of[n] = &places[n];
    return Plan(graph, start, of, seed, settings, table, level_name);
}

LevelPlan GameplayPlanner::Plan(const LayoutGraph& graph, std::size_t start,
                                const std::vector<const NodePlaces*>& places, std::uint32_t seed,
                                const GameplaySettings& settings, const PopulationTable& table,
                                const std::string& level_name) {
    LevelPlan plan;
    plan.next_map = settings.next_map.empty() ? level_name : settings.next_map;
    const std::size_t count = graph.nodes.size();
    if (count == 0 || start >= count || places.size() != count) {
        plan.notes.push_back("the layout has no module to place a player start in");
        return plan;
    }
    plan.start_node = start;
    plan.distance = graph.Distances(start);
    int farthest = 0;
    for (int d : plan.distance) farthest = std::max(farthest, d);
    // The reachable nodes, nearest first, each distance in node order (a
    // counting sort: a large layout has tens of thousands of them). Nodes no
    // doorway leads to get nothing: the player never gets there.
    std::vector<std::size_t> near_first;
    {
        std::vector<std::size_t> at(static_cast<std::size_t>(farthest) + 2, 0);
        for (int d : plan.distance)
            if (d >= 0) ++at[static_cast<std::size_t>(d) + 1];
        for (std::size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
        near_first.resize(at.back());
        for (std::size_t n = 0; n < count; ++n)
            if (plan.distance[n] >= 0) near_first[at[static_cast<std::size_t>(plan.distance[n])]++] = n;
    }

    Planning p(graph, places, plan);
    GameplayRandom spawn_rng(seed, "spawns");

    // The player start: the start piece's own, else a place of the start module
    // (or of the nearest module that has one).
    Vec3 start_origin;
    std::size_t start_node = start;
    bool have_start = false;
    if (places[start]->has_own_start) {
        plan.entities.push_back({EntityRole::Start, "info_player_start", start, std::nullopt, 0,
                                 std::atoi(places[start]->own_start_angle.c_str())});
        start_origin = places[start]->own_start;
        have_start = true;
    } else {
        // The name made once: a layout of pieces without places tries every node.
        const std::string start_class = "info_player_start";
        for (std::size_t n : near_first)
            if (p.TakeRandom(EntityRole::Start, start_class, n, spawn_rng, 0,
                             RandomAngle(spawn_rng))) {
                const PlannedEntity& e = plan.entities.back();
                start_origin = places[n]->places[*e.place].origin;
                start_node = n;
                have_start = true;
                break;
            }
        if (!have_start) plan.notes.push_back("no place for the player start");
    }

    // The exit, in the farthest module that has a place for it.
    {
        std::vector<bool> usable(count);
        for (std::size_t n = 0; n < count; ++n) usable[n] = p.HasFree(n, EntityRole::Exit);
        plan.exit_node = ChooseExit(plan.distance, seed, &usable);
        GameplayRandom rng(seed, "exit place");
        if (plan.exit_node)
            p.TakeRandom(EntityRole::Exit, "trigger_multiple", *plan.exit_node, rng, 0, 0);
        else
            plan.notes.push_back("no place for the exit");
    }
    // A plan that stops here has made the whole plan's draws so far: its
    // start and exit are the whole plan's.
    if (exit_only) return plan;

    if (settings.Coop() && have_start) {
        int left = COOP_SPAWNS;
        for (std::size_t n : near_first) {
            std::vector<std::size_t> free = p.Free(n, EntityRole::Coop);
            std::vector<std::pair<double, std::size_t>> by_nearness;
            for (std::size_t i : free) {
                const double d = Distance(places[n]->places[i].origin, start_origin);
                if (n == start_node && d < SPAWN_SPACING) continue;
                by_nearness.push_back({n == start_node ? d : 0.0, i});
            }
            std::stable_sort(by_nearness.begin(), by_nearness.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [d, i] : by_nearness) {
                if (left == 0) break;
                p.Add(EntityRole::Coop, "info_player_coop", n, i, 0, RandomAngle(spawn_rng));
                --left;
            }
            if (left == 0) break;
        }
        if (left > 0)
            plan.notes.push_back("room for " + std::to_string(COOP_SPAWNS - left) + " of " +
                                 std::to_string(COOP_SPAWNS) + " co-op spawns only");
    }

    if (settings.Deathmatch()) {
        std::set<std::size_t> modules;  // regions of one module count once
        for (const LayoutNode& node : graph.nodes) modules.insert(node.placement);
        const int wanted = settings.dm_spawns > 0 ? settings.dm_spawns : DefaultDeathmatchSpawns(modules.size());
        constexpr int FAR = std::numeric_limits<int>::max();
        std::vector<int> nearest(count, FAR);  // doorways to the nearest spawn of this round
        std::vector<bool> in_round(count, false);
        int placed = 0;
        for (; placed < wanted; ++placed) {
            std::vector<std::size_t> candidates;
            for (int attempt = 0; attempt < 2 && candidates.empty(); ++attempt) {
                if (attempt == 1) {  // every module has a spawn: a new round
                    std::fill(in_round.begin(), in_round.end(), false);
                    std::fill(nearest.begin(), nearest.end(), FAR);
                }
                for (std::size_t n = 0; n < count; ++n)
                    if (!in_round[n] && plan.distance[n] >= 0 && p.HasFree(n, EntityRole::Deathmatch))
                        candidates.push_back(n);
            }
            if (candidates.empty()) break;
            int best = -1;
            std::vector<std::size_t> ties;
            for (std::size_t n : candidates) {
                if (nearest[n] > best) {
                    best = nearest[n];
                    ties.clear();
                }
                if (nearest[n] == best) ties.push_back(n);
            }
            const std::size_t chosen = ties[static_cast<std::size_t>(spawn_rng.Below(static_cast<int>(ties.size())))];
            p.TakeRandom(EntityRole::Deathmatch, "info_player_deathmatch", chosen, spawn_rng, 0,
                         RandomAngle(spawn_rng));
            in_round[chosen] = true;
            const std::vector<int> from = graph.Distances(chosen);
            for (std::size_t n = 0; n < count; ++n) {
                const int d = from[n] < 0 ? FAR - 1 : from[n];
                nearest[n] = std::min(nearest[n], d);
            }
        }
        if (placed < wanted)
            plan.notes.push_back("room for " + std::to_string(placed) + " of " +
                                 std::to_string(wanted) + " deathmatch spawns only");
    }

    if (settings.Single()) PlanSingle(p, near_first, start_node, seed, settings, table);

    if (settings.Deathmatch()) {
        const int flags = settings.mode == GameplayMode::All ? DEATHMATCH_ONLY : 0;
        GameplayRandom rng(seed, "deathmatch items");
        std::vector<std::size_t> order = near_first;
        std::sort(order.begin(), order.end());
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[static_cast<std::size_t>(rng.Below(static_cast<int>(i)))]);
        // Every weapon once, in modules one after another.
        std::size_t next = 0;
        for (const PopulationEntry* w : table.OfKind(PopulationKind::Weapon)) {
            bool placed = false;
            for (std::size_t tried = 0; tried < order.size() && !placed; ++tried, ++next)
                placed = p.TakeRandom(EntityRole::Item, w->classname, order[next % order.size()], rng, flags, 0);
            if (!placed) plan.notes.push_back("no place for " + w->classname + " in deathmatch");
        }
        std::vector<const PopulationEntry*> supplies = table.OfKind(PopulationKind::Health);
        for (PopulationKind k : {PopulationKind::Armor, PopulationKind::Ammo})
            for (const PopulationEntry* e : table.OfKind(k)) supplies.push_back(e);
        for (std::size_t n : order) {
            const int wanted = CountFor(settings.items, rng);
            for (int i = 0; i < wanted; ++i) {
                const PopulationEntry* e = ByWeight(supplies, rng);
                if (!e || !p.TakeRandom(EntityRole::Item, e->classname, n, rng, flags, 0)) break;
            }
        }
    }
    return plan;
}
