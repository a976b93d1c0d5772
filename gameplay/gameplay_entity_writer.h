#pragma once
// Writes a level plan as map text, one line per brace, key/value pair or
// plane: each planned entity at its place moved to its module's origin cell,
// and the exit as a trigger_multiple brush on the floor that targets a
// target_changelevel for the next map.
#include <string>
#include <vector>

#include "foundation/grid_pos.h"
#include "gameplay/layout_graph.h"
#include "gameplay/level_plan.h"
#include "gameplay/place.h"

class GameplayEntityWriter {
   public:
    static constexpr const char* TRIGGER_TEXTURE = "e1u1/trigger";
    static constexpr const char* EXIT_NAME = "velloran_exit";
    // The trigger's half width and height above the floor.
    static constexpr double TRIGGER_HALF_WIDTH = 32.0;
    static constexpr double TRIGGER_HEIGHT = 64.0;

    virtual ~GameplayEntityWriter() = default;

    // The entities' text, every coordinate moved by shift as well; *entities
    // and *brushes (when given) grow by what it holds. With valve220 the
    // exit's brush is spelt Valve 220, as the faces of the map it goes into.
    static std::string Write(const LevelPlan& plan, const LayoutGraph& graph,
                             const std::vector<NodePlaces>& places, const GridPos& quantum,
                             std::size_t* entities = nullptr, std::size_t* brushes = nullptr,
                             const Vec3& shift = {}, bool valve220 = false);
    // Where a planned entity stands, in map coordinates.
    static Vec3 Origin(const PlannedEntity& e, const LayoutGraph& graph,
                       const std::vector<NodePlaces>& places, const GridPos& quantum);
};
