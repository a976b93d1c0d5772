#pragma once
// The starting pieces `foundry new` writes: a room or hall of whole cells
// with doorways on the sides asked for, a stair or ramp between storeys, and
// a minimal foundry that can always close a layout. Each piece is a sealed
// prefab map with a light and a player start, and its descriptor text; the
// geometry comes from PieceBuilder, as the bundled foundry's does.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/status.h"
#include "tools/foundry/foundry_file.h"

// What a new piece's descriptor declares besides the piece as drawn.
struct PieceTurns {
    std::int32_t turns = 1;    // 1, 2 or 4
    std::uint8_t mirrors = 0;  // MIRROR_* bits
};

class PieceMaker {
   public:
    using File = FoundryFile;

    virtual ~PieceMaker() = default;

    // A room of cells.x x cells.y x cells.z cells (one open space) with one
    // doorway on the bottom storey in the middle of each side in `open`
    // (OPEN_* bits). Gives NAME.map and NAME.txt.
    static std::vector<File> Room(const std::string& name, std::int32_t id, const GridPos& cells,
                                  std::uint16_t open, const GridPos& quantum, PieceTurns turns = {});
    // A straight stair (or a ramp) two cells long rising one storey toward
    // `rise`: a doorway at its foot below, one at its head above.
    static std::vector<File> Flight(const std::string& name, std::int32_t id, std::uint16_t rise,
                                    bool ramp, const GridPos& quantum, PieceTurns turns = {});
    // summary.INI and the fewest pieces that close any layout when they
    // turn: an end, a corner and a tee that turn by every quarter turn, a
    // straight that turns by a half, the cross, and a stair that turns by
    // every quarter turn. Its cells are square (quantum x and y alike).
    static std::vector<File> Foundry(const GridPos& quantum);

    // Refuses cells too small for pieces, saying why.
    static Status CheckCellSize(const GridPos& quantum);
};
