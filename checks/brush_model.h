#pragma once
// The brushes of a map as solids with their Quake II contents and surface
// flags: what the leak check floods around and what the walk check traces
// against. Every brush of every entity is kept, in file order; a brush is part
// of the world when it belongs to worldspawn or to a func_group (editor groups
// and layers, which the compiler moves into the world). Brushes of other
// entities (doors, platforms, triggers) are kept too but neither seal nor block.
//
// Each face's contents, flags and value come from the face's own three numbers
// when it has them (MapFace::has_surface); else from the texture's .wal header in the game folder
// (DIR/textures/NAME.wal or DIR/baseq2/textures/NAME.wal); else they are 0.
// A brush's contents then follow the compiler's rules: a face with no visible
// contents (nor clip or mist) is solid; a hint or skip face has no contents;
// the brush takes its first face's contents; a trans33 or trans66 face makes
// the brush translucent, and a solid translucent brush a window.
//
// Interface (stable; the walk check builds on it):
//   BrushModel model;
//   Status s = model.Build(map, game_dir);      // game_dir may be empty
//   for (const ModelBrush& b : model.brushes)
//       b.solid.planes[i].normal / .distance    // outward unit normal, n.p = d on the face
//       b.solid.faces[i]                        // polygon of plane i (may be empty)
//       b.solid.low / b.solid.high              // bounds
//       b.faces[i].contents / .flags / .value   // per face, as read
//       b.contents / b.surface_flags            // the brush's, as the compiler sees it
//       b.SealsAgainstVoid(), b.BlocksPlayer()
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checks/brush_solid.h"
#include "foundation/quake2_facts.h"
#include "foundation/status.h"
#include "foundation/work_pool.h"
#include "mapfile/map_geometry.h"


// The contents, flags and value of one face and where they came from.
struct FaceSurface {
    enum class Source { Face, Texture, Default };
    int contents = 0;
    int flags = 0;
    int value = 0;
    Source source = Source::Default;
};

struct ModelBrush {
    BrushSolid solid;                // planes, face polygons, bounds
    std::vector<FaceSurface> faces;  // one per plane, in the brush's order
    int contents = 0;                // the brush's contents as the compiler derives them
    int surface_flags = 0;           // the union of its faces' flags
    std::size_t entity = 0;          // index of its entity in MapGeometry::entities
    bool in_world = false;           // worldspawn or func_group
    int line = 0;                    // line of the brush's opening brace

    // Only solid world brushes close the map against the void; an origin
    // brush never does.
    bool SealsAgainstVoid() const;
    // A player is stopped by solid, window and player clip world brushes.
    bool BlocksPlayer() const;
};

class BrushModel {
   public:
    std::vector<ModelBrush> brushes;

    virtual ~BrushModel() = default;

    // Builds every brush of the map. game_dir (may be empty) is searched for
    // .wal textures of faces without their own numbers. Fails, naming the
    // brush's line, when a brush's planes enclose no finite solid.
    Status Build(const MapGeometry& map, const std::string& game_dir);
    // The same, building the brushes' solids over the pool's threads.
    Status Build(const MapGeometry& map, const std::string& game_dir, WorkPool& pool);

    // Whether the entity's brushes count as world brushes.
    static bool IsWorldEntity(const MapEntity& entity);
    // The contents of a brush from its faces, by the compiler's rules.
    static int BrushContents(const std::vector<FaceSurface>& faces);
    // The game folder beside a map folder (the settings' target_directory):
    // the folder above it.
    static std::string GameDirectoryOf(const std::string& target_directory);

   private:
    // Reads a face's surface from its numbers, else its texture, else 0.
    FaceSurface Surface(const MapFace& plane, const std::string& game_dir);

    struct WalInfo {
        bool found = false;
        int contents = 0, flags = 0, value = 0;
    };
    std::map<std::string, WalInfo> wal_cache_;
};
