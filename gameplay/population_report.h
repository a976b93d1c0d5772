#pragma once
// The figures of a level's single play, skill by skill: the monsters, their
// hit points, how many wait in ambush, the health and armor the level gives,
// and the weapons it offers. For the user (the client's gameplay line) and
// for anyone who checks a level's balance.
#include <string>
#include <vector>

#include "gameplay/level_plan.h"
#include "gameplay/population_table.h"

enum class Skill { Easy = 0, Medium = 1, Hard = 2 };

class PopulationReport {
   public:
    struct Figures {
        int monsters = 0;
        long hit_points = 0;
        int ambush = 0;
        long health = 0;
        long armor = 0;
        std::vector<std::string> weapons;  // the kinds, in the order of the plan
    };

    // Every cell the layout's modules fill.
    int filled_cells = 0;

    virtual ~PopulationReport() = default;

    // The figures of plan, whose classes are valued by table (else by the
    // game's values).
    static PopulationReport Of(const LevelPlan& plan, const PopulationTable& table, int filled_cells);

    const Figures& On(Skill skill) const { return figures_[static_cast<int>(skill)]; }
    // Health points per 100 monster hit points (0 without monsters).
    double HealthPer100(Skill skill) const;
    double MonstersPerCell(Skill skill) const;
    // The share of the monsters that wait in ambush (0 without monsters).
    double AmbushShare(Skill skill) const;
    // One line: the figures on medium, and the health of easy and hard.
    std::string Line() const;

   private:
    Figures figures_[3];
};
