/*
 * Makes new foundry pieces as pairs of file texts, a map and its descriptor, and returns them
 * without writing to disk. Room and Flight each fill a PieceBuilder, then pass it and the
 * descriptor to Files, which renders both. The cell list that shapes the geometry also goes into
 * PieceBuilder::Module, which keeps map and descriptor in step. Foundry calls both for a small set
 * and puts a summary in front.
 */
#include "tools/foundry/piece_maker.h"

#include "foundation/cell.h"
#include "foundation/summary_loader.h"
#include "tools/foundry/module_text.h"
#include "tools/foundry/piece_builder.h"

namespace {

std::string Cells(const GridPos& c) {
    return std::to_string(c.x) + " x " + std::to_string(c.y) + " x " + std::to_string(c.z);
}

// Takes the module by value so it can add the turns and mirrors, which PieceBuilder::Module leaves
// unset. The builder must hold all its geometry by now. The text in what follows a comment sign in
// both files, so it has to stay on one line.
std::vector<PieceMaker::File> Files(const std::string& name, const std::string& what,
                                    const PieceBuilder& builder, PrefabModule module,
                                    const PieceTurns& turns) {
    module.turns = turns.turns;
    module.mirrors = turns.mirrors;
    const std::string head = name + ": " + what + ".\n";
    return {{name + ".map",
             builder.MapText("// " + head +
                             "// Made by foundry new: open it in a level editor and decorate "
                             "it; keep the doorways where they are.\n")},
            {name + ".txt", "# " + head + "# Made by foundry new; build with: foundry build " +
                                name + ".txt\n" + ModuleText::Format(module)}};
}

}  // namespace

Status PieceMaker::CheckCellSize(const GridPos& q) {
    constexpr int SMALLEST = 128;
    // At the limit of 128 the doorway still comes out 64 wide and 80 high. The functions below do
    // not ask this themselves; their caller has to.
    if (q.x >= SMALLEST && q.y >= SMALLEST && q.z >= SMALLEST) return Status::Ok();
    return Status::Failure("cells of " + Cells(q) + " units are too small for a player's doorway and stair: " +
                           "make every quantum unit at least " + std::to_string(SMALLEST));
}

std::vector<PieceMaker::File> PieceMaker::Room(const std::string& name, std::int32_t id,
                                               const GridPos& cells, std::uint16_t open,
                                               const GridPos& quantum, PieceTurns turns) {
    std::vector<PieceBuilder::CellDoors> list;
    // x runs fastest, then y, then z, and the descriptor lists its cells in that order.
    for (std::int32_t z = 0; z < cells.z; ++z)
        for (std::int32_t y = 0; y < cells.y; ++y)
            for (std::int32_t x = 0; x < cells.x; ++x) {
                std::uint16_t doors = 0;
                if (z == 0) {
                    // An even count has no middle cell and takes the lower of the two: 3 cells
                    // give index 1, 4 cells also 1, and a single cell 0. In a room one cell wide
                    // the same cell can get doorways on opposite sides.
                    const bool mid_y = y == (cells.y - 1) / 2, mid_x = x == (cells.x - 1) / 2;
                    if ((open & OPEN_NEG_X) && x == 0 && mid_y) doors |= OPEN_NEG_X;
                    if ((open & OPEN_POS_X) && x == cells.x - 1 && mid_y) doors |= OPEN_POS_X;
                    if ((open & OPEN_NEG_Y) && y == 0 && mid_x) doors |= OPEN_NEG_Y;
                    if ((open & OPEN_POS_Y) && y == cells.y - 1 && mid_x) doors |= OPEN_POS_Y;
                }
                list.push_back({{x, y, z}, doors});
            }
    PieceBuilder builder(quantum, DoorProfile::For(quantum), PieceStyle());
    // With the default arguments the storeys share one open space and every cell gets a light.
    builder.Cells(list);
    // The middle of cell 0 0 0, which every room has, 32 over its floor.
    builder.PlayerStart(quantum.x / 2, quantum.y / 2, PieceBuilder::THICK + 32);
    const std::string doors = ModuleText::OpeningsText(open);
    return Files(name,
                 Cells(cells) + (cells == GridPos{1, 1, 1} ? " cell" : " cells") +
                     (doors.empty() ? ", no doorway" : ", doorways " + doors),
                 builder, PieceBuilder::Module(id, name + ".map", cells, list), turns);
}

