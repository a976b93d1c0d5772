/*
 * Builds the source text of a prefab foundry in memory, then writes it to disk and has the foundry
 * tool compile it. A table of pieces is worked out first, from single cells with varying doorways
 * to stairs that join two storeys. Each piece then yields two texts through PieceBuilder: a map
 * with the geometry and a descriptor with the id, extent and doorways. The two must agree on cells
 * and file name, so both are derived from the same table entry. The tool runs only after every
 * file has been written.
 */
#include "tools/foundry/s2_generator.h"

#include <algorithm>

#include "foundation/cell.h"
#include "foundation/prefab_module.h"
#include "foundation/summary_loader.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "tools/foundry/foundry_tool.h"
#include "mapfile/map_geometry.h"
#include "tools/foundry/module_text.h"
#include "tools/foundry/piece_builder.h"

namespace {

// Cell size and the measures every piece shares, in map units.
constexpr int CELL = 256;
constexpr int THICK = PieceBuilder::THICK;
constexpr GridPos QUANTUM{CELL, CELL, CELL};

// Texture names and light for one look. The strings are literals, so a Theme can be copied freely,
// and Pieces() changes the light and colour of its copy without touching the shared constant.
struct Theme {
    const char* floor;
    const char* wall;
    const char* ceiling;
    const char* trim;
    int light;
    const char* color;
};

// Chooses more than ornament: Tower, Stair and Ramp also select how MapText builds the floors and
// walls, while the others dress a shell made by PieceBuilder::Cells.
enum class Decoration { None, Crates, InnerPillar, CornerPillars, CentrePillar, Tower, Stair, Ramp };

struct Piece {
    std::string name;
    std::int32_t id;
    // Must stay on one line, since it is pasted into a // comment in the map and a # comment in
    // the descriptor; a line break would spill the rest into the data.
    std::string description;
    GridPos extent;
    // Stays empty for stairs and ramps, whose cells come from PieceBuilder::Flight; read it
    // through CellsOf when the piece may be one of those.
    std::vector<PieceBuilder::CellDoors> cells;  // offset, outer doorways
    Theme theme;
    Decoration decoration;
    std::uint16_t rise = 0;  // stairs and ramps: the side they rise toward
};

// Looks shared by the one-cell pieces of a kind; light colours vary per piece.
constexpr Theme END_ROOM = {"e1u1/floor1_1", "e1u1/wall1_1", "e1u1/ceil1_1", "e1u1/metal1_1", 250,
                            "1 0.85 0.6"};
constexpr Theme PASSAGE = {"e1u1/metal1_1", "e1u1/wall2_2", "e1u1/ceil1_1", "e1u1/metal1_1", 260,
                           "0.7 0.8 1"};
constexpr Theme CORNER = {"e1u1/floor1_3", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal1_1", 220,
                          "1 1 0.8"};
constexpr Theme TEE = {"e1u2/floor1_1", "e1u2/wall1_1", "e1u2/ceil1_1", "e1u1/metal1_1", 260,
                       "1 0.7 0.6"};
constexpr Theme CROSS = {"e1u1/floor3_3", "e1u1/wall1_1", "e1u1/ceil1_1", "e1u1/metal2_2", 300,
                         "1 1 1"};
constexpr Theme HALL = {"e1u1/floor3_3", "e1u1/wall2_2", "e1u1/ceil1_1", "e1u1/metal1_1", 280,
                        "0.6 0.9 0.7"};
constexpr Theme HALL_Y = {"e1u1/floor1_1", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal2_2", 290,
                          "1 0.8 0.5"};
constexpr Theme ROOM = {"e1u2/floor1_1", "e1u1/wall1_1", "e1u2/ceil1_1", "e1u1/metal2_2", 280,
                        "1 0.9 0.8"};
constexpr Theme TOWER = {"e1u1/floor1_3", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal1_1", 240,
                         "0.8 0.8 1"};
constexpr Theme STAIR = {"e1u1/floor1_3", "e1u1/wall1_1", "e1u1/ceil1_1", "e1u1/metal2_2", 300,
                         "1 0.9 0.7"};
constexpr Theme RAMP = {"e1u2/floor1_1", "e1u1/wall2_2", "e1u2/ceil1_1", "e1u1/metal1_1", 300,
                        "0.8 0.9 1"};

// Each !! turns a masked bit into 0 or 1, so the sum is the number of side doorways, from 0 to 4,
// and not a sum of mask values.
int OpeningCount(std::uint16_t o) {
    return !!(o & OPEN_POS_X) + !!(o & OPEN_NEG_X) + !!(o & OPEN_POS_Y) + !!(o & OPEN_NEG_Y);
}

// Computes the table anew on each call. Its order fixes the order of Files(), and through the
// variant counters also the light and colour of the one-cell pieces.
std::vector<Piece> Pieces() {
    static const char* const COLORS[] = {"1 0.85 0.6", "0.9 0.9 1", "1 0.75 0.75", "0.8 1 0.8"};
    std::vector<Piece> pieces;
    // Indexed by doorway count, hence five entries. Straight passages and corners both have two
    // doorways and so draw on the same counter.
    int variant[5] = {0, 0, 0, 0, 0};
    // Starts at 1 because a cell without doorways could not be joined to anything.
    for (std::uint16_t o = 1; o <= OPEN_ALL; ++o) {
        const int n = OpeningCount(o);
        // Tells a straight passage from a corner; it matters only when exactly two sides are open.
        const bool opposite = o == (OPEN_POS_X | OPEN_NEG_X) || o == (OPEN_POS_Y | OPEN_NEG_Y);
        Piece p{};
        const char* kind = "";
        switch (n) {
            case 1:
                kind = "end";
                p.theme = END_ROOM;
                p.decoration = Decoration::Crates;
                break;
            case 2:
                kind = opposite ? "pass" : "corner";
                p.theme = opposite ? PASSAGE : CORNER;
                p.decoration = opposite ? Decoration::None : Decoration::InnerPillar;
                break;
            case 3:
                kind = "tee";
                p.theme = TEE;
                p.decoration = Decoration::None;
                break;
            default:
                kind = "cross";
                p.theme = CROSS;
                p.decoration = Decoration::CornerPillars;
                break;
        }
        // The colour is read before the counter goes up and the light after it, hence the - 1. The
        // first end room keeps light 250 with COLORS[0], the second gets 260 with COLORS[1], the
        // third 270 with COLORS[2]. The colour in the theme constant is always replaced here.
        p.theme.color = COLORS[variant[n]++ % 4];
        p.theme.light += 10 * (variant[n] - 1);
        p.name = std::string(kind) + "_" + PieceBuilder::Compass(o);
        p.id = o;  // one-cell pieces are numbered by their openings
        p.description = "one cell, doorways " + ModuleText::OpeningsText(o);
        p.extent = {1, 1, 1};
        p.cells = {{{0, 0, 0}, o}};
        pieces.push_back(p);
    }
    // Only doorways to the outside are listed. The side where the two cells meet has none, and
    // each cell's offset must lie within the extent.
    pieces.push_back({"hall_x",
                      101,
                      "hall two cells long along x, doorways at both ends",
                      {2, 1, 1},
                      {{{0, 0, 0}, OPEN_NEG_X}, {{1, 0, 0}, OPEN_POS_X}},
                      HALL,
                      Decoration::None});
    pieces.push_back({"hall_y",
                      102,
                      "hall two cells long along y, doorways at both ends",
                      {1, 2, 1},
                      {{{0, 0, 0}, OPEN_NEG_Y}, {{0, 1, 0}, OPEN_POS_Y}},
                      HALL_Y,
                      Decoration::None});
    pieces.push_back({"room_2x2",
                      201,
                      "room of 2 x 2 cells round a pillar, four doorways",
                      {2, 2, 1},
                      {{{0, 0, 0}, OPEN_NEG_X},
                       {{1, 0, 0}, OPEN_NEG_Y},
                       {{0, 1, 0}, OPEN_POS_Y},
                       {{1, 1, 0}, OPEN_POS_X}},
                      ROOM,
                      Decoration::CentrePillar});
    // The upper cell has offset z 1, so the extent is two cells high. Tower() relies on these two
    // cells and places its stair clear of their doorways.
    pieces.push_back({"tower",
                      301,
                      "two storeys joined by a stair; doorways -x -y below, +x -y above",
                      {1, 1, 2},
                      {{{0, 0, 0}, OPEN_NEG_X | OPEN_NEG_Y}, {{0, 0, 1}, OPEN_POS_X | OPEN_NEG_Y}},
                      TOWER,
                      Decoration::Tower});
    // Straight stair halls and ramp halls, one rising toward each side.
    static const char* const FLIGHT_COLORS[] = {"1 0.9 0.7", "0.9 1 0.8", "1 0.8 0.9",
                                                "0.8 0.9 1"};
    // Numbers the rise directions and is shared by the stair and the ramp of one direction, so it
    // goes up only after both. Toward +x gives ids 410 and 420, toward -y 413 and 423. It also
    // indexes FLIGHT_COLORS, which needs an entry for each direction.
    int k = 0;
    for (std::uint16_t rise : {OPEN_POS_X, OPEN_NEG_X, OPEN_POS_Y, OPEN_NEG_Y}) {
        for (bool ramp : {false, true}) {
            Piece p{};
            const std::string side = ModuleText::OpeningsText(rise);
            p.name = std::string(ramp ? "ramp_" : "stair_") + PieceBuilder::Compass(rise);
            p.id = (ramp ? 420 : 410) + k;
            p.description = std::string(ramp ? "ramp" : "straight stair") +
                            " hall two cells long, rising one storey toward " + side +
                            "; doorways " + ModuleText::OpeningsText(OppositeOpening(rise)) +
                            " below, " + side + " above";
            p.extent = PieceBuilder::FlightExtent(rise);
            p.theme = ramp ? RAMP : STAIR;
            p.theme.color = FLIGHT_COLORS[k];
            p.decoration = ramp ? Decoration::Ramp : Decoration::Stair;
            p.rise = rise;
            pieces.push_back(p);
        }
        ++k;
    }
    return pieces;
}

PieceStyle StyleOf(const Theme& t) {
    PieceStyle s;
    s.floor = t.floor;
    s.wall = t.wall;
    s.ceiling = t.ceiling;
    s.trim = t.trim;
    s.light = t.light;
    s.color = t.color;
    return s;
}

// A box standing in a corner of a cell, against the walls of sides sx and sy.
void CornerBox(PieceBuilder& b, std::uint16_t sx, std::uint16_t sy, int size, int height,
               const std::string& texture) {
    // Any side other than the negative one counts as positive, so sx must be an x side and sy a y
    // side. With walls of 16, a box of 48 spans 16 to 64 or 192 to 240. Coordinates are those of
    // the piece's first cell.
    const int x0 = sx == OPEN_NEG_X ? THICK : CELL - THICK - size;
    const int y0 = sy == OPEN_NEG_Y ? THICK : CELL - THICK - size;
    b.Box(x0, y0, THICK, x0 + size, y0 + size, THICK + height, texture);
}

// The tower: two storeys with their own floors, joined by a stair that turns
// back on itself. From a landing by the -x wall the first flight climbs along
// the +y wall toward +x to a landing in the corner, the second climbs back
// toward -x beside it, under a hole in the floor above, onto the upper floor.
// The hole reaches over the corner landing, so that a player turning there
// keeps his headroom.
void Tower(PieceBuilder& b, const Piece& piece) {
    const PieceStyle& s = b.Style();
    // The hole spans x 96 to 240 and y 144 to 192, exactly the strip taken by the second flight
    // and the part of the corner landing beside it. Move the steps and the hole together.
    b.Cells(piece.cells, PieceBuilder::Storeys::Slab,
            PieceBuilder::Hole{96, 144, CELL - THICK, 192}, false);
    // Each step is a solid block from the floor up, 16 deep and 16 higher than the last. Step 1
    // covers x 64 to 80, step 8 ends at x 192 where the landing begins.
    for (int i = 1; i <= 8; ++i)  // risers 1 to 8
        b.Box(64 + 16 * (i - 1), 192, THICK, 64 + 16 * i, CELL - THICK, THICK + 16 * i, s.trim);
    b.Box(192, 144, THICK, CELL - THICK, CELL - THICK, THICK + 16 * 9, s.trim);  // riser 9
    // Runs back toward -x from the landing. The last step, j = 6, starts at x 96, the edge of the
    // hole, with its top at 16 + 240 = 256; the upper floor surface at 272 is one more riser of
    // 16.
    for (int j = 1; j <= 6; ++j)  // risers 10 to 15; the 16th is the upper floor
        b.Box(192 - 16 * j, 144, THICK, 208 - 16 * j, 192, THICK + 16 * (9 + j), s.trim);
    b.Light(128, 96, 200);
    b.Light(128, 96, CELL + 200);
    // An extra light above the hole, in the upper storey, so that it shines down on the flights.
    b.Light(144, 168, 400, 150, s.color);
    // On the lower floor at y 96, clear of the stair, which begins at y 144.
    b.PlayerStart(128, 96, 48);
}

// Works in two passes: the first switch makes the shell and, except for stairs and ramps, sets the
// player start; the second adds boxes inside it.
std::string MapText(const Piece& piece) {
    PieceBuilder builder(QUANTUM, DoorProfile::For(QUANTUM), StyleOf(piece.theme));
    builder.WorldKey("message", "A velloran level");
    const PieceStyle& t = builder.Style();
    // The doorways of the first cell, used only by the one-cell decorations below. Stairs and
    // ramps list no cells, hence the test before front().
    const std::uint16_t doors = piece.cells.empty() ? 0 : piece.cells.front().second;
    switch (piece.decoration) {
        case Decoration::Tower:
            Tower(builder, piece);
            break;
        case Decoration::Stair:
        case Decoration::Ramp:
            builder.Flight(piece.rise, piece.decoration == Decoration::Ramp);
            break;
        default:
            builder.Cells(piece.cells);
            builder.PlayerStart(128, 128, 48);
            break;
    }
    switch (piece.decoration) {
        case Decoration::Crates: {
            // Two crates, one stacked on a larger one, by the wall facing the doorway.
            const std::uint16_t back = OppositeOpening(doors);
            const bool back_x = back == OPEN_NEG_X || back == OPEN_POS_X;
            const std::uint16_t sx1 = back_x ? back : std::uint16_t{OPEN_NEG_X};
            const std::uint16_t sy1 = back_x ? std::uint16_t{OPEN_NEG_Y} : back;
            const std::uint16_t sx2 = back_x ? back : std::uint16_t{OPEN_POS_X};
            const std::uint16_t sy2 = back_x ? std::uint16_t{OPEN_POS_Y} : back;
            CornerBox(builder, sx1, sy1, 48, 48, t.trim);
            CornerBox(builder, sx2, sy2, 48, 48, t.trim);
            // Centres a 32-unit crate on the first 48-unit one with a margin of 8 on each side: x
            // 24 to 56 on 16 to 64, or 200 to 232 on 192 to 240.
            const int x0 = sx1 == OPEN_NEG_X ? THICK + 8 : CELL - THICK - 40;
            const int y0 = sy1 == OPEN_NEG_Y ? THICK + 8 : CELL - THICK - 40;
            builder.Box(x0, y0, THICK + 48, x0 + 32, y0 + 32, THICK + 80, t.trim);
            break;
        }
        case Decoration::InnerPillar: {
            // A pillar in the corner between the two closed walls.
            const std::uint16_t sx = (doors & OPEN_POS_X) ? OPEN_NEG_X : OPEN_POS_X;
            const std::uint16_t sy = (doors & OPEN_POS_Y) ? OPEN_NEG_Y : OPEN_POS_Y;
            CornerBox(builder, sx, sy, 32, CELL - 2 * THICK, t.trim);
            break;
        }
        case Decoration::CornerPillars:
            // The pillars cover 16 to 48 and 208 to 240 on each axis, which leaves the centred
            // doorways, 64 to 192, free.
            for (std::uint16_t sx : {OPEN_NEG_X, OPEN_POS_X})
                for (std::uint16_t sy : {OPEN_NEG_Y, OPEN_POS_Y})
                    CornerBox(builder, sx, sy, 32, CELL - 2 * THICK, t.trim);
            break;
        case Decoration::CentrePillar:
            // CELL, CELL is the point where the four cells of the 2 x 2 room meet, so the pillar
            // stands partly in each.
            builder.Box(CELL - 24, CELL - 24, THICK, CELL + 24, CELL + 24, CELL - THICK, t.trim);
            break;
        default:
            break;
    }
    return builder.MapText("// S2 prefab " + piece.name + ": " + piece.description +
                           ".\n// Made by tools/foundry/make_s2; edit the generator, not this "
                           "file.\n");
}

// For stairs and ramps, runs Flight on a throwaway builder just for the cells it returns. The
// arguments match those in MapText, which keeps the doorways in the descriptor in step with the
// map.
std::vector<PieceBuilder::CellDoors> CellsOf(const Piece& piece) {
    if (piece.decoration != Decoration::Stair && piece.decoration != Decoration::Ramp)
        return piece.cells;
    PieceBuilder b(QUANTUM, DoorProfile::For(QUANTUM), StyleOf(piece.theme));
    return b.Flight(piece.rise, piece.decoration == Decoration::Ramp);
}

std::string DescriptorText(const Piece& piece) {
    const PrefabModule m =
        PieceBuilder::Module(piece.id, piece.name + ".map", piece.extent, CellsOf(piece));
    // The header lines begin with # here, unlike the // used in the map text.
    return "# S2 prefab " + piece.name + ": " + piece.description +
           ".\n# Made by tools/foundry/make_s2; build with: foundry build " + piece.name +
           ".txt\n" + ModuleText::Format(m);
}

// The default summary, with the foundry's own description.
std::string Summary() {
    std::string text;
    for (const std::string& line : SummaryLoader::DefaultLines())
        text += (line.rfind("description=", 0) == 0
                     ? "description=Metal base: rooms, halls, stairs, ramps and a stair tower, "
                       "256 units a cell"
                     : line) +
                "\n";
    return text;
}

}  // namespace

