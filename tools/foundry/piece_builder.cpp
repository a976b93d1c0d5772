/*
 * Turns a list of grid cells and their outer doorways into map brushes, lights and a player start,
 * and into a descriptor that matches them. Cells finds out from the list which neighbours a cell
 * has, then lets Slab lay its floor and ceiling and Walls its sides; Box and Wedge append the
 * resulting brushes to world_. Lights gather in others_ and the start in start_ until MapText
 * writes them out, so drawing has to come before it. Flight draws its shell through Cells too and
 * returns the list it used, for the caller to hand to Module.
 */
#include "tools/foundry/piece_builder.h"

#include <algorithm>

#include "foundation/cell.h"

namespace {

std::string Point(int x, int y, int z) {
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
}

// The points only fix a plane, so they need not be corners of the face. Their order says which way
// the face looks: swapping two of them turns it round.
MapFace Plane(Vec3 a, Vec3 b, Vec3 c, const std::string& texture) {
    MapFace p;
    p.points[0] = a;
    p.points[1] = b;
    p.points[2] = c;
    p.texture = texture;
    p.texture_params = {0, 0, 0, 1, 1};
    return p;
}

bool AlongX(std::uint16_t side) { return side == OPEN_POS_X || side == OPEN_NEG_X; }

}  // namespace

DoorProfile DoorProfile::For(const GridPos& quantum) {
    constexpr int T = PieceBuilder::THICK;
    DoorProfile d;
    // One width serves the walls across both axes, so the narrower side of the cell decides. Of
    // the 4 * T, half is the thickness of the two adjoining walls and half the wall left beside
    // the doorway; the 3 * T are floor, lintel and ceiling. A cell of 128 each way gets a doorway
    // 64 wide and 80 high.
    d.width = std::min({d.width, quantum.x - 4 * T, quantum.y - 4 * T});
    d.height = std::min(d.height, quantum.z - 3 * T);
    return d;
}

// Needs x0 < x1, y0 < y1 and z0 < z1 and does not check it. The first three planes pass through
// the low corner, the last three through the high one. Wedge picks faces by their index here, so
// their order must stay.
MapBrush PieceBuilder::BoxBrush(int x0, int y0, int z0, int x1, int y1, int z1,
                                const std::string& texture) {
    const double X0 = x0, Y0 = y0, Z0 = z0, X1 = x1, Y1 = y1, Z1 = z1;
    MapBrush b;
    b.faces = {
        Plane({X0, Y0, Z0}, {X0, Y0 + 1, Z0}, {X0, Y0, Z0 + 1}, texture),  // -x
        Plane({X0, Y0, Z0}, {X0, Y0, Z0 + 1}, {X0 + 1, Y0, Z0}, texture),  // -y
        Plane({X0, Y0, Z0}, {X0 + 1, Y0, Z0}, {X0, Y0 + 1, Z0}, texture),  // -z
        Plane({X1, Y1, Z1}, {X1, Y1 + 1, Z1}, {X1 + 1, Y1, Z1}, texture),  // +z
        Plane({X1, Y1, Z1}, {X1 + 1, Y1, Z1}, {X1, Y1, Z1 + 1}, texture),  // +y
        Plane({X1, Y1, Z1}, {X1, Y1, Z1 + 1}, {X1, Y1 + 1, Z1}, texture),  // +x
    };
    return b;
}

void PieceBuilder::Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& texture) {
    world_.brushes.push_back(BoxBrush(x0, y0, z0, x1, y1, z1, texture));
}

// The low end is dropped because the slope meets the bottom there and leaves it no height. Rising
// toward +x that is face 0, the -x side; without it and the top, four faces remain and the slope
// makes five. A rise that is none of the three named cases is built as -y.
void PieceBuilder::Wedge(int x0, int y0, int z0, int x1, int y1, int z1, std::uint16_t rise,
                         const std::string& texture) {
    MapBrush box = BoxBrush(x0, y0, z0, x1, y1, z1, texture);
    // The box's faces but its top and its low end, then the slope, its three
    // points wound so that the normal points up and back.
    const std::size_t low_end = rise == OPEN_POS_X   ? 0
                                : rise == OPEN_NEG_X ? 5
                                : rise == OPEN_POS_Y ? 1
                                                     : 4;
    MapBrush b;
    for (std::size_t i = 0; i < box.faces.size(); ++i)
        if (i != 3 && i != low_end) b.faces.push_back(box.faces[i]);
    const double X0 = x0, Y0 = y0, Z0 = z0, X1 = x1, Y1 = y1, Z1 = z1;
    // Each slope takes one point on the high edge at Z1 and two on the low edge at Z0.
    switch (rise) {
        case OPEN_POS_X:
            b.faces.push_back(Plane({X1, Y0, Z1}, {X0, Y0, Z0}, {X0, Y1, Z0}, texture));
            break;
        case OPEN_NEG_X:
            b.faces.push_back(Plane({X0, Y1, Z1}, {X1, Y1, Z0}, {X1, Y0, Z0}, texture));
            break;
        case OPEN_POS_Y:
            b.faces.push_back(Plane({X1, Y1, Z1}, {X1, Y0, Z0}, {X0, Y0, Z0}, texture));
            break;
        default:
            b.faces.push_back(Plane({X0, Y0, Z1}, {X0, Y1, Z0}, {X1, Y1, Z0}, texture));
            break;
    }
    world_.brushes.push_back(std::move(b));
}

