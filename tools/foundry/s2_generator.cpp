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

namespace {

// Cell size and the measures every piece shares, in map units.
constexpr int CELL = 256;
constexpr int THICK = 16;     // floors, ceilings and walls
constexpr int DOOR_LOW = 64;  // a doorway spans 64..192 along its wall
constexpr int DOOR_HIGH = 192;
constexpr int DOOR_TOP = THICK + 128;  // doorways are 128 high, standing on the floor

// The stair tower's stairwell, in its lower cell: along the +y wall.
constexpr int WELL_Y0 = 192, WELL_Y1 = CELL - THICK;
constexpr int STEPS = 16, STEP_RISE = 16, STEP_RUN = 14;

struct Theme {
    const char* floor;
    const char* wall;
    const char* ceiling;
    const char* trim;
    int light;
    const char* color;
};

enum class Decoration { None, Crates, InnerPillar, CornerPillars, CentrePillar, Stair };

struct Piece {
    std::string name;
    std::int32_t id;
    std::string description;
    GridPos extent;
    std::vector<std::pair<GridPos, std::uint16_t>> cells;  // offset, outer doorways
    Theme theme;
    Decoration decoration;
};

// Looks shared by the one-cell pieces of a kind; light colours vary per piece.
constexpr Theme END_ROOM = {"e1u1/floor1_1", "e1u1/wall1_1", "e1u1/ceil1_1", "e1u1/metal1_1", 250,
                            "1 0.85 0.6"};
constexpr Theme PASSAGE = {"e1u1/metal1_1", "e1u1/wall2_2", "e1u1/ceil1_1", "e1u1/metal1_1", 200,
                           "0.7 0.8 1"};
constexpr Theme CORNER = {"e1u1/floor1_3", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal1_1", 220,
                          "1 1 0.8"};
constexpr Theme TEE = {"e1u2/floor1_1", "e1u2/wall1_1", "e1u2/ceil1_1", "e1u1/metal1_1", 260,
                       "1 0.7 0.6"};
constexpr Theme CROSS = {"e1u1/floor3_3", "e1u1/wall1_1", "e1u1/ceil1_1", "e1u1/metal2_2", 300,
                         "1 1 1"};
constexpr Theme HALL = {"e1u1/floor3_3", "e1u1/wall2_2", "e1u1/ceil1_1", "e1u1/metal1_1", 180,
                        "0.6 0.9 0.7"};
constexpr Theme HALL_Y = {"e1u1/floor1_1", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal2_2", 190,
                          "1 0.8 0.5"};
constexpr Theme ROOM = {"e1u2/floor1_1", "e1u1/wall1_1", "e1u2/ceil1_1", "e1u1/metal2_2", 280,
                        "1 0.9 0.8"};
constexpr Theme TOWER = {"e1u1/floor1_3", "e1u1/wall2_1", "e1u1/ceil1_1", "e1u1/metal1_1", 240,
                         "0.8 0.8 1"};

// Compass letters of the one-cell pieces' names: n +y, s -y, e +x, w -x.
std::string Compass(std::uint16_t openings) {
    std::string s;
    if (openings & OPEN_POS_Y) s += 'n';
    if (openings & OPEN_NEG_Y) s += 's';
    if (openings & OPEN_POS_X) s += 'e';
    if (openings & OPEN_NEG_X) s += 'w';
    return s;
}

int OpeningCount(std::uint16_t o) {
    return !!(o & OPEN_POS_X) + !!(o & OPEN_NEG_X) + !!(o & OPEN_POS_Y) + !!(o & OPEN_NEG_Y);
}

std::vector<Piece> Pieces() {
    static const char* const COLORS[] = {"1 0.85 0.6", "0.9 0.9 1", "1 0.75 0.75", "0.8 1 0.8"};
    std::vector<Piece> pieces;
    int variant[5] = {0, 0, 0, 0, 0};
    for (std::uint16_t o = 1; o <= OPEN_ALL; ++o) {
        const int n = OpeningCount(o);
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
        p.theme.color = COLORS[variant[n]++ % 4];
        p.theme.light += 10 * (variant[n] - 1);
        p.name = std::string(kind) + "_" + Compass(o);
        p.id = o;  // one-cell pieces are numbered by their openings
        p.description = "one cell, doorways " + ModuleText::OpeningsText(o);
        p.extent = {1, 1, 1};
        p.cells = {{{0, 0, 0}, o}};
        pieces.push_back(p);
    }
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
    pieces.push_back({"tower",
                      301,
                      "two storeys joined by a stair; doorways -x +x below, +x -y above",
                      {1, 1, 2},
                      {{{0, 0, 0}, OPEN_NEG_X | OPEN_POS_X}, {{0, 0, 1}, OPEN_POS_X | OPEN_NEG_Y}},
                      TOWER,
                      Decoration::Stair});
    return pieces;
}

// An axis-aligned box brush, its planes wound the way level editors write them.
MapBrush Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& texture) {
    const auto plane = [&](Vec3 a, Vec3 b, Vec3 c) {
        MapPlane p;
        p.points[0] = a;
        p.points[1] = b;
        p.points[2] = c;
        p.texture = texture;
        p.texture_params = {0, 0, 0, 1, 1};
        return p;
    };
    const double X0 = x0, Y0 = y0, Z0 = z0, X1 = x1, Y1 = y1, Z1 = z1;
    MapBrush b;
    b.planes = {
        plane({X0, Y0, Z0}, {X0, Y0 + 1, Z0}, {X0, Y0, Z0 + 1}),  // -x
        plane({X0, Y0, Z0}, {X0, Y0, Z0 + 1}, {X0 + 1, Y0, Z0}),  // -y
        plane({X0, Y0, Z0}, {X0 + 1, Y0, Z0}, {X0, Y0 + 1, Z0}),  // -z
        plane({X1, Y1, Z1}, {X1, Y1 + 1, Z1}, {X1 + 1, Y1, Z1}),  // +z
        plane({X1, Y1, Z1}, {X1 + 1, Y1, Z1}, {X1, Y1, Z1 + 1}),  // +y
        plane({X1, Y1, Z1}, {X1, Y1, Z1 + 1}, {X1, Y1 + 1, Z1}),  // +x
    };
    return b;
}