std::vector<S2Generator::File> S2Generator::Files() {
    std::vector<File> files;
    for (const Piece& p : Pieces()) {
        // The .map name must stay the one DescriptorText writes into the module.
        files.push_back({p.name + ".txt", DescriptorText(p)});
        files.push_back({p.name + ".map", MapText(p)});
    }
    files.push_back({"summary.INI", Summary()});
    return files;
}

Status S2Generator::WriteFoundry(const std::string& directory_in) {
    std::string directory = directory_in;
    // An empty directory gets no separator, so names stay relative to the current directory
    // instead of pointing at the root.
    if (!directory.empty() && !platform::IsSeparator(directory.back())) directory += '/';
    std::vector<std::string> sources;
    for (const File& f : Files()) {
        // Stops at the first failed write; files written before it stay on disk and nothing is
        // built.
        if (const Status written = platform::WriteFileAtomically(directory + f.name, f.text); !written)
            return Status::Failure("cannot write", directory + f.name, written.SystemError());
        // The length test keeps size() - 4 from wrapping round on short names. Maps and
        // summary.INI are written but not passed to the tool as sources.
        if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".txt") == 0)
            sources.push_back(directory + f.name);
    }
    // Laid out like a command line, with the program name first, then the command and the sources.
    std::vector<std::string> args = {"foundry", "build"};
    args.insert(args.end(), sources.begin(), sources.end());
    FoundryTool tool;
    if (tool.Run(args) != 0)
        return Status::Failure("building the descriptors in " + directory + " failed");
    return Status::Ok();
}
