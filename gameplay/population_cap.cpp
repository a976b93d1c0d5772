/*
 * Counts the live entities a plan adds and, when they and the pieces' own exceed the budget, drops
 * monsters and items at even intervals. Apply makes two passes that ask the same Thinnable
 * question: one to count the candidates, one to choose among them. The order of the entities that
 * stay is unchanged.
 */
#include "gameplay/population_cap.h"

#include <algorithm>
#include <vector>

#include "gameplay/live_entities.h"

namespace {
// Whatever passes here also counts as one in LiveCount, so each removal lowers the total by
// exactly one.
bool Thinnable(const PlannedEntity& e) {
    return (e.role == EntityRole::Monster || e.role == EntityRole::Item) &&
           e.classname.rfind("weapon_", 0) != 0 && LiveEntities::StaysLive(e.classname, e.spawnflags, false);
}
}  // namespace

std::int64_t PopulationCap::LiveCount(const LevelPlan& plan) {
    std::int64_t n = 0;
    for (const PlannedEntity& e : plan.entities)
        n += e.role == EntityRole::Exit ? 2 : LiveEntities::StaysLive(e.classname, e.spawnflags, false);
    return n;
}

std::size_t PopulationCap::Apply(LevelPlan& plan, std::int64_t pieces_live) {
    const std::int64_t over = pieces_live + LiveCount(plan) - LiveEntities::MAP_BUDGET;
    if (over <= 0) return 0;
    std::int64_t thinnable = 0;
    for (const PlannedEntity& e : plan.entities) thinnable += Thinnable(e);
    // Zero when even the removal of every candidate is not enough; the note then says so.
    const std::int64_t keep = std::max<std::int64_t>(0, thinnable - over);
    // The k-th thinnable entity stays when the share kept steps past a whole
    // number there, which spreads what stays evenly over the plan's order.
    std::vector<PlannedEntity> kept;
    kept.reserve(plan.entities.size());
    std::int64_t k = 0;
    std::size_t removed = 0;
    for (PlannedEntity& e : plan.entities) {
        if (Thinnable(e)) {
            // With 5 candidates and 2 to keep, (k + 1) * 2 / 5 runs 0, 0, 1, 1, 2, so the third
            // and the fifth stay. The divisor is at least 1 here, since this entity was itself
            // counted.
            const bool stays = (k + 1) * keep / thinnable > k * keep / thinnable;
            ++k;
            if (!stays) {
                ++removed;
                continue;
            }
        }
        kept.push_back(std::move(e));
    }
    plan.entities = std::move(kept);
    // The last part of the note counts the plan again, so it must come after the thinned list is
    // in place.
    plan.notes.push_back(
        "the level's pieces bring " + std::to_string(pieces_live) + " live entities, so " +
        std::to_string(removed) + " of the " + std::to_string(thinnable) +
        " monsters and items were left out, to stay within the game's " +
        std::to_string(q2::MAX_EDICTS) + " live entities (with room for " +
        std::to_string(LiveEntities::GAME_OWN) + " of the game's own and " +
        std::to_string(LiveEntities::PLAY_ROOM) + " for play)" +
        (pieces_live + LiveCount(plan) > LiveEntities::MAP_BUDGET ? "; the pieces alone are too many" : ""));
    return removed;
}