MapEntity PointEntity(const std::vector<std::pair<std::string, std::string>>& keys) {
    MapEntity e;
    e.keys = keys;
    return e;
}

std::string Point(int x, int y, int z) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}

// Builds the brushes of one cell into world. (bx, by, bz) is the cell's
// corner; internal holds the sides shared with another cell of the piece,
// doors the sides with a doorway.
class CellBuilder {
   public:
    CellBuilder(MapEntity& world, const Theme& theme) : world_(world), theme_(theme) {}

    void Add(int x0, int y0, int z0, int x1, int y1, int z1, const char* texture) {
        world_.brushes.push_back(Box(x0, y0, z0, x1, y1, z1, texture));
    }

    // A floor or ceiling slab of the cell at heights z0..z1, with the
    // stairwell cut out when well is set.
    void Slab(int bx, int by, int z0, int z1, bool well, const char* texture) {
        if (!well) {
            Add(bx, by, z0, bx + CELL, by + CELL, z1, texture);
            return;
        }
        Add(bx, by, z0, bx + CELL, by + WELL_Y0, z1, texture);
        Add(bx, by + WELL_Y1, z0, bx + CELL, by + CELL, z1, texture);
        Add(bx, by + WELL_Y0, z0, bx + THICK, by + WELL_Y1, z1, texture);
        Add(bx + CELL - THICK, by + WELL_Y0, z0, bx + CELL, by + WELL_Y1, z1, texture);
    }

