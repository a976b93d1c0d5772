#pragma once
// Leak check of a map on its brushes, by the compiler's rules. The solid world
// brushes (worldspawn and func_group; see BrushModel for what is solid) are
// cut into a tree of solid and empty leaves with portals between neighbouring
// empty leaves (BrushBsp), and the empty space is flooded from outside the
// brushes. An entity whose origin (raised one unit, as the compiler places it)
// lies in a leaf the flood reaches can see the void: the map leaks, and the
// trail runs from that entity through the portals to the outside.
//
// What the compiler floods from: every entity but the world with an origin
// other than exactly "0 0 0". A brush entity with an origin brush (a brush of
// origin contents) takes the centre of that brush as its origin, whatever its
// "origin" key says. An info_player_start inside a brush is tried 16 units
// off in x and y too (nine places in all); other entities inside brushes see
// nothing. When no entity stands in empty space the compiler has nothing to
// flood from and calls the map leaked, with no trail. A map whose world has
// no brushes at all gets no leak test: the compiler builds it. Like the
// compiler, the check fills every 1024 x 1024-unit column (all heights)
// within the world's range that holds no world brush.
//
// For a prefab, the same tree is flooded from the piece's own entities, with
// everything outside the piece's cells made solid, and tells which faces of
// its cells the fill touches: a doorway must reach its face, a closed side
// must not.
#include <string>
#include <vector>

#include "checks/brush_solid.h"
#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "mapfile/map_geometry.h"

// An entity whose origin lies inside a solid brush.
struct StuckEntity {
    std::string entity;  // classname
    int entity_line = 0;
    Vec3 origin;
    int brush_line = 0;  // line of the brush that holds it; 0: a column the compiler fills
};

struct LeakResult {
    bool leaked = false;
    std::string entity;         // classname of the first entity that leaks
    int entity_line = 0;        // line of its opening brace
    Vec3 origin;                // its origin
    std::vector<Vec3> trail;    // from the entity through the portals to the outside
    Vec3 exit;                  // first trail point outside the brushes' bounding box
    int entities_checked = 0;   // entities with an origin
    int entities_in_space = 0;  // of those, the ones in empty space
    std::vector<StuckEntity> inside_brushes;
    // A leak without a trail: no entity stands in empty space; why says so
    // (and names the entities inside brushes).
    bool no_entity_in_space = false;
    std::string why;
    // No leak test: the world has no brushes (leaked stays false).
    bool no_world_brushes = false;
    // Some face is spelt Valve 220 but worldspawn lacks "mapversion" "220",
    // without which the compiler refuses the map.
    bool valve220_without_key = false;
    // Sealed, but an entity would reach the void through cracks narrower than
    // 0.2 units, which the compiler may or may not close; sliver is on one.
    bool sealed_by_slivers = false;
    Vec3 sliver;
    // Solid brushes that reach across one of the compiler's column lines by
    // only 0.1 to 0.2 units, a piece the compiler's own tree may lose.
    struct ColumnSliver {
        int brush_line = 0;
        char axis = 'x';
        double line = 0;       // the column line
        double thickness = 0;  // of the piece beyond it
    };
    std::vector<ColumnSliver> column_slivers;
    // Sealed, but in places only by two solid brushes meeting along an edge
    // at a narrow wedge, with the void on one side: the compiler's rounding
    // may open such a seal.
    struct NarrowEdge {
        int brush_lines[2] = {0, 0};
        Vec3 point;
        double degrees = 0;  // the narrower wedge
    };
    std::vector<NarrowEdge> narrow_edges;
    std::size_t brushes = 0;  // solid world brushes
    std::size_t leaves = 0;   // leaves of the tree
    std::size_t portals = 0;
};

// A face of a prefab cell on the outside of its module: direction is one of
// "+x", "-x", "+y", "-y", "+z", "-z".
struct CellFace {
    GridPos cell;
    const char* direction = "";
    bool open = false;     // the descriptor opens it (never for z)
    bool reached = false;  // the fill from the piece's entities reaches it
};

class LeakChecker {
   public:
    // Prefabs spanning more cells than this are refused by CheckPrefab.
    static constexpr long long MAX_PREFAB_CELLS = 1 << 16;

    // The game folder whose .wal textures give the contents of faces without
    // their own numbers; empty: none.
    std::string game_directory;
    // The threads the check shares its work over; the verdict is the same
    // with any number.
    unsigned threads = 1;

    virtual ~LeakChecker() = default;

    // Fails, saying why, when a brush is malformed.
    Status Check(const MapGeometry& map, LeakResult& result);
    // The fill of a prefab placed at the origin, with cells of quantum units.
    Status CheckPrefab(const MapGeometry& map, const PrefabModule& module, const GridPos& quantum,
                       std::vector<CellFace>& faces);

    static std::string Describe(const Vec3& p);
    // The warnings of a check: one line for each entity inside a brush, one
    // when only cracks under 0.2 units keep the map sealed, one for each seal
    // made by brushes meeting along a narrow edge, one for a map the
    // compiler refuses for its Valve 220 faces, one for a world without brushes.
    // Each names map_path as its File(), and the line of the brush or entity
    // it concerns as its Line() where there is one; Text() is the whole line.
    static std::vector<Status> ReportWarnings(const std::string& map_path,
                                              const LeakResult& result);
};
