#pragma once
// Leak check of a map: samples space on a lattice, marks what lies inside the
// world's brushes (brush entities such as doors do not seal, as in the game)
// and floods the empty space from outside the brushes' bounding box. A point
// entity the flood reaches can see the void: the map leaks, and the trail is
// the shortest lattice path from that entity to the outside.
//
// For a prefab, the same fill runs from the piece's own entities, confined to
// the piece's cells, and tells which faces of its cells it reaches: a doorway
// must reach its face, a closed side must not.
#include <string>
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "checks/brush_solid.h"
#include "mapfile/map_geometry.h"

struct LeakResult {
    bool leaked = false;
    std::string entity;        // classname of the first entity that leaks
    int entity_line = 0;       // line of its opening brace
    Vec3 origin;               // its origin
    std::vector<Vec3> trail;   // from the entity to the outside, turning points only
    Vec3 exit;                 // first trail point outside the brushes' bounding box
    double step = 0;           // lattice spacing used
    int entities_checked = 0;  // point entities with an origin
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
    // Lattice limit: larger maps are sampled more coarsely.
    static constexpr std::size_t MAX_CELLS = std::size_t{1} << 28;

    virtual ~LeakChecker() = default;

    bool Check(const MapGeometry& map, LeakResult& result, std::string* error);
    // The fill of a prefab placed at the origin, with cells of quantum units.
    bool CheckPrefab(const MapGeometry& map, const PrefabModule& module, const GridPos& quantum,
                     std::vector<CellFace>& faces, std::string* error);

    // The point file beside a map: its path with the extension ".pts".
    static std::string PointFilePath(const std::string& map_path);
    // Writes one "x y z" line per trail point, replacing the file atomically.
    static bool WritePointFile(const std::string& path, const std::vector<Vec3>& trail,
                               std::string* error);
    static std::string Describe(const Vec3& p);
    // Writes the trail of a leak beside the map and returns the lines that
    // tell the user: which entity leaks, where, and where the trail went.
    static std::vector<std::string> ReportLeak(const std::string& map_path,
                                               const LeakResult& result);

private:
    // The world's brushes as solids and their bounds; the lattice step.
    bool Solids(const MapGeometry& map, std::vector<BrushSolid>& solids, Vec3& low, Vec3& high,
                double& step, std::string* error);
};
