/*
 * Turns each entity of a level plan into a braced block of map text, in plan order. Write asks
 * Origin where the entity stands, adds the caller's shift and formats the sum as the origin key.
 * An exit becomes two entities joined by a shared target name, the first holding a brush from
 * BoxBrush; any other role becomes one point entity. Nothing is kept between calls.
 */
#include "gameplay/gameplay_entity_writer.h"

#include "gameplay/standing_place_finder.h"
#include "mapfile/map_writer.h"

namespace {

std::string Number(double v) { return MapWriter::FormatNumber(v); }

std::string Key(const std::string& key, const std::string& value) {
    std::string line;
    MapWriter::AppendKeyValue(line, key, value);
    return line;
}

// The six planes of a box brush, wound as level editors write them; in the
// Valve 220 spelling each face carries the texture axes editors give an
// axial face (u along the face, v downward or toward -y).
std::string BoxBrush(const Vec3& a, const Vec3& b, const std::string& texture, bool valve220) {
    enum Face { X, Y, Z };
    // The u and v axes of each face's texture, by the axis it faces.
    static constexpr double AXES[3][2][4] = {{{0, 1, 0, 0}, {0, 0, -1, 0}},
                                             {{1, 0, 0, 0}, {0, 0, -1, 0}},
                                             {{1, 0, 0, 0}, {0, -1, 0, 0}}};
    std::string s = "{\n";
    const auto face = [&](const Vec3& p, const Vec3& q, const Vec3& r, Face f) {
        MapFace plane;
        plane.points[0] = p;
        plane.points[1] = q;
        plane.points[2] = r;
        plane.texture = texture;
        plane.valve220 = valve220;
        if (valve220) {
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 4; ++k) plane.axes[i][k] = AXES[f][i][k];
            // Valve 220 carries the texture offsets as the fourth number of each axis, so only the
            // rotation and two scales remain here; the older spelling lists both offsets first.
            plane.texture_params = {0, 1, 1};
        } else {
            plane.texture_params = {0, 0, 0, 1, 1};
        }
        MapWriter::AppendFace(s, plane);
    };
    // The order of the three points makes each plane face out of the box, which holds only while a
    // is the low corner and b the high one. Three planes pass through a and three through b;
    // swapping two points would turn a plane inward.
    face(a, {a.x, a.y + 1, a.z}, {a.x, a.y, a.z + 1}, X);
    face(a, {a.x, a.y, a.z + 1}, {a.x + 1, a.y, a.z}, Y);
    face(a, {a.x + 1, a.y, a.z}, {a.x, a.y + 1, a.z}, Z);
    face(b, {b.x, b.y + 1, b.z}, {b.x + 1, b.y, b.z}, Z);
    face(b, {b.x + 1, b.y, b.z}, {b.x, b.y, b.z + 1}, Y);
    face(b, {b.x, b.y, b.z + 1}, {b.x, b.y + 1, b.z}, X);
    return s + "}\n";
}

}  // namespace

Vec3 GameplayEntityWriter::Origin(const PlannedEntity& e, const LayoutGraph& graph,
                                  const std::vector<NodePlaces>& places, const GridPos& quantum) {
    const GridPos& cell = graph.nodes[e.node].origin;
    const Vec3 shift{static_cast<double>(cell.x) * quantum.x, static_cast<double>(cell.y) * quantum.y,
                     static_cast<double>(cell.z) * quantum.z};
    const NodePlaces& np = places[e.node];
    // An entity without a place stands at the module's own start. Either point is relative to the
    // module: a cell x of 2 on a quantum of 64 adds 128.
    return shift + (e.place ? np.places[*e.place].origin : np.own_start);
}

std::string GameplayEntityWriter::Write(const LevelPlan& plan, const LayoutGraph& graph,
                                        const std::vector<NodePlaces>& places, const GridPos& quantum,
                                        std::size_t* entities, std::size_t* brushes,
                                        const Vec3& shift, bool valve220) {
    std::string out;
    std::size_t entity_count = 0, brush_count = 0;
    for (const PlannedEntity& e : plan.entities) {
        const Vec3 o = Origin(e, graph, places, quantum) + shift;
        const std::string origin = Number(o.x) + " " + Number(o.y) + " " + Number(o.z);
        if (e.role == EntityRole::Exit) {
            // The origin lies HULL_BELOW above the feet, so the trigger is let down to the floor.
            // With o.x at 100 its brush spans x from 68 to 132.
            const double floor = o.z - StandingPlaceFinder::HULL_BELOW;
            const double w = TRIGGER_HALF_WIDTH;
            out += "{\n" + Key("classname", "trigger_multiple") + Key("target", EXIT_NAME);
            out += BoxBrush({o.x - w, o.y - w, floor}, {o.x + w, o.y + w, floor + TRIGGER_HEIGHT},
                            TRIGGER_TEXTURE, valve220);
            out += "}\n";
            out += "{\n" + Key("classname", "target_changelevel") + Key("targetname", EXIT_NAME) +
                   Key("map", plan.next_map) + Key("origin", origin) + "}\n";
            entity_count += 2;
            ++brush_count;
            continue;
        }
        out += "{\n" + Key("classname", e.classname) + Key("origin", origin);
        if (e.role != EntityRole::Item) out += Key("angle", std::to_string(e.angle));
        if (e.spawnflags != 0) out += Key("spawnflags", std::to_string(e.spawnflags));
        out += "}\n";
        ++entity_count;
    }
    // Added to what the caller holds, so the totals must be initialised before the first call.
    if (entities) *entities += entity_count;
    if (brushes) *brushes += brush_count;
    return out;
}
