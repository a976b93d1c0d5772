/*
 * Works out from cell openings which doorways no piece can end and whether growth can climb, and
 * words the findings as advice. Everything rests on one test: an opening is outer when the
 * neighbouring position on that side is not among the piece's own cells. Diagnose puts the lines
 * of ClosabilityGaps first and the message of CheckStoreys after them. No state is kept between
 * calls.
 */
#include "growth/foundry_diagnosis.h"

#include <cstdio>
#include <set>
#include <tuple>

#include "foundation/cell.h"

namespace {

using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

const char* SideName(std::uint16_t side) {
    switch (side) {
        case OPEN_POS_X:
            return "+x";
        case OPEN_NEG_X:
            return "-x";
        case OPEN_POS_Y:
            return "+y";
        default:
            return "-y";
    }
}

// Gap lines come out in this order.
constexpr std::uint16_t SIDES[4] = {OPEN_POS_X, OPEN_NEG_X, OPEN_POS_Y, OPEN_NEG_Y};

}  // namespace

std::string FoundryDiagnosis::Share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::uint16_t FoundryDiagnosis::OuterOpenings(const PrefabModule& module) {
    std::set<Key> own;
    // All positions are gathered before any opening is tested, since a neighbour may come later in
    // the list. With cells at x 0 and 1 open to each other, neither of those openings is outer.
    for (const Cell& c : module.cells) own.insert({c.pos.x, c.pos.y, c.pos.z});
    std::uint16_t outer = 0;
    for (const Cell& c : module.cells)
        for (std::uint16_t d : SIDES) {
            const GridPos n = Neighbour(c.pos, d);
            if ((c.openings & d) && !own.count({n.x, n.y, n.z})) outer |= d;
        }
    return outer;
}

std::uint16_t FoundryDiagnosis::DoorwaySides(const std::vector<PrefabModule>& modules) {
    std::uint16_t sides = 0;
    for (const PrefabModule& m : modules) sides |= OuterOpenings(m);
    return sides;
}

bool FoundryDiagnosis::Closes(const PrefabModule& module, std::uint16_t facing) {
    const std::uint16_t back = OppositeOpening(facing);
    // Equality, not a bit test, turns away a piece that also opens on another side: for a doorway
    // facing +x the mask must be exactly the -x bit.
    if (OuterOpenings(module) != back) return false;
    // One doorway only, not one on each of several cells.
    std::set<Key> own;
    for (const Cell& c : module.cells) own.insert({c.pos.x, c.pos.y, c.pos.z});
    // The mask shows a side once however many cells open there: two cells in a row along y that
    // both open to -x pass the test above but count 2 here.
    int doorways = 0;
    for (const Cell& c : module.cells) {
        const GridPos n = Neighbour(c.pos, back);
        if ((c.openings & back) && !own.count({n.x, n.y, n.z})) ++doorways;
    }
    return doorways == 1;
}

std::vector<std::string> FoundryDiagnosis::ClosabilityGaps(
    const std::vector<PrefabModule>& modules) {
    std::vector<std::string> gaps;
    const std::uint16_t sides = DoorwaySides(modules);
    for (std::uint16_t d : SIDES) {
        if (!(sides & d)) continue;
        bool closed = false;
        for (const PrefabModule& m : modules) closed = closed || Closes(m, d);
        if (!closed)
            gaps.push_back(std::string("nothing closes a doorway facing ") + SideName(d) +
                           ": add a piece whose only doorway faces " +
                           SideName(OppositeOpening(d)));
    }
    return gaps;
}

bool FoundryDiagnosis::JoinsStoreys(const std::vector<PrefabModule>& modules, std::int32_t grid_z) {
    for (const PrefabModule& m : modules) {
        if (m.extent.z > grid_z) continue;
        std::set<Key> own;
        for (const Cell& c : m.cells) own.insert({c.pos.x, c.pos.y, c.pos.z});
        // A set counts each level once: doorways at z 0, 0 and 1 make two storeys, while a tall
        // piece with doorways at z 0 alone makes one.
        std::set<std::int32_t> storeys;
        for (const Cell& c : m.cells)
            for (std::uint16_t d : SIDES) {
                const GridPos n = Neighbour(c.pos, d);
                if ((c.openings & d) && !own.count({n.x, n.y, n.z})) storeys.insert(c.pos.z);
            }
        if (storeys.size() >= 2) return true;
    }
    return false;
}

Status FoundryDiagnosis::CheckStoreys(const std::vector<PrefabModule>& modules, const GridPos& grid,
                                      double percent_to_fill) {
    // Leaving here for a grid z of 0 also keeps the division below from a zero divisor.
    if (grid.z <= 1 || JoinsStoreys(modules, grid.z)) return Status::Ok();
    const double most = 1.0 / grid.z;
    std::string text =
        "no piece joins storeys (none has doorways on two storeys), so only the "
        "bottom storey of the " +
        std::to_string(grid.x) + " x " + std::to_string(grid.y) + " x " + std::to_string(grid.z) +
        " grid can fill, at most " + Share(most) + " of it: use a grid z of 1";
    // With a grid z of 4 one storey is 0.25, so a wanted fill of 0.5 gets this advice and 0.2 does
    // not.
    if (percent_to_fill > most) text += " or a percent_to_fill of at most " + Share(most);
    text += ", or add a stair (foundry new stair)";
    return Status::Failure(text);
}

std::vector<std::string> FoundryDiagnosis::Diagnose(const std::vector<PrefabModule>& modules,
                                                    const GridPos& grid, double percent_to_fill) {
    std::vector<std::string> lines = ClosabilityGaps(modules);
    // One storey holds 1/z of the grid: below that the storeys are no cause.
    const Status storeys = CheckStoreys(modules, grid, percent_to_fill);
    if (!storeys && percent_to_fill * grid.z > 1.0) lines.push_back(storeys.Message());
    return lines;
}
