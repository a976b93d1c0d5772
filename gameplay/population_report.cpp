/*
 * Adds up a plan's monsters and items into three sets of figures, one per skill, and derives
 * ratios and a line of text from them. Of does all the counting in one pass; the other methods
 * only read what it stored. An entity is counted on every skill whose spawnflag does not leave it
 * out, so one entity may add to all three sets.
 */
#include "gameplay/population_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Indexed by the values of Skill, as figures_ is: easy, medium, hard.
const int LEFT_OUT[3] = {NOT_EASY, NOT_MEDIUM, NOT_HARD};

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

PopulationReport PopulationReport::Of(const LevelPlan& plan, const PopulationTable& table,
                                      int filled_cells) {
    PopulationReport report;
    report.filled_cells = filled_cells;
    for (const PlannedEntity& e : plan.entities) {
        // The other roles, such as the exit, have no part in the balance.
        if (e.role != EntityRole::Monster && e.role != EntityRole::Item) continue;
        PopulationEntry entry;
        const auto known = std::find_if(table.entries.begin(), table.entries.end(),
                                        [&](const PopulationEntry& t) { return t.classname == e.classname; });
        if (known != table.entries.end()) {
            entry = *known;
        } else {  // a class of another table: a monster counts, an item does not
            // Ammo is the kind that no branch below adds up, so an unlisted item changes no
            // figure, whatever its points.
            entry.classname = e.classname;
            entry.points = PopulationTable::GamePoints(e.classname);
            entry.kind = e.role == EntityRole::Monster ? PopulationKind::Monster : PopulationKind::Ammo;
        }
        for (int s = 0; s < 3; ++s) {
            if (e.spawnflags & LEFT_OUT[s]) continue;
            Figures& f = report.figures_[s];
            // The role decides before the table's kind does, so a planned monster counts as one
            // even if the table lists its class as something else.
            if (e.role == EntityRole::Monster) {
                ++f.monsters;
                // Worth stands in 100 for a monster of unknown points, so the total does not miss
                // it.
                f.hit_points += entry.Worth();
                f.ambush += (e.spawnflags & AMBUSH) != 0;
            } else if (entry.kind == PopulationKind::Health) {
                f.health += entry.points;
            } else if (entry.kind == PopulationKind::Armor) {
                // A weapon class is listed once however often it is placed, at its first
                // appearance on this skill.
                f.armor += entry.points;
            } else if (entry.kind == PopulationKind::Weapon &&
                       std::find(f.weapons.begin(), f.weapons.end(), e.classname) == f.weapons.end()) {
                f.weapons.push_back(e.classname);
            }
        }
    }
    return report;
}

double PopulationReport::HealthPer100(Skill skill) const {
    const Figures& f = On(skill);
    // 300 health against 1200 hit points gives 25. The test avoids a division by zero on a skill
    // without monsters.
    return f.hit_points > 0 ? 100.0 * static_cast<double>(f.health) / static_cast<double>(f.hit_points) : 0.0;
}

double PopulationReport::MonstersPerCell(Skill skill) const {
    return filled_cells > 0 ? static_cast<double>(On(skill).monsters) / filled_cells : 0.0;
}

double PopulationReport::AmbushShare(Skill skill) const {
    const Figures& f = On(skill);
    return f.monsters > 0 ? static_cast<double>(f.ambush) / f.monsters : 0.0;
}

std::string PopulationReport::Line() const {
    const Figures& m = On(Skill::Medium);
    std::string line = "on medium " + std::to_string(m.monsters) + " monsters (" +
                       std::to_string(m.hit_points) + " hit points), " +
                       Fixed(MonstersPerCell(Skill::Medium), 2) + " per filled cell of " +
                       std::to_string(filled_cells) + ", " +
                       Fixed(100.0 * AmbushShare(Skill::Medium), 0) + "% in ambush; " +
                       std::to_string(m.health) + " health (" + Fixed(HealthPer100(Skill::Medium), 0) +
                       " per 100 hit points; easy " + Fixed(HealthPer100(Skill::Easy), 0) + ", hard " +
                       Fixed(HealthPer100(Skill::Hard), 0) + "), " + std::to_string(m.armor) +
                       " armor; weapons:";
    if (m.weapons.empty()) line += " none";
    for (std::size_t i = 0; i < m.weapons.size(); ++i) {
        const std::string& w = m.weapons[i];
        // Drops the seven characters of "weapon_", so "weapon_shotgun" reads "shotgun"; a class
        // without the prefix is shown whole.
        line += (i ? ", " : " ") + (w.rfind("weapon_", 0) == 0 ? w.substr(7) : w);
    }
    return line;
}