    void Walls(int bx, int by, int bz, std::uint16_t internal, std::uint16_t doors) {
        const int z0 = bz + THICK, z1 = bz + CELL - THICK;
        // Walls across x span the whole cell along y.
        for (std::uint16_t side : {OPEN_NEG_X, OPEN_POS_X}) {
            if (internal & side) continue;
            const int x0 = side == OPEN_NEG_X ? bx : bx + CELL - THICK;
            const int x1 = x0 + THICK;
            if (!(doors & side)) {
                Add(x0, by, z0, x1, by + CELL, z1, theme_.wall);
                continue;
            }
            Add(x0, by, z0, x1, by + DOOR_LOW, z1, theme_.wall);
            Add(x0, by + DOOR_HIGH, z0, x1, by + CELL, z1, theme_.wall);
            Add(x0, by + DOOR_LOW, bz + DOOR_TOP, x1, by + DOOR_HIGH, z1, theme_.trim);
        }
        // Walls across y run between the x walls, or to the cell's edge where
        // the cell goes on into its neighbour.
        const int xa = bx + ((internal & OPEN_NEG_X) ? 0 : THICK);
        const int xb = bx + CELL - ((internal & OPEN_POS_X) ? 0 : THICK);
        for (std::uint16_t side : {OPEN_NEG_Y, OPEN_POS_Y}) {
            if (internal & side) continue;
            const int y0 = side == OPEN_NEG_Y ? by : by + CELL - THICK;
            const int y1 = y0 + THICK;
            if (!(doors & side)) {
                Add(xa, y0, z0, xb, y1, z1, theme_.wall);
                continue;
            }
            Add(xa, y0, z0, bx + DOOR_LOW, y1, z1, theme_.wall);
            Add(bx + DOOR_HIGH, y0, z0, xb, y1, z1, theme_.wall);
            Add(bx + DOOR_LOW, y0, bz + DOOR_TOP, bx + DOOR_HIGH, y1, z1, theme_.trim);
        }
    }

   private:
    MapEntity& world_;
    const Theme& theme_;
};

// A box standing in a corner of a cell, against the walls of sides sx and sy.
void CornerBox(CellBuilder& b, std::uint16_t sx, std::uint16_t sy, int size, int height,
               const char* texture) {
    const int x0 = sx == OPEN_NEG_X ? THICK : CELL - THICK - size;
    const int y0 = sy == OPEN_NEG_Y ? THICK : CELL - THICK - size;
    b.Add(x0, y0, THICK, x0 + size, y0 + size, THICK + height, texture);
}