std::vector<PieceMaker::File> PieceMaker::Flight(const std::string& name, std::int32_t id,
                                                 std::uint16_t rise, bool ramp,
                                                 const GridPos& quantum, PieceTurns turns) {
    PieceStyle style;
    style.floor = "e1u1/floor1_3";
    PieceBuilder builder(quantum, DoorProfile::For(quantum), style);
    // Draws the whole flight into builder as well as returning its cells, so it must run before
    // Files asks for the map text.
    const std::vector<PieceBuilder::CellDoors> cells = builder.Flight(rise, ramp);
    const std::string side = ModuleText::OpeningsText(rise);
    return Files(name,
                 std::string(ramp ? "a ramp" : "a stair") + " rising one storey toward " + side +
                     ", doorways " + ModuleText::OpeningsText(OppositeOpening(rise)) +
                     " below and " + side + " above",
                 builder,
                 PieceBuilder::Module(id, name + ".map", PieceBuilder::FlightExtent(rise), cells),
                 turns);
}

std::vector<PieceMaker::File> PieceMaker::Foundry(const GridPos& quantum) {
    std::vector<File> files;
    std::string summary;
    for (const std::string& line : SummaryLoader::DefaultLines()) {
        // Lines with other keys pass through as they are, so the summary keeps the loader's
        // defaults for everything but the description and the cell size.
        std::string text = line;
        if (line.rfind("description=", 0) == 0)
            text = "description=My foundry, made by foundry new";
        else if (line.rfind("quantum_unit_x=", 0) == 0)
            text = "quantum_unit_x=" + std::to_string(quantum.x);
        else if (line.rfind("quantum_unit_y=", 0) == 0)
            text = "quantum_unit_y=" + std::to_string(quantum.y);
        else if (line.rfind("quantum_unit_z=", 0) == 0)
            text = "quantum_unit_z=" + std::to_string(quantum.z);
        summary += text + "\n";
    }
    files.push_back({"summary.INI", summary});
    // Each with the identifier of its doorway bits, as the pieces of every
    // combination of doorways would have.
    const struct {
        const char* kind;
        std::uint16_t open;
        // With 4, the straight drawn along x also serves as a hall along y. The cross has a
        // doorway on every side, so turning it would add no new set of doorways.
        std::int32_t turns;
    } rooms[] = {
        {"end", OPEN_POS_X, 4},
        {"corner", OPEN_POS_X | OPEN_POS_Y, 4},
        {"straight", OPEN_POS_X | OPEN_NEG_X, 4},
        {"tee", OPEN_POS_X | OPEN_POS_Y | OPEN_NEG_X, 4},
        {"cross", OPEN_ALL, 1},
    };
    // The names tell the doorways as drawn, such as end_e, corner_ne and tee_new. Mirrors stay 0
    // because a reflection of any of these doorway sets equals one of its quarter turns: corner_ne
    // reflected opens to n and w, as it does when turned once.
    for (const auto& r : rooms)
        for (File& f : Room(std::string(r.kind) + "_" + PieceBuilder::Compass(r.open), r.open,
                            {1, 1, 1}, r.open, quantum, {r.turns, 0}))
            files.push_back(std::move(f));
    // Drawn rising toward +x only; the quarter turns supply the other three directions.
    for (File& f : Flight("stair_e", 101, OPEN_POS_X, false, quantum, {4, 0}))
        files.push_back(std::move(f));
    return files;
}