void PieceBuilder::Light(int x, int y, int z, int value, const std::string& color) {
    MapEntity e;
    e.keys = {{"classname", "light"},
              {"origin", Point(x, y, z)},
              {"light", std::to_string(value)},
              {"_color", color}};
    others_.push_back(std::move(e));
}

void PieceBuilder::PlayerStart(int x, int y, int z) {
    MapEntity e;
    e.keys = {{"classname", "info_player_start"}, {"origin", Point(x, y, z)}};
    // A later call replaces the earlier start, so a map has one at most.
    start_ = std::move(e);
}

// Looks for the neighbours in the piece's own list, so pos itself need not be in it. Cells stacked
// above or below are found in Cells instead.
std::uint16_t PieceBuilder::InternalSides(const std::vector<CellDoors>& cells, const GridPos& pos) {
    std::uint16_t internal = 0;
    for (std::uint16_t d : OPENING_ORDER)
        for (const auto& other : cells)
            if (other.first == Neighbour(pos, d)) internal |= d;
    return internal;
}

PrefabModule PieceBuilder::Module(std::int32_t id, const std::string& map_name,
                                  const GridPos& extent, const std::vector<CellDoors>& cells) {
    PrefabModule m;
    m.id = id;
    m.map_name = map_name;
    m.extent = extent;
    for (const auto& [pos, doors] : cells) {
        Cell c;
        c.pos = pos;
        // In a hall of two cells along x with a doorway at each end, the first has the doorway -x
        // and the internal side +x, so its openings are both.
        c.openings = doors | InternalSides(cells, pos);
        m.cells.push_back(c);
    }
    return m;
}

// Lays one cell's floor or ceiling from z0 to z1. A hole that misses the cell, or only touches its
// edge, leaves a single box.
void PieceBuilder::Slab(int bx, int by, int z0, int z1, const std::optional<Hole>& hole,
                        const std::string& texture) {
    const int ex = bx + q_.x, ey = by + q_.y;
    if (!hole || hole->x1 <= bx || hole->x0 >= ex || hole->y1 <= by || hole->y0 >= ey) {
        Box(bx, by, z0, ex, ey, z1, texture);
        return;
    }
    // The hole is in piece coordinates and may cover several cells, so each cuts out only its own
    // share. With a cell from 0 to 256 and a hole from 64 to 192 both ways, two strips span all of
    // x at y 0 to 64 and 192 to 256, and two short ones fill x 0 to 64 and 192 to 256 between
    // them. Strips without width are left out.
    const int hx0 = std::max(hole->x0, bx), hx1 = std::min(hole->x1, ex);
    const int hy0 = std::max(hole->y0, by), hy1 = std::min(hole->y1, ey);
    if (hy0 > by) Box(bx, by, z0, ex, hy0, z1, texture);
    if (hy1 < ey) Box(bx, hy1, z0, ex, ey, z1, texture);
    if (hx0 > bx) Box(bx, hy0, z0, hx0, hy1, z1, texture);
    if (hx1 < ex) Box(hx1, hy0, z0, ex, hy1, z1, texture);
}