std::string MapText(const Piece& piece) {
    MapGeometry map;
    MapEntity world = PointEntity({{"classname", "worldspawn"}, {"message", "A velloran level"}});
    std::vector<MapEntity> others;
    CellBuilder builder(world, piece.theme);
    const Theme& t = piece.theme;
    const bool tower = piece.decoration == Decoration::Stair;

    for (const auto& [pos, doors] : piece.cells) {
        std::uint16_t internal = 0;
        for (std::uint16_t d : OPENING_ORDER)
            for (const auto& other : piece.cells)
                if (other.first == Neighbour(pos, d)) internal |= d;
        const int bx = pos.x * CELL, by = pos.y * CELL, bz = pos.z * CELL;
        builder.Slab(bx, by, bz, bz + THICK, tower && pos.z == 1, t.floor);
        builder.Slab(bx, by, bz + CELL - THICK, bz + CELL, tower && pos.z == 0, t.ceiling);
        builder.Walls(bx, by, bz, internal, doors);
        const int light_y = tower ? 96 : 128;
        others.push_back(PointEntity({{"classname", "light"},
                                      {"origin", Point(bx + 128, by + light_y, bz + 200)},
                                      {"light", std::to_string(t.light)},
                                      {"_color", t.color}}));
    }

    const std::uint16_t doors = piece.cells.front().second;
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
            const int x0 = sx1 == OPEN_NEG_X ? THICK + 8 : CELL - THICK - 40;
            const int y0 = sy1 == OPEN_NEG_Y ? THICK + 8 : CELL - THICK - 40;
            builder.Add(x0, y0, THICK + 48, x0 + 32, y0 + 32, THICK + 80, t.trim);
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
            for (std::uint16_t sx : {OPEN_NEG_X, OPEN_POS_X})
                for (std::uint16_t sy : {OPEN_NEG_Y, OPEN_POS_Y})
                    CornerBox(builder, sx, sy, 32, CELL - 2 * THICK, t.trim);
            break;
        case Decoration::CentrePillar:
            builder.Add(CELL - 24, CELL - 24, THICK, CELL + 24, CELL + 24, CELL - THICK, t.trim);
            break;
        case Decoration::Stair:
            // Sixteen steps of 16 up along the +y wall, from the lower floor
            // to the upper floor at 256 + 16, under the hole in the slab.
            for (int i = 1; i <= STEPS; ++i)
                builder.Add(THICK + STEP_RUN * (i - 1), WELL_Y0, THICK, THICK + STEP_RUN * i,
                            WELL_Y1, THICK + STEP_RISE * i, t.trim);
            others.push_back(PointEntity({{"classname", "light"},
                                          {"origin", Point(128, 216, 360)},
                                          {"light", "150"},
                                          {"_color", t.color}}));
            break;
        case Decoration::None:
            break;
    }

    map.entities.push_back(std::move(world));
    map.entities.push_back(PointEntity(
        {{"classname", "info_player_start"}, {"origin", Point(128, tower ? 96 : 128, 48)}}));
    for (MapEntity& e : others) map.entities.push_back(std::move(e));
    return "// S2 prefab " + piece.name + ": " + piece.description +
           ".\n// Made by tools/foundry/make_s2; edit the generator, not this file.\n" +
           map.Write();
}

std::string DescriptorText(const Piece& piece) {
    PrefabModule m;
    m.id = piece.id;
    m.map_name = piece.name + ".map";
    m.extent = piece.extent;
    for (const auto& [pos, doors] : piece.cells) {
        Cell c;
        c.pos = pos;
        c.openings = doors;
        // Faces shared with another cell of the piece are open on both sides.
        for (std::uint16_t d : OPENING_ORDER)
            for (const auto& other : piece.cells)
                if (other.first == Neighbour(pos, d)) c.openings |= d;
        m.cells.push_back(c);
    }
    return "# S2 prefab " + piece.name + ": " + piece.description +
           ".\n# Made by tools/foundry/make_s2; build with: foundry build " + piece.name +
           ".txt\n" + ModuleText::Format(m);
}

// The default summary, with the foundry's own description.
std::string Summary() {
    std::string text;
    for (const std::string& line : SummaryLoader::DefaultLines())
        text += (line.rfind("description=", 0) == 0
                     ? "description=Metal base: rooms, halls and a stair tower, 256 units a cell"
                     : line) +
                "\n";
    return text;
}

}  // namespace

std::vector<S2Generator::File> S2Generator::Files() {
    std::vector<File> files;
    for (const Piece& p : Pieces()) {
        files.push_back({p.name + ".txt", DescriptorText(p)});
        files.push_back({p.name + ".map", MapText(p)});
    }
    files.push_back({"summary.INI", Summary()});
    return files;
}

bool S2Generator::WriteFoundry(const std::string& directory_in, std::string* error) {
    std::string directory = directory_in;
    if (!directory.empty() && !platform::IsSeparator(directory.back())) directory += '/';
    std::vector<std::string> sources;
    for (const File& f : Files()) {
        std::string why;
        if (!platform::WriteFileAtomically(directory + f.name, f.text, &why)) {
            if (error) *error = directory + f.name + ": cannot write: " + why;
            return false;
        }
        if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".txt") == 0)
            sources.push_back(directory + f.name);
    }
    std::vector<std::string> args = {"foundry", "build"};
    args.insert(args.end(), sources.begin(), sources.end());
    FoundryTool tool;
    if (tool.Run(args) != 0) {
        if (error) *error = "building the descriptors in " + directory + " failed";
        return false;
    }
    return true;
}
