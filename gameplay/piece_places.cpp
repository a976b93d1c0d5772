/*
 * Collects where things can stand in a piece and which doorways each group of places serves. A
 * piece with marks of SPOT_CLASS becomes one region made of those marks; one without them gets the
 * regions the finder walks out. Describe then adds doorway positions and floor cells, so it has to
 * run once the regions are final. Faulty marks are added to problems and do not stop the work.
 */
#include "gameplay/piece_places.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <tuple>

#include "gameplay/layout_graph.h"

namespace {
bool SameText(const std::string& a, const std::string& b) {
    // Equal length is checked first, so the loop can index both strings. The casts matter because
    // tolower is undefined for negative char values.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// The middle of a doorway's face, at the height of its cell's middle.
Vec3 DoorwayMiddle(const ModuleDoorway& d, const GridPos& quantum) {
    const Vec3 q{static_cast<double>(quantum.x), static_cast<double>(quantum.y),
                 static_cast<double>(quantum.z)};
    Vec3 m{(d.cell.x + 0.5) * q.x, (d.cell.y + 0.5) * q.y, (d.cell.z + 0.5) * q.z};
    const GridPos to = Neighbour(GridPos{0, 0, 0}, d.opening);
    // Moves from the cell's middle to its face. With a quantum of 64, cell (0, 0, 0) has its
    // middle at (32, 32, 32), and an opening towards +x gives (64, 32, 32). z is left alone.
    m.x += to.x * q.x / 2;
    m.y += to.y * q.y / 2;
    return m;
}

// Fills in what the planner weighs besides the places: the doorways each
// region owns and how many cells of floor its places cover.
void Describe(PiecePlaces::Result& result, const PrefabModule& module, const GridPos& quantum) {
    const std::vector<ModuleDoorway> doorways = LayoutGraph::Doorways(module);
    // region_of_doorway is indexed by the order Doorways returns. A doorway with -1 belongs to no
    // region and is passed over.
    for (std::size_t d = 0; d < doorways.size() && d < result.region_of_doorway.size(); ++d) {
        const int r = result.region_of_doorway[d];
        if (r >= 0 && static_cast<std::size_t>(r) < result.regions.size())
            result.regions[static_cast<std::size_t>(r)].doorways.push_back(DoorwayMiddle(doorways[d], quantum));
    }
    for (NodePlaces& region : result.regions) {
        std::set<std::tuple<long, long, long>> cells;
        // The set keeps each cell once, so places at x 10 and 50 in a quantum of 64 count as one.
        // floor puts x -10 in cell -1, where a plain cast would merge it with cell 0.
        for (const Place& p : region.places)
            cells.insert({static_cast<long>(std::floor(p.origin.x / quantum.x)),
                          static_cast<long>(std::floor(p.origin.y / quantum.y)),
                          static_cast<long>(std::floor(p.origin.z / quantum.z))});
        region.floor_cells = static_cast<int>(cells.size());
    }
}

}  // namespace

PiecePlaces::Result PiecePlaces::Collect(const MapGeometry& prefab, const PrefabModule& module,
                                         const GridPos& quantum, StandingPlaceFinder& finder,
                                         std::vector<Status>& problems) {
    NodePlaces out;
    // Must come before HullFits and Regions, which answer for the piece prepared here.
    finder.Prepare(prefab, module, quantum);
    bool any_spot = false;
    for (const MapEntity& e : prefab.entities) {
        const std::string cls = e.ClassName();
        // The first start with a readable origin wins. One without an origin is skipped and does
        // not stand in the way of a later one.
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
        // Set before the mark is checked, so a piece whose marks all turn out unusable still
        // counts as marked: it gets one region without places and the walk is not asked.
        any_spot = true;
        const auto problem = [&](const std::string& what) {
            problems.push_back(Status::Failure(std::string(SPOT_CLASS) + what).AtLine(e.line));
        };
        Place place;
        if (!e.Origin(place.origin)) {
            problem(" has no origin; left unused");
            continue;
        }
        const std::string* kind = e.Value("kind");
        if (kind && !ParsePlaceKind(*kind, place.kind)) {
            problem(" has kind \"" + *kind + "\", not monster, item, spawn or any; taken as any");
            // An unknown kind costs the mark only its kind; it is still used if the hull fits.
            place.kind = PlaceKind::Any;
        }
        if (!finder.HullFits(place.origin)) {
            problem(" stands in a brush, where a player does not fit or over a drop; left unused");
            continue;
        }
        out.places.push_back(place);
    }
    const std::size_t doorways = LayoutGraph::Doorways(module).size();
    Result result;
    if (any_spot) {
        result.regions.push_back(out);
        // Marks are not split by reach, so every doorway leads to region 0.
        result.region_of_doorway.assign(doorways, 0);
        Describe(result, module, quantum);
        return result;
    }
    // The call also fills region_of_doorway, which the checks below rely on.
    for (const std::vector<Vec3>& region : finder.Regions(doorways, result.region_of_doorway)) {
        NodePlaces np;
        for (const Vec3& origin : region) np.places.push_back({origin, PlaceKind::Any});
        result.regions.push_back(np);
    }
    // A piece whose doorways the walk finds no floor at is taken as one region,
    // so that it still joins its neighbours.
    if (std::none_of(result.region_of_doorway.begin(), result.region_of_doorway.end(),
                     [](int r) { return r >= 0; })) {
        // A piece without doorways comes here too, as none_of is true for an empty list, but that
        // is no problem to report. Regions found away from the doorways are dropped with their
        // places.
        if (doorways > 0)
            problems.push_back(Status::Failure("no floor at its doorways where the walk check finds a "
                                               "standing place; nothing is placed in it"));
        result.regions.assign(1, NodePlaces{});
        result.region_of_doorway.assign(doorways, 0);
    }
    // With several regions nothing here tells which one holds the piece's own start, so it is
    // passed on only when there is a single one.
    if (result.regions.size() == 1) {
        result.regions[0].has_own_start = out.has_own_start;
        result.regions[0].own_start = out.own_start;
        result.regions[0].own_start_angle = out.own_start_angle;
    }
    Describe(result, module, quantum);
    return result;
}
