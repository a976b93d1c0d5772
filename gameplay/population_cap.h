#pragma once
// Keeps a level within the game's live entities: when the pieces' own
// entities and the plan's would leave too little room, the plan's monsters
// and items are thinned evenly over the level (its weapons kept) until they
// fit what is left of LiveEntities::MAP_BUDGET. Deterministic: the same plan
// and room keep the same entities.
#include <cstdint>

#include "gameplay/level_plan.h"

class PopulationCap {
   public:
    // The live entities of the plan in a co-op game at hard skill (the exit
    // is two: its trigger and its target).
    static std::int64_t LiveCount(const LevelPlan& plan);
    // Thins plan so that pieces_live (the placed pieces' own live entities)
    // plus LiveCount(plan) stay within LiveEntities::MAP_BUDGET, and notes
    // it in plan.notes. Returns the number of entities removed.
    static std::size_t Apply(LevelPlan& plan, std::int64_t pieces_live);
};