void PieceBuilder::Walls(int bx, int by, int bz, int z0, int z1, std::uint16_t internal,
                         std::uint16_t doors) {
    // The doorway is measured from the cell's floor level, not from z0, which lies lower where an
    // upper storey is open to the one below.
    const int floor = bz + THICK, top = floor + door_.height;
    // A wall whose face runs from s0 to s1, t0 to t1 thick, with a doorway
    // from d0 to d1 when it has one: the wall beside it, the lintel above it,
    // and the sill below where the wall starts under the floor.
    const auto wall = [&](bool across_x, int t0, int t1, int s0, int s1, int d0, int d1, bool door) {
        const auto box = [&](int a0, int a1, int za, int zb, const std::string& texture) {
            if (across_x)
                Box(t0, a0, za, t1, a1, zb, texture);
            else
                Box(a0, t0, za, a1, t1, zb, texture);
        };
        if (!door) {
            box(s0, s1, z0, z1, style_.wall);
            return;
        }
        box(s0, d0, z0, z1, style_.wall);
        box(d1, s1, z0, z1, style_.wall);
        box(d0, d1, top, z1, style_.trim);
        // Here z0 is the bottom of the cell, and without this sill the doorway would reach THICK
        // below its floor level.
        if (z0 < floor) box(d0, d1, z0, floor, style_.trim);
    };
    // Walls across x span the whole cell along y.
    const int dy0 = by + (q_.y - door_.width) / 2, dy1 = dy0 + door_.width;
    for (std::uint16_t side : {OPEN_NEG_X, OPEN_POS_X}) {
        if (internal & side) continue;
        const int x0 = side == OPEN_NEG_X ? bx : bx + q_.x - THICK;
        wall(true, x0, x0 + THICK, by, by + q_.y, dy0, dy1, doors & side);
    }
    // Walls across y run between the x walls, or to the cell's edge where the
    // cell goes on into its neighbour.
    const int xa = bx + ((internal & OPEN_NEG_X) ? 0 : THICK);
    const int xb = bx + q_.x - ((internal & OPEN_POS_X) ? 0 : THICK);
    const int dx0 = bx + (q_.x - door_.width) / 2, dx1 = dx0 + door_.width;
    for (std::uint16_t side : {OPEN_NEG_Y, OPEN_POS_Y}) {
        if (internal & side) continue;
        const int y0 = side == OPEN_NEG_Y ? by : by + q_.y - THICK;
        wall(false, y0, y0 + THICK, xa, xb, dx0, dx1, doors & side);
    }
}

void PieceBuilder::Cells(const std::vector<CellDoors>& cells, Storeys storeys,
                         std::optional<Hole> hole, bool lights) {
    // The hole counts only for Storeys::Slab, and only between two stacked cells: the lowest floor
    // and the highest ceiling stay whole.
    for (const auto& [pos, doors] : cells) {
        const std::uint16_t internal = InternalSides(cells, pos);
        bool below = false, above = false;
        for (const auto& other : cells) {
            below = below || other.first == GridPos{pos.x, pos.y, pos.z - 1};
            above = above || other.first == GridPos{pos.x, pos.y, pos.z + 1};
        }
        const int bx = pos.x * q_.x, by = pos.y * q_.y, bz = pos.z * q_.z;
        const bool open = storeys == Storeys::Open;
        if (!below)
            Slab(bx, by, bz, bz + THICK, std::nullopt, style_.floor);
        else if (!open)
            Slab(bx, by, bz, bz + THICK, hole, style_.floor);
        if (!above)
            Slab(bx, by, bz + q_.z - THICK, bz + q_.z, std::nullopt, style_.ceiling);
        else if (!open)
            Slab(bx, by, bz + q_.z - THICK, bz + q_.z, hole, style_.ceiling);
        // Where storeys share one space the walls run on to the cell's edge and meet those of the
        // next storey; elsewhere they stop at the floor or ceiling slab.
        const int z0 = bz + (below && open ? 0 : THICK);
        const int z1 = bz + q_.z - (above && open ? 0 : THICK);
        Walls(bx, by, bz, z0, z1, internal, doors);
        if (lights) Light(bx + q_.x / 2, by + q_.y / 2, bz + q_.z - 56);
    }
}

GridPos PieceBuilder::FlightExtent(std::uint16_t rise) {
    return AlongX(rise) ? GridPos{2, 1, 2} : GridPos{1, 2, 2};
}

