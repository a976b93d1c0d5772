#include "gameplay/gameplay_entity_writer.h"

#include "gameplay/standing_place_finder.h"

namespace {

std::string Number(double v) { return MapGeometry::FormatNumber(v); }

std::string Key(const std::string& key, const std::string& value) {
    return "\"" + key + "\" \"" + value + "\"\n";
}

std::string Point(double x, double y, double z) {
    return "( " + Number(x) + " " + Number(y) + " " + Number(z) + " )";
}

// The six planes of a box brush, wound as level editors write them; in the
// Valve 220 spelling each face carries the texture axes editors give an
// axial face (u along the face, v downward or toward -y).
std::string BoxBrush(const Vec3& a, const Vec3& b, const std::string& texture, bool valve220) {
    const auto tail = [&](const char* axes) {
        return " " + texture + (valve220 ? std::string(" ") + axes + " 0 1 1\n" : std::string(" 0 0 0 1 1\n"));
    };
    const char* X_FACE = "[ 0 1 0 0 ] [ 0 0 -1 0 ]";
    const char* Y_FACE = "[ 1 0 0 0 ] [ 0 0 -1 0 ]";
    const char* Z_FACE = "[ 1 0 0 0 ] [ 0 -1 0 0 ]";
    std::string s = "{\n";
    s += Point(a.x, a.y, a.z) + " " + Point(a.x, a.y + 1, a.z) + " " + Point(a.x, a.y, a.z + 1) + tail(X_FACE);
    s += Point(a.x, a.y, a.z) + " " + Point(a.x, a.y, a.z + 1) + " " + Point(a.x + 1, a.y, a.z) + tail(Y_FACE);
    s += Point(a.x, a.y, a.z) + " " + Point(a.x + 1, a.y, a.z) + " " + Point(a.x, a.y + 1, a.z) + tail(Z_FACE);
    s += Point(b.x, b.y, b.z) + " " + Point(b.x, b.y + 1, b.z) + " " + Point(b.x + 1, b.y, b.z) + tail(Z_FACE);
    s += Point(b.x, b.y, b.z) + " " + Point(b.x + 1, b.y, b.z) + " " + Point(b.x, b.y, b.z + 1) + tail(Y_FACE);
    s += Point(b.x, b.y, b.z) + " " + Point(b.x, b.y, b.z + 1) + " " + Point(b.x, b.y + 1, b.z) + tail(X_FACE);
    return s + "}\n";
}

}  // namespace

Vec3 GameplayEntityWriter::Origin(const PlannedEntity& e, const LayoutGraph& graph,
                                  const std::vector<NodePlaces>& places, const GridPos& quantum) {
    const GridPos& cell = graph.nodes[e.node].origin;
    const Vec3 shift{static_cast<double>(cell.x) * quantum.x, static_cast<double>(cell.y) * quantum.y,
                     static_cast<double>(cell.z) * quantum.z};
    const NodePlaces& np = places[e.node];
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
    if (entities) *entities += entity_count;
    if (brushes) *brushes += brush_count;
    return out;
}
