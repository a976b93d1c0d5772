#pragma once
// What keeps a foundry from closing or filling a layout, told from its
// descriptors alone: doorways that no piece can close, and storeys that no
// piece joins. foundry check reports it, and the server says the same when
// growth fails.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "foundation/status.h"

class FoundryDiagnosis {
   public:
    virtual ~FoundryDiagnosis() = default;

    // The sides that outer doorways of the pieces face (OPEN_* bits): a
    // doorway of a cell toward a cell that is not the piece's own.
    static std::uint16_t DoorwaySides(const std::vector<PrefabModule>& modules);
    // The outer doorways of one piece.
    static std::uint16_t OuterOpenings(const PrefabModule& module);
    // Whether a piece can end a run that reaches it through a doorway facing
    // `facing`: its only outer doorway faces the other way.
    static bool Closes(const PrefabModule& module, std::uint16_t facing);

    // For every side a doorway faces that no piece closes, one line:
    // "nothing closes a doorway facing +x: add a piece whose only doorway faces -x".
    static std::vector<std::string> ClosabilityGaps(const std::vector<PrefabModule>& modules);

    // Whether a piece that fits in `grid_z` storeys has outer doorways on two
    // storeys, so that growth can climb from the bottom storey.
    static bool JoinsStoreys(const std::vector<PrefabModule>& modules, std::int32_t grid_z);
    // Fails when storeys are not joined and the grid has more than one,
    // saying what only one storey can fill and which grid z and fill would work.
    static Status CheckStoreys(const std::vector<PrefabModule>& modules, const GridPos& grid,
                               double percent_to_fill);

    // Why growth cannot reach the fill: the closability gaps, and the storeys
    // when one storey holds less than the fill.
    static std::vector<std::string> Diagnose(const std::vector<PrefabModule>& modules,
                                             const GridPos& grid, double percent_to_fill);

    // A share as the programs print it: two decimals.
    static std::string Share(double value);
};