// The shell comes from Cells, with stair or ramp, lights and start set inside it. A stair needs a
// storey higher than 16, since the tread is divided by risers - 1.
std::vector<PieceBuilder::CellDoors> PieceBuilder::Flight(std::uint16_t rise, bool ramp) {
    // Built along u (the rise) and v (across) and turned into place.
    const bool along_x = AlongX(rise);
    const int qu = along_x ? q_.x : q_.y, qv = along_x ? q_.y : q_.x;
    const int U = 2 * qu, V = qv, R = q_.z;
    // All four cases are turns, not reflections, so the flight keeps its shape whichever way it
    // rises.
    const auto place = [&](int u, int v, int& x, int& y) {
        switch (rise) {
            case OPEN_POS_X:
                x = u, y = v;
                break;
            case OPEN_NEG_X:
                x = U - u, y = V - v;
                break;
            case OPEN_POS_Y:
                x = V - v, y = u;
                break;
            default:
                x = v, y = U - u;
                break;
        }
    };
    const auto cell = [&](int i, int k) {
        int x = 0, y = 0;
        // Goes by the cell's middle, because a turned corner can land on the far edge. With cells
        // of 256 rising toward -x, u = 128 gives x = 384 and index 1, while u = 0 would give 512
        // and index 2, outside the piece.
        place(i * qu + qu / 2, V / 2, x, y);
        return GridPos{x / q_.x, y / q_.y, k};
    };
    std::vector<CellDoors> cells = {
        {cell(0, 0), OppositeOpening(rise)}, {cell(1, 0), 0}, {cell(0, 1), 0}, {cell(1, 1), rise}};
    Cells(cells, Storeys::Open, std::nullopt, false);

    const auto box = [&](int u0, int v0, int z0, int u1, int v1, int z1, bool wedge) {
        int xa, ya, xb, yb;
        place(u0, v0, xa, ya);
        place(u1, v1, xb, yb);
        const int x0 = std::min(xa, xb), x1 = std::max(xa, xb);
        const int y0 = std::min(ya, yb), y1 = std::max(ya, yb);
        if (wedge)
            Wedge(x0, y0, z0, x1, y1, z1, rise, style_.trim);
        else
            Box(x0, y0, z0, x1, y1, z1, style_.trim);
    };

    // Risers of at most 16 that divide the storey's height.
    int risers = (R + 15) / 16;
    while (R % risers != 0) ++risers;
    const int riser = R / risers;
    int foot = 48, landing = 48;
    int run = U - 2 * THICK - foot - landing;
    if (ramp && R * 5 > run * 4) {  // steeper than 38.7 degrees: shorter landings
        foot = landing = 32;
        run = U - 2 * THICK - foot - landing;
    }
    const int start = THICK + foot;
    // One tread fewer than risers, as the last riser leads onto the landing. A run of 384 with 16
    // risers gives 15 treads of 25; the 9 left over lengthen the upper landing.
    const int tread = ramp ? 0 : run / (risers - 1);
    const int landing_from = ramp ? start + run : start + tread * (risers - 1);
    if (ramp) {
        box(start, THICK, THICK, landing_from, V - THICK, THICK + R, true);
    } else {
        // Every step is solid down to the floor, so no space is left under the stair.
        for (int i = 1; i < risers; ++i)
            box(start + tread * (i - 1), THICK, THICK, start + tread * i, V - THICK,
                THICK + riser * i, false);
    }
    // Its top, THICK + R, is the floor level of the upper cells, where the upper doorway stands.
    box(landing_from, THICK, THICK, U - THICK, V - THICK, THICK + R, false);

    // The height of the flight's surface at u.
    const auto surface = [&](int u) {
        if (u < start) return THICK;
        if (u >= landing_from) return THICK + R;
        // Multiplied before dividing, since R / run in whole numbers would lose the slope.
        if (ramp) return THICK + R * (u - start) / run;
        return THICK + riser * ((u - start) / tread + 1);
    };
    const auto light = [&](int u, int z) {
        int x, y;
        place(u, V / 2, x, y);
        Light(x, y, std::min(z, 2 * R - THICK - 16));
    };
    // Makes the first light THICK + R - 72 = R - 56 high, as Cells would place it.
    const int above = R - 72;  // a light's height over the floor it lights
    light(qu / 2, THICK + above);
    light(qu + qu / 4, surface(qu + qu / 4) + above);
    light(U - THICK - landing / 2, THICK + R + above);
    int x, y;
    place(THICK + foot / 2, V / 2, x, y);
    PlayerStart(x, y, THICK + 32);
    return cells;
}

std::string PieceBuilder::MapText(const std::string& comment) const {
    MapGeometry map;
    // The world goes first because the map format expects worldspawn as the first entity.
    map.entities.push_back(world_);
    if (start_) map.entities.push_back(*start_);
    for (const MapEntity& e : others_) map.entities.push_back(e);
    return comment + map.Write();
}

// The letters come in the fixed order n, s, e, w: +x with +y gives "ne", and no openings give an
// empty text.
std::string PieceBuilder::Compass(std::uint16_t openings) {
    std::string s;
    if (openings & OPEN_POS_Y) s += 'n';
    if (openings & OPEN_NEG_Y) s += 's';
    if (openings & OPEN_POS_X) s += 'e';
    if (openings & OPEN_NEG_X) s += 'w';
    return s;
}
