#include "gameplay/piece_places.h"

#include <cctype>

namespace {
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

NodePlaces PiecePlaces::Collect(const MapGeometry& prefab, const PrefabModule& module,
                                const GridPos& quantum, StandingPlaceFinder& finder,
                                std::vector<std::string>& problems) {
    NodePlaces out;
    finder.Prepare(prefab, module, quantum);
    bool any_spot = false;
    for (const MapEntity& e : prefab.entities) {
        const std::string cls = e.ClassName();
        if (SameText(cls, "info_player_start") && !out.has_own_start) {
            Vec3 origin;
            if (!e.Origin(origin)) continue;
            out.has_own_start = true;
            out.own_start = origin;
            const std::string* angle = e.Value("angle");
            if (angle) out.own_start_angle = *angle;
            continue;
        }
        if (!SameText(cls, SPOT_CLASS)) continue;
        any_spot = true;
        const std::string where = "line " + std::to_string(e.line) + ": " + SPOT_CLASS;
        Place place;
        if (!e.Origin(place.origin)) {
            problems.push_back(where + " has no origin; left unused");
            continue;
        }
        const std::string* kind = e.Value("kind");
        if (kind && !ParsePlaceKind(*kind, place.kind)) {
            problems.push_back(where + " has kind \"" + *kind +
                               "\", not monster, item, spawn or any; taken as any");
            place.kind = PlaceKind::Any;
        }
        if (!finder.HullFits(place.origin)) {
            problems.push_back(where + " stands in a brush or where a player does not fit; left unused");
            continue;
        }
        out.places.push_back(place);
    }
    if (!any_spot)
        for (const Vec3& origin : finder.Places()) out.places.push_back({origin, PlaceKind::Any});
    return out;
}
