#pragma once
// Writes the geometry of foundry pieces: the bundled foundry's generator and
// `foundry new` both build their pieces here, so that every piece follows the
// same rules and any closed layout of them is a sealed level.
//
// Each cell has its own floor and ceiling and its own walls inside the cell,
// THICK units deep; a wall with a doorway has the foundry's doorway (centred,
// standing on the floor) cut out of it; a closed wall is solid; between two
// cells of one piece side by side there is no wall. Cells stacked in one piece
// either share one open space (no floor between them) or keep their floor and
// ceiling with a hole cut through both.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "mapfile/map_geometry.h"

struct PieceStyle {
    std::string floor = "e1u1/floor1_1";
    std::string wall = "e1u1/wall1_1";
    std::string ceiling = "e1u1/ceil1_1";
    std::string trim = "e1u1/metal1_1";
    int light = 300;
    std::string color = "1 1 1";
};

// The doorway every opening of a foundry has: width x height, centred in its
// wall and standing on the floor.
struct DoorProfile {
    int width = 128;
    int height = 128;

    // The bundled foundry's doorway, narrowed and lowered where a cell is too
    // small for it: at least THICK of wall on each side, THICK above.
    static DoorProfile For(const GridPos& quantum);
};

class PieceBuilder {
   public:
    static constexpr int THICK = 16;  // floors, ceilings and walls

    using CellDoors = std::pair<GridPos, std::uint16_t>;  // offset, outer doorways

    // How two cells of a piece stacked on each other meet.
    enum class Storeys { Open, Slab };
    // A hole through the floor and ceiling between stacked cells, in map units
    // from the piece's origin (x0 y0 to x1 y1).
    struct Hole {
        int x0, y0, x1, y1;
    };

    PieceBuilder(const GridPos& quantum, const DoorProfile& door, const PieceStyle& style)
        : q_(quantum), door_(door), style_(style) {
        world_.keys = {{"classname", "worldspawn"}};
    }
    virtual ~PieceBuilder() = default;

    // Floors, ceilings and walls of every cell, and a light in each cell when
    // lights is set.
    void Cells(const std::vector<CellDoors>& cells, Storeys storeys = Storeys::Open,
               std::optional<Hole> hole = std::nullopt, bool lights = true);

    void Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& texture);
    // A wedge over the box's floor print: its top rises from z0 at the side
    // facing away from `rise` to z1 at the side `rise` names (an OPEN_* bit).
    void Wedge(int x0, int y0, int z0, int x1, int y1, int z1, std::uint16_t rise,
               const std::string& texture);
    void Light(int x, int y, int z, int value, const std::string& color);
    void Light(int x, int y, int z) { Light(x, y, z, style_.light, style_.color); }
    void PlayerStart(int x, int y, int z);
    void WorldKey(const std::string& key, const std::string& value) {
        world_.keys.emplace_back(key, value);
    }
    const PieceStyle& Style() const { return style_; }

    // A straight flight (stair or ramp) filling a piece of 2 x 1 x 2 cells (or
    // 1 x 2 x 2 along y): a doorway at the foot in the lower cell, a landing
    // in front of it, then steps of at most 16 or a ramp under 40 degrees up
    // to a landing by the upper doorway, rising toward `rise`. Adds the cells,
    // lights and player start; returns the cells with their doorways.
    std::vector<CellDoors> Flight(std::uint16_t rise, bool ramp);

    // The map text, with comment lines in front.
    std::string MapText(const std::string& comment) const;
    const MapEntity& World() const { return world_; }

    // The descriptor of a piece: its cells, faces between its own cells open
    // on both sides.
    static PrefabModule Module(std::int32_t id, const std::string& map_name, const GridPos& extent,
                               const std::vector<CellDoors>& cells);
    // The faces of a cell toward other cells of the piece.
    static std::uint16_t InternalSides(const std::vector<CellDoors>& cells, const GridPos& pos);

    // The extent of a flight piece rising toward `rise`.
    static GridPos FlightExtent(std::uint16_t rise);
    // Compass letters of the pieces' names: n +y, s -y, e +x, w -x.
    static std::string Compass(std::uint16_t openings);

    // The brush of an axis-aligned box, planes wound as level editors write them.
    static MapBrush BoxBrush(int x0, int y0, int z0, int x1, int y1, int z1,
                             const std::string& texture);

   private:
    void Walls(int bx, int by, int bz, int z0, int z1, std::uint16_t internal, std::uint16_t doors);
    void Slab(int bx, int by, int z0, int z1, const std::optional<Hole>& hole,
              const std::string& texture);

    GridPos q_;
    DoorProfile door_;
    PieceStyle style_;
    MapEntity world_;
    std::vector<MapEntity> others_;
    std::optional<MapEntity> start_;
};
