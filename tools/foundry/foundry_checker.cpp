/*
 * Checks a folder of prefab modules and reports what would stop them from loading, joining up or
 * being walked through. Check reads the cell size, then takes each descriptor through its cells,
 * its map, its seal and its walk, where a piece with errors goes no further than the map step.
 * Turned copies take the same path as pieces of their own, and the comparisons between pieces come
 * last, once the list is complete. Findings gather in problems, whose error count steers the later
 * steps. Trial is a separate run that grows sample layouts and judges the wanted fill; like the
 * closure check it uses the grid and fill members.
 */
#include "tools/foundry/foundry_checker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "foundation/cell.h"
#include "foundation/descriptor_reader.h"
#include "growth/foundry_diagnosis.h"
#include "foundation/config.h"
#include "foundation/foundry.h"
#include "foundation/quake2_facts.h"
#include "foundation/summary_loader.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "checks/brush_model.h"
#include "checks/brush_solid.h"
#include "checks/leak_checker.h"
#include "growth/layout_generator.h"
#include "checks/walk_checker.h"
#include "mapfile/piece_turn.h"
#include "tools/foundry/module_text.h"

namespace {

// Slack in map units for faces that only touch. Without it, rounding could put a brush that ends
// exactly on a cell border into the next cell, or make two touching solids overlap.
constexpr double EPSILON = 0.001;

// The player's standing box as messages give it: "32 x 32 x 56 units".
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }
// Built from the same constants the overlap test uses, so the messages follow when those change. A
// half width of 16 is doubled to 32, and the parts below and above the origin are added for the
// height.
std::string PlayerBoxText() {
    const double width = 2 * q2::PLAYER_HALF_WIDTH, height = q2::PLAYER_BELOW + q2::PLAYER_ABOVE;
    return Whole(width) + " x " + Whole(width) + " x " + Whole(height) + " units";
}

using CellKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
// A tuple brings the ordering that std::map and std::set need, so cells can be looked up by
// position.
CellKey Key(const GridPos& p) { return {p.x, p.y, p.z}; }

std::string PosText(const GridPos& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

std::string PointText(const Vec3& v) {
    return "(" + MapGeometry::FormatNumber(v.x) + " " + MapGeometry::FormatNumber(v.y) + " " +
           MapGeometry::FormatNumber(v.z) + ")";
}

// The lengths are compared first because std::equal reads as many characters from b as a has. The
// characters are taken as unsigned char because std::tolower is undefined for negative values.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string OpeningText(std::uint16_t opening) { return ModuleText::OpeningsText(opening); }

// The name of a file in directory that equals name without regard to case,
// or the empty text when there is none.
std::string CaseVariant(const std::string& directory, const std::string& name) {
    // Splits the name so that just its last part is compared without regard to case. For
    // "sub/Room.map" the base is "Room.map", the extension ".map" and the folder searched is
    // directory plus "sub/". The directory must already end in a separator, since the parts are
    // simply joined.
    std::size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::size_t dot = base.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot);
    const std::string dir =
        directory + (slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    for (const std::string& path : platform::FindFiles(dir, ext)) {
        const std::string found = path.substr(dir.size());
        // A file with exactly the wanted name is no variant and is passed over. The result is the
        // bare file name, without the folder part of the name asked for.
        if (found != base && EqualNoCase(found, base)) return found;
    }
    return std::string();
}

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Both ends belong to the range: low 0 and high 1 mean two cells.
struct CellRange {
    std::int64_t low[3], high[3];
};

// A cell index as an integer. Values far beyond any extent (an origin of
// 1e300, an infinite or undefined number) become a bound far outside every
// module instead of an integer the conversion cannot hold.
std::int64_t CellIndex(double cells) {
    constexpr double FAR = 1099511627776.0;  // 2^40 cells
    // Written as a negated comparison on purpose: comparisons with NaN are false, so NaN leaves
    // here and never reaches the cast, which is undefined for values the integer type cannot hold.
    if (!(cells > -FAR)) return -static_cast<std::int64_t>(FAR);
    if (!(cells < FAR)) return static_cast<std::int64_t>(FAR);
    return static_cast<std::int64_t>(cells);
}

// The cells a box covers with some volume, as index ranges per axis.
CellRange CellsOf(const Vec3& low, const Vec3& high, const FoundrySummary& units) {
    const double lo[3] = {low.x, low.y, low.z};
    const double hi[3] = {high.x, high.y, high.z};
    const double q[3] = {static_cast<double>(units.quantum_unit_x),
                         static_cast<double>(units.quantum_unit_y),
                         static_cast<double>(units.quantum_unit_z)};
    CellRange r;
    for (int a = 0; a < 3; ++a) {
        // With 64-unit cells, a box from 0 to 128 gives floor(0.001 / 64) = 0 and ceil(127.999 /
        // 64) - 1 = 1, so cells 0 and 1. The face at 128 does not count as touching cell 2. The
        // cell sizes are divisors here, so callers must have checked that they are positive.
        r.low[a] = CellIndex(std::floor((lo[a] + EPSILON) / q[a]));
        r.high[a] = CellIndex(std::ceil((hi[a] - EPSILON) / q[a])) - 1;
        // A point or a very thin box on a border would come out empty: at 64 the low index is 1
        // and the high index 0. Raising the high index gives it the one cell above the border, so
        // an entity origin has a cell to be tested against.
        if (r.high[a] < r.low[a]) r.high[a] = r.low[a];
    }
    return r;
}

// Whether an axis-aligned box and a convex solid share volume: no plane of
// the solid has the box wholly in front, and their bounds overlap.
bool BoxOverlaps(const Vec3& low, const Vec3& high, const BrushSolid& solid) {
    // The bounds are compared first as the cheap test. Boxes that touch, or overlap by no more
    // than EPSILON, count as apart, so a player standing on a floor does not overlap it.
    if (low.x >= solid.high.x - EPSILON || high.x <= solid.low.x + EPSILON ||
        low.y >= solid.high.y - EPSILON || high.y <= solid.low.y + EPSILON ||
        low.z >= solid.high.z - EPSILON || high.z <= solid.low.z + EPSILON)
        return false;
    for (const BrushSolid::Plane& p : solid.planes) {
        // The corner of the box that lies deepest behind the plane: the low side on an axis where
        // the normal is positive, the high side otherwise. When even this corner is in front of
        // the plane, the whole box is.
        const Vec3 nearest{p.normal.x > 0 ? low.x : high.x, p.normal.y > 0 ? low.y : high.y,
                           p.normal.z > 0 ? low.z : high.z};
        if (p.normal.Dot(nearest) - p.distance >= -EPSILON) return false;
    }
    return true;
}

// Why a point lies beyond any map, or the empty text: a coordinate that is
// not a finite number or lies far beyond the game's -4096..4096.
std::string FarOutside(const Vec3& p) {
    // Much wider than the world limit, because a module is placed elsewhere in the level and an
    // origin slightly outside is better told by the cell test in CheckMap. The negated comparison
    // below also catches NaN, and infinity fails it as well.
    constexpr double FAR = 1e9;
    for (double c : {p.x, p.y, p.z})
        if (!(std::fabs(c) < FAR))
            return "is out of range: no map reaches it (coordinates must stay within -" +
                   std::to_string(q2::WORLD_LIMIT) + ".." + std::to_string(q2::WORLD_LIMIT) +
                   " once the piece is placed)";
    return std::string();
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Expects exactly one side bit. Whatever is not one of the three named cases is given as -y, so a
// set of several openings must go through OpeningText instead.
const char* SideName(std::uint16_t side) {
    switch (side) {
        case OPEN_POS_X: return "+x";
        case OPEN_NEG_X: return "-x";
        case OPEN_POS_Y: return "+y";
        default: return "-y";
    }
}

}  // namespace

// The numbers count from the low corner of the doorway's cell and not from the map's origin, so
// doorways of different cells can be compared. A gap from 48 to 80 across and 0 to 96 up reads as
// 32 wide and 96 high at 48..80 across, 0..96 up.
std::string Doorway::Describe() const {
    const auto n = [](double v) { return MapGeometry::FormatNumber(v); };
    return n(across_high - across_low) + " wide and " + n(up_high - up_low) + " high at " +
           n(across_low) + ".." + n(across_high) + " across, " + n(up_low) + ".." + n(up_high) +
           " up";
}

// Counts afresh on each call. Check takes the count before a piece and compares it afterwards to
// learn whether that piece added an error, so entries must not be removed from problems in
// between.
std::size_t FoundryChecker::ErrorCount() const {
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(), [](auto& p) { return p.error; }));
}

std::size_t FoundryChecker::WarningCount() const { return problems.size() - ErrorCount(); }

// Checks the descriptor alone, without its map. It does not stop at the first fault, so one run
// tells the author of a piece as much as possible; later tests are guarded where an earlier fault
// would make them meaningless.
void FoundryChecker::CheckModule(const PrefabModule& module, const std::string& file) {
    if (module.id == 0)
        Error(file + ": module identifier is 0; the template file cannot refer to the module");
    const GridPos& e = module.extent;
    const bool extent_ok = e.x >= 1 && e.y >= 1 && e.z >= 1;
    if (!extent_ok)
        Error(file + ": extent " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
              std::to_string(e.z) + " must be at least 1 on every axis");

    // Points at the first cell listed for each offset. A second one is reported and left out, so
    // the comparison of neighbours further down has one set of openings for each place.
    std::map<CellKey, const Cell*> cells;
    bool origin = false;
    for (const Cell& c : module.cells) {
        if (c.pos == GridPos{}) origin = true;
        if (!cells.emplace(Key(c.pos), &c).second) {
            Error(file + ": cell " + PosText(c.pos) + " is listed twice");
            continue;
        }
        // Valid offsets run from 0 to the extent less one. The test is skipped when the extent
        // itself is wrong, since that has been reported and would only bring a message for cell
        // after cell.
        if (extent_ok && (c.pos.x < 0 || c.pos.y < 0 || c.pos.z < 0 || c.pos.x >= e.x ||
                          c.pos.y >= e.y || c.pos.z >= e.z))
            Error(file + ": cell " + PosText(c.pos) + " lies outside the extent " +
                  std::to_string(e.x) + " x " + std::to_string(e.y) + " x " + std::to_string(e.z));
        if (c.module_id != 0 && !(c.pos == GridPos{}))
            Warning(file + ": cell " + PosText(c.pos) + " carries module id " +
                    std::to_string(c.module_id) +
                    "; the template file would record a second module there");
    }
    // The server tries every origin within the extent: it must not reach
    // beyond the cells, and no grid is larger than 1024 cells on an axis.
    constexpr std::int32_t MAX_EXTENT = 1024;
    if (e.x > MAX_EXTENT || e.y > MAX_EXTENT || e.z > MAX_EXTENT) {
        Error(file + ": extent " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
              std::to_string(e.z) + " is larger than any grid (at most " +
              std::to_string(MAX_EXTENT) + " cells on each axis)");
    } else if (extent_ok && !module.cells.empty()) {
        // The span is the highest offset plus one on each axis. Cells at x = 0 and x = 2 span 3,
        // so an extent of 4 on x is reported. When a cell lies outside the extent this comparison
        // is dropped, because the cell has its own message.
        GridPos span;
        bool inside = true;
        for (const Cell& c : module.cells) {
            inside = inside && c.pos.x >= 0 && c.pos.y >= 0 && c.pos.z >= 0 && c.pos.x < e.x &&
                     c.pos.y < e.y && c.pos.z < e.z;
            if (!inside) break;  // (a cell at the end of the int range has no span)
            span.x = std::max(span.x, c.pos.x + 1);
            span.y = std::max(span.y, c.pos.y + 1);
            span.z = std::max(span.z, c.pos.z + 1);
        }
        if (inside && !(span == e))
            Error(file + ": extent " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
                  std::to_string(e.z) + " is larger than its cells' span " +
                  std::to_string(span.x) + " " + std::to_string(span.y) + " " +
                  std::to_string(span.z) + "; make it the span");
    }
    if (!origin)
        Error(file +
              ": no cell at offset (0, 0, 0), the module's origin cell; the template "
              "file would not record the module");

    // Faces between two cells of the module: open on both sides or on neither.
    for (const auto& [key, cell] : cells) {
        // Looking in the two positive directions alone meets each pair of neighbours once, from
        // the cell on the low side. Taking the negative directions as well would report the same
        // face twice.
        for (std::uint16_t d : {OPEN_POS_X, OPEN_POS_Y}) {
            const auto other = cells.find(Key(Neighbour(cell->pos, d)));
            if (other == cells.end()) continue;
            const bool here = cell->openings & d;
            const bool there = other->second->openings & OppositeOpening(d);
            if (here == there) continue;
            // Puts the open cell first whichever side it is on, and turns the direction to match.
            // If the neighbour at +x is the open one, the message names that neighbour with its
            // opening toward -x.
            const Cell* open = here ? cell : other->second;
            const Cell* closed = here ? other->second : cell;
            const std::uint16_t od = here ? d : OppositeOpening(d);
            Error(file + ": cells " + PosText(open->pos) + " and " + PosText(closed->pos) +
                  " face each other, but only " + PosText(open->pos) + " is open (" +
                  OpeningText(od) + "); open both sides or neither");
        }
    }
}

// Compares the map with the cells the descriptor claims, then looks at where the entities stand.
// Errors raised here keep the caller from the seal and walk checks; warnings do not. With unusable
// cell sizes the tests against cells are skipped and the rest still runs.
void FoundryChecker::CheckMap(const PrefabModule& module, const MapGeometry& map,
                              const std::string& map_file, const FoundrySummary& units) {
    const auto at = [&](int line) { return map_file + ":" + std::to_string(line) + ": "; };
    const MapEntity* world = map.World();
    if (!world) {
        std::string hint;
        // The lookup failed, so this second search ignores case to find a world entity whose name
        // is merely written differently, and gives its line as a hint.
        for (const MapEntity& e : map.entities)
            if (EqualNoCase(e.ClassName(), "worldspawn")) {
                hint = " (the entity on line " + std::to_string(e.line) + " says \"" +
                       e.ClassName() + "\"; it must be lower case)";
                break;
            }
        Error(map_file + ": no world entity (\"classname\" \"worldspawn\")" + hint);
    } else {
        // The client takes the first entity with a line holding "worldspawn".
        for (const MapEntity& e : map.entities) {
            // The world pointer refers to an element of this same list, so comparing addresses
            // finds the entity itself. Entities after it do not matter here, as the first one that
            // matches is taken.
            if (&e == world) break;
            bool holds = false;
            for (const auto& kv : e.keys)
                holds = holds || kv.first.find("worldspawn") != std::string::npos ||
                        kv.second.find("worldspawn") != std::string::npos;
            if (holds) {
                Warning(at(e.line) +
                        "this entity comes before the world entity and holds the "
                        "text worldspawn; the client would take it as the world");
                break;
            }
        }
    }
    if (map.FirstLayoutBreak() != 0)
        Warning(at(map.FirstLayoutBreak()) +
                "the client reads prefab maps line by line: put each brace, key/value pair and "
                "plane on a line of its own");

    std::set<CellKey> occupied;
    for (const Cell& c : module.cells) occupied.insert(Key(c.pos));
    const bool units_ok =
        units.quantum_unit_x > 0 && units.quantum_unit_y > 0 && units.quantum_unit_z > 0;
    const GridPos& e = module.extent;
    // Multiplied in 64 bits, because an extent times a cell size from the files may exceed 32
    // bits.
    const std::string module_span = "(0 0 0) to (" +
                                    std::to_string(std::int64_t{e.x} * units.quantum_unit_x) + " " +
                                    std::to_string(std::int64_t{e.y} * units.quantum_unit_y) + " " +
                                    std::to_string(std::int64_t{e.z} * units.quantum_unit_z) + ")";
    // Refuses a box that reaches beyond the module's cells, saying where to.
    const auto inside_cells = [&](const Vec3& low, const Vec3& high) {
        const CellRange r = CellsOf(low, high, units);
        for (std::int64_t i = r.low[0]; i <= r.high[0]; ++i)
            for (std::int64_t j = r.low[1]; j <= r.high[1]; ++j)
                for (std::int64_t k = r.low[2]; k <= r.high[2]; ++k) {
                    // The first cell that fails ends the search, so even the far bounds from
                    // CellIndex cost no long loop: a low index below 0 fails at once, and a high
                    // one fails as soon as the count reaches the extent. This test must come
                    // before the casts below, which then hold values below a 32-bit extent.
                    if (i < 0 || j < 0 || k < 0 || i >= e.x || j >= e.y || k >= e.z)
                        return Status::Failure("outside the module, whose cells span " + module_span);
                    const GridPos p{static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                    static_cast<std::int32_t>(k)};
                    if (!occupied.count(Key(p)))
                        return Status::Failure("into cell " + PosText(p) + ", which the module does not occupy");
                }
        return Status::Ok();
    };

    // Brushes of the world entity alone, each with its line for the messages. Brushes of other
    // entities are checked against the cells too, but an entity standing inside one of them is not
    // reported.
    std::vector<std::pair<BrushSolid, int>> world_solids;
    for (const MapEntity& entity : map.entities) {
        for (const MapBrush& brush : entity.brushes) {
            BrushSolid solid;
            if (const Status built = solid.Build(brush); !built) {
                Error(at(brush.line) + built.Message());
                continue;
            }
            // The test is bypassed when a cell size is not positive, because CellsOf divides by
            // the sizes.
            if (const Status inside = units_ok ? inside_cells(solid.low, solid.high) : Status::Ok(); !inside)
                Error(at(brush.line) + "brush from " + PointText(solid.low) + " to " +
                      PointText(solid.high) + " reaches " + inside.Message());
            // The solid is moved away here, so this must stay after the message above that still
            // reads its bounds.
            if (&entity == world) world_solids.emplace_back(std::move(solid), brush.line);
        }
    }

    int player_starts = 0;
    // Entities inside a world brush, told together below, and those in open
    // space, which show where the piece's inside is.
    struct Buried {
        int line;
        std::string name;
        Vec3 origin;
        int brush_line;
    };
    std::vector<Buried> buried;
    std::size_t in_the_open = 0;
    for (const MapEntity& entity : map.entities) {
        // Entities with brushes have their place from those brushes, which were checked above.
        // Only point entities are placed by their origin.
        if (&entity == world || !entity.brushes.empty()) continue;
        const std::string name = entity.ClassName();
        const bool player = EqualNoCase(name, "info_player_start");
        // Counted before the origin is looked at, so a start with a bad origin gets the message
        // about its origin and not a second one saying that there is no start.
        if (player) ++player_starts;
        Vec3 origin;
        if (!entity.Origin(origin)) {
            // An entity without an origin key is passed over in silence; a key that is present but
            // cannot be read gets the warning.
            if (entity.Value("origin"))
                Warning(at(entity.line) + name + ": origin \"" + *entity.Value("origin") +
                        "\" is not three numbers");
            continue;
        }
        // Tested before the cells, so a number that is not finite or is absurdly large gets a
        // message about its range and not one about a cell.
        if (!FarOutside(origin).empty()) {
            Warning(at(entity.line) + name + ": origin \"" + *entity.Value("origin") +
                    "\" " + FarOutside(origin));
            continue;
        }
        // The origin is given as a box without size, for which CellsOf still yields one cell.
        // Entities that fail here count neither as buried nor as standing in the open.
        if (const Status inside = units_ok ? inside_cells(origin, origin) : Status::Ok(); !inside) {
            Warning(at(entity.line) + name + " at " + PointText(origin) + " lies " + inside.Message());
            continue;
        }
        bool inside = false;
        for (const auto& [solid, line] : world_solids) {
            if (solid.Contains(origin)) {
                buried.push_back({entity.line, name, origin, line});
                inside = true;
                break;
            }
            // The origin can be free while the player's box around it cuts into a wall or ceiling,
            // so a start needs this second test. The first brush found ends the search: one is
            // enough to show where the start is blocked.
            if (player &&
                BoxOverlaps(origin + Vec3{-q2::PLAYER_HALF_WIDTH, -q2::PLAYER_HALF_WIDTH, -q2::PLAYER_BELOW},
                            origin + Vec3{q2::PLAYER_HALF_WIDTH, q2::PLAYER_HALF_WIDTH, q2::PLAYER_ABOVE},
                            solid)) {
                Warning(at(entity.line) + name + " at " + PointText(origin) +
                        ": the player's box (" + PlayerBoxText() + ") overlaps the brush on line " +
                        std::to_string(line));
                break;
            }
        }
        if (!inside) ++in_the_open;
    }
    // One entity in the open is enough to show the inside, and then the buried ones get separate
    // warnings. When none is, the single error raised here also makes the caller skip the seal and
    // walk checks for this piece.
    if (in_the_open == 0 && !buried.empty()) {
        // Nothing shows the piece's inside: its seal and walk would blame
        // doorways that are fine, so the cause is told once, and they wait.
        std::string which;
        // Joins the entries as a sentence: three of them read "the A ..., the B ... and the C
        // ...", two are joined by "and" alone.
        for (std::size_t i = 0; i < buried.size(); ++i)
            which += (i == 0 ? "" : i + 1 == buried.size() ? " and " : ", ") + std::string("the ") +
                     buried[i].name + " at " + PointText(buried[i].origin) + " (in the brush on line " +
                     std::to_string(buried[i].brush_line) + ")";
        Error(at(buried[0].line) + "every entity of the piece lies inside a brush: " + which +
              ", so nothing shows where the piece's inside is" +
              (player_starts > 0 ? std::string(" and the player would start stuck") : std::string()) +
              ": move them into the room; its seal and doorways are checked once one stands free");
    } else {
        for (const Buried& b : buried)
            Warning(at(b.line) + (EqualNoCase(b.name, "info_player_start") ? "the start is blocked: " : "") +
                    b.name + " at " + PointText(b.origin) + " lies inside the brush on line " +
                    std::to_string(b.brush_line));
    }
    if (player_starts == 0)
        Warning(map_file +
                ": no info_player_start; a level whose first module is this one has "
                "no place to start");
}

// Sets the openings the descriptor declares against the sides that can be reached from the piece's
// entities. The two must agree for each face: an opening that is not reached and a closed side
// that is reached are both errors, and the other two combinations pass without a message. It runs
// after CheckMap has found no error, so an inside exists to start from.
void FoundryChecker::CheckSeal(const PrefabModule& module, const MapGeometry& map,
                               const std::string& map_file, const FoundrySummary& units) {
    std::vector<CellFace> faces;
    if (!LeakChecker().CheckPrefab(map, module,
                                   {units.quantum_unit_x, units.quantum_unit_y, units.quantum_unit_z},
                                   faces))
        return;  // the brush errors are reported above
    for (const CellFace& f : faces) {
        const std::string cell = map_file + ": cell " + PosText(f.cell) + ": ";
        if (f.open && !f.reached)
            Error(cell + "the descriptor opens " + f.direction +
                  ", but no doorway from the piece's entities reaches that side");
        else if (!f.open && f.reached)
            Error(cell + (f.direction[1] == 'z'
                              ? std::string("the piece leaks through its ") +
                                    (f.direction[0] == '+' ? "ceiling" : "floor")
                              : std::string("the piece is open toward ") + f.direction +
                                    " (a doorway or a gap) where the descriptor says the side "
                                    "is closed"));
    }
}

namespace {
// The brushes that stop the player, as the walk takes them.
std::vector<BrushSolid> BlockingSolids(const MapGeometry& map) {
    std::vector<BrushSolid> solids;
    BrushModel model;
    if (!model.Build(map, "")) return solids;
    // The contents decide whether a brush stops the player, and the owning entity, found by its
    // index in the map, must block as well. The solids can be moved out because the model is local
    // and ends with this call.
    for (ModelBrush& brush : model.brushes)
        if ((brush.contents & (q2::CONTENTS_SOLID | q2::CONTENTS_WINDOW | q2::CONTENTS_PLAYERCLIP)) &&
            WalkChecker::EntityBlocks(map.entities[brush.entity]))
            solids.push_back(std::move(brush.solid));
    return solids;
}

// What a doorway's face leaves the player: across the face (axis `across`,
// from low to high), the widest run of 1-unit columns that stands free of
// the blocking brushes for a player's height at one height, just inside
// the face (to a wall's depth, toward inward); and the tallest free run of
// any column.
struct Opening {
    // The bounds from and to are map coordinates along the face, not offsets in the cell. A width
    // of 0 means that no column is free for a player's full height, and tallest then tells how
    // high the best column is, which lets CheckWalk tell a low doorway from a closed one.
    double width = 0, from = 0, to = 0;
    double tallest = 0;
};

// Works in two passes: the first samples the face in 1-unit squares and records where it is held,
// the second slides a window of the player's height upward and looks for the widest free run. The
// first pass may test each brush for each sample, so this is called for faces that need explaining
// and not for all of them.
Opening MeasureOpening(const std::vector<BrushSolid>& solids, int axis, double face, double inward, double low,
                       double high, double z_low, double z_high) {
    const int across = axis == 0 ? 1 : 0;
    const int columns = static_cast<int>(high - low), heights = static_cast<int>(z_high - z_low);
    const int tall = static_cast<int>(WalkHull::BOX_BELOW + WalkHull::BOX_ABOVE);
    Opening o;
    if (columns <= 0 || heights < 1) return o;
    // blocked[c][k]: a brush holds column c at height k; prefix sums per column.
    std::vector<std::vector<int>> sums(static_cast<std::size_t>(columns), std::vector<int>(heights + 1, 0));
    for (int c = 0; c < columns; ++c) {
        int run = 0;
        for (int k = 0; k < heights; ++k) {
            bool held = false;
            // A square counts as held when a brush contains it at one of these three depths from
            // the face. The depths start at 1 to stay off the face itself.
            for (double depth : {1.0, 8.0, 15.0}) {
                Vec3 p;
                // The half unit puts the sample in the middle of its square, so that brush faces
                // at whole coordinates fall between samples and not on them.
                p.z = z_low + k + 0.5;
                (axis == 0 ? p.x : p.y) = face + inward * depth;
                (across == 0 ? p.x : p.y) = low + c + 0.5;
                for (const BrushSolid& s : solids)
                    if (s.Contains(p)) {
                        held = true;
                        break;
                    }
                if (held) break;
            }
            sums[c][k + 1] = sums[c][k] + (held ? 1 : 0);
            run = held ? 0 : run + 1;
            // Taken for each column even when the run is shorter than the player; the window pass
            // below would not show such a low gap.
            o.tallest = std::max(o.tallest, static_cast<double>(run));
        }
    }
    for (int k = 0; k + tall <= heights; ++k) {
        int run = 0;
        for (int c = 0; c < columns; ++c) {
            // The run of free columns starts again at 0 when a column is held anywhere within the
            // window.
            run = sums[c][k + tall] == sums[c][k] ? run + 1 : 0;
            if (run > o.width) {
                o.width = run;
                // With low 0, a run of 32 columns that ends at column 79 gives 79 + 1 - 32 = 48
                // and 80. Because the comparison is strict, the first of several equally wide gaps
                // is the one kept, which means the lowest window and then the lowest coordinate.
                o.from = low + c + 1 - run;
                o.to = low + c + 1;
            }
        }
    }
    return o;
}

// Drops trailing zeros, so 32 is written as "32" and 24.5 as "24.5".
std::string Units(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

// Finds a place to stand in each doorway, in the open faces between cells and at the player start,
// then walks from each of them. Any pair that includes a doorway must be reachable both ways,
// since growth may lead a level through it in either direction. A face without room for the player
// is reported by itself and leaves no place behind, so it brings no further messages about pairs.
void FoundryChecker::CheckWalk(const PrefabModule& module, const MapGeometry& map,
                               const std::string& map_file, const FoundrySummary& units) {
    WalkChecker walk;
    if (!walk.Build(map)) return;  // the brush errors are reported by CheckMap
    std::vector<BrushSolid> solids;  // for measuring a doorway the player cannot pass
    const double q[3] = {static_cast<double>(units.quantum_unit_x),
                         static_cast<double>(units.quantum_unit_y),
                         static_cast<double>(units.quantum_unit_z)};
    std::set<CellKey> own;
    for (const Cell& c : module.cells) own.insert(Key(c.pos));

    // The places the walk joins: doorways, open faces between cells, the start.
    // Where a doorway or open face lies: its axis, the face's coordinate,
    // the way into the piece along the axis, and its cell's span.
    struct Face {
        int axis = 0;
        // The factor inward is +1 or -1, the direction along the axis that leads from the face
        // into the piece.
        double at = 0, inward = 0;
        double across_low = 0, across_high = 0, z_low = 0, z_high = 0;
    };
    struct Way {
        std::string name;
        Vec3 standing;
        bool doorway = false;
        Face face;
        std::string cell;  // "cell (0, 0, 0)"
    };
    std::vector<Way> ways;
    // The opening of a face the player cannot use, measured when needed.
    const auto measure = [&](const Face& f) {
        // The solids are built for the first face that has to be measured and kept for the next
        // ones, so a piece whose faces all pass does not pay for them.
        if (solids.empty()) solids = BlockingSolids(map);
        return MeasureOpening(solids, f.axis, f.at, f.inward, f.across_low, f.across_high, f.z_low, f.z_high);
    };
    const auto squeeze = [](const Opening& o, int axis) {
        return std::string("is a squeeze: its widest gap is ") + Units(o.width) + " units wide, at " +
               (axis == 0 ? "y" : "x") + " " + Units(o.from) + " to " + Units(o.to);
    };
    const auto grid = [](double v) {
        // Moves a coordinate to the nearest multiple of the walk's step. With a step of 16, 40
        // becomes 48, because 2.5 rounds away from zero.
        return std::round(v / WalkChecker::SPACING) * WalkChecker::SPACING;
    };
    for (const Cell& c : module.cells) {
        for (std::uint16_t d : OPENING_ORDER) {
            if (!(c.openings & d)) continue;
            const GridPos n = Neighbour(c.pos, d);
            const bool inner = own.count(Key(n)) > 0;
            // Each face between two cells once, from the cell on its low side.
            if (inner && (d == OPEN_NEG_X || d == OPEN_NEG_Y)) continue;
            const bool along_x = d == OPEN_POS_X || d == OPEN_NEG_X;
            const bool positive = d == OPEN_POS_X || d == OPEN_POS_Y;
            const double low[3] = {c.pos.x * q[0], c.pos.y * q[1], c.pos.z * q[2]};
            const int axis = along_x ? 0 : 1, across = along_x ? 1 : 0;
            // For a cell at x = 1 with a size of 256, the face toward +x lies at 256 + 256 = 512
            // and the one toward -x at 256.
            const double face = low[axis] + (positive ? q[axis] : 0);
            const std::string name =
                inner ? "the open face between cells " + PosText(c.pos) + " and " + PosText(n)
                      : "the doorway of cell " + PosText(c.pos) + " toward " + OpeningText(d);
            // The middle of the face, else the nearest place along it where the box stands.
            bool found = false;
            Vec3 standing;
            // At most 32 columns on either side of the middle are tried.
            const double reach = std::min(q[across] / 2, 32 * WalkChecker::SPACING);
            for (double offset = 0; !found && offset < reach; offset += WalkChecker::SPACING)
                for (double sign : {1.0, -1.0}) {
                    const double at = grid(low[across] + q[across] / 2 + sign * offset);
                    const double x = along_x ? face : at, y = along_x ? at : face;
                    // The range of heights ends one unit below the cell above, so a floor at the
                    // start of the next storey is not taken for this cell's own.
                    if (walk.LowestStand(x, y, low[2], low[2] + q[2] - 1, standing)) {
                        found = true;
                        break;
                    }
                }
            const Face where{axis,        face,          positive ? -1.0 : 1.0, low[across], low[across] + q[across],
                             low[2],      low[2] + q[2]};
            // An open face between two cells may be open air (a stairwell,
            // over a ramp): it only has to let the box through.
            bool free = found;
            // The height between two tries: 8 units at least, and more in a tall cell so that
            // there are about 64 tries at most. A cell 256 high uses 8, one of 1024 uses 16.
            const double rise = std::max(8.0, q[2] / 64);
            for (double offset = 0; inner && !free && offset < reach;
                 offset += WalkChecker::SPACING)
                for (double sign : {1.0, -1.0})
                    for (double feet = low[2]; !free && feet + 56 <= low[2] + q[2]; feet += rise) {
                        const double at = grid(low[across] + q[across] / 2 + sign * offset);
                        const double x = along_x ? face : at, y = along_x ? at : face;
                        // The hull test takes the position of the box's origin, which lies
                        // BOX_BELOW above the feet, so the height is raised by that much.
                        free = !walk.Hull().Blocked({x, y, feet + WalkHull::BOX_BELOW});
                    }
            if (!free) {
                // The cause first: a squeeze (the widest gap and where), a
                // doorway too low, or no floor in it.
                const Opening o = measure(where);
                std::string cause;
                // The order of the cases matters. A gap exactly as wide as the box is still a
                // squeeze, because touching a wall blocks. Width 0 with some free height means a
                // doorway that is too low. What remains is a gap that looks large enough, or none
                // at all, and gets the general message.
                if (o.width > 0 && o.width <= 2 * WalkHull::BOX_HALF_WIDTH)
                    cause = squeeze(o, axis) +
                            ", and the player's box (" + PlayerBoxText() + ") needs more than " +
                            Whole(2 * q2::PLAYER_HALF_WIDTH) + " (touching a wall blocks it)";
                else if (o.width == 0 && o.tallest > 0)
                    cause = "is too low: its opening is at most " + Units(o.tallest) +
                            " units high, and the player's box (" + PlayerBoxText() + ") needs " +
                            Whole(q2::PLAYER_BELOW + q2::PLAYER_ABOVE);
                else
                    cause = "is blocked by the piece's walls: the player's box (" + PlayerBoxText() + ") " +
                            (inner ? std::string("cannot pass it") : std::string("finds no floor to stand on in it"));
                Error(map_file + ": cell " + PosText(c.pos) + ": " + name + " " + cause);
                continue;
            }
            // An open face that merely lets the box through has no place to stand and is not
            // added. It is no fault, and the walk is not asked to begin or end there.
            if (found) ways.push_back({name, standing, !inner, where, "cell " + PosText(c.pos)});
        }
    }
    for (const MapEntity& e : map.entities) {
        Vec3 origin, standing;
        // The first start with a readable origin is the one judged; each path below leaves the
        // loop after it.
        if (e.ClassName() != "info_player_start" || !e.Origin(origin)) continue;
        // A box in a wall is CheckMap's warning; a start over nothing is a fault.
        if (walk.Hull().Blocked(origin + Vec3{0, 0, WalkChecker::SPAWN_RAISE})) break;
        if (walk.Spawn(origin, standing))
            ways.push_back({"the info_player_start at " + PointText(origin), standing, false, Face{}, ""});
        else
            Error(map_file + ":" + std::to_string(e.line) + ": the info_player_start at " +
                  PointText(origin) + " has no floor under it: the player falls out of the piece");
        break;
    }

    std::vector<std::vector<char>> reached;
    // The entry at an index holds what can be reached from the way at the same index. One walk for
    // each place is enough to answer both directions of any pair.
    for (Way& w : ways) reached.push_back(walk.Walk({walk.AddPlace(w.standing)}));
    // A doorway whose gap is narrower than the box and one step of the walk's
    // grid: the cause of every way through it that fails, told once.
    std::vector<int> squeezed(ways.size(), -1);  // -1 not measured, 0 no, 1 told
    const auto is_squeeze = [&](std::size_t i) {
        if (!ways[i].doorway) return false;
        // Measured when a pair first fails, then remembered, so the error for a doorway appears
        // once however many pairs it spoils.
        if (squeezed[i] < 0) {
            const Opening o = measure(ways[i].face);
            // The limit is one step wider than the box because the walk stands the box on
            // multiples of its step. A gap from 36 to 76 is 40 wide, but a box 32 wide then needs
            // its middle between 52 and 60, where there is no multiple of 16.
            squeezed[i] = o.width > 0 && o.width < 2 * WalkHull::BOX_HALF_WIDTH + WalkChecker::SPACING ? 2 : 0;
            if (squeezed[i] == 2)
                Error(map_file + ": " + ways[i].cell + ": " + ways[i].name + " " + squeeze(o, ways[i].face.axis) +
                      ": the player's box (" + PlayerBoxText() + ") barely fits, and the walk, which stands it "
                      "every 16 units, finds no way through it; make the gap " +
                      Units(2 * WalkHull::BOX_HALF_WIDTH + WalkChecker::SPACING) + " units wide or more");
        }
        return squeezed[i] == 2;
    };
    // Starting b after a takes each pair once; both directions are looked at within the round.
    for (std::size_t a = 0; a < ways.size(); ++a) {
        for (std::size_t b = a + 1; b < ways.size(); ++b) {
            // Between two places that are not doorways the player may be unable to walk without
            // harm to a level's route, so such pairs are not judged.
            if (!ways[a].doorway && !ways[b].doorway) continue;
            const bool there = walk.Reaches(reached[a], ways[b].standing);
            const bool back = walk.Reaches(reached[b], ways[a].standing);
            if (there && back) continue;
            // Both are evaluated before the test so that two narrow doorways in one pair are both
            // reported. If either is one, it is the cause and the pair gets no message of its own.
            const bool squeeze_a = is_squeeze(a), squeeze_b = is_squeeze(b);
            if (squeeze_a || squeeze_b) continue;
            if (!there && !back) {
                Error(map_file + ": the player cannot walk between " + ways[a].name + " and " +
                      ways[b].name + " (in neither direction)");
                continue;
            }
            // One direction works at this point, so the message is turned to start from the place
            // whose walk succeeds.
            const Way& from = there ? ways[a] : ways[b];
            const Way& to = there ? ways[b] : ways[a];
            Error(map_file + ": from " + from.name + " the player reaches " + to.name +
                  " but cannot come back (a one-way drop: a player could be stranded)");
        }
    }
}

// Judges the modules together, with turned copies included: whether each direction can be
// answered, whether openings can be closed off, and whether the storeys work for the chosen grid
// and fill. The list must be complete when this is called, since one more module can remove a gap.
void FoundryChecker::CheckClosure(const std::vector<PrefabModule>& modules,
                                  const std::string& where) {
    // Outer openings: openings toward a cell that is not the module's own.
    std::uint16_t outer = 0;
    // One-cell modules can fill a single enclosed cell, so their opening sets are collected.
    // Masking with OPEN_ALL drops other bits, so that the sets compare equal to the combinations
    // built below.
    std::set<std::uint16_t> plugs;  // opening sets of the one-cell modules
    for (const PrefabModule& m : modules) {
        std::set<CellKey> own;
        for (const Cell& c : m.cells) own.insert(Key(c.pos));
        for (const Cell& c : m.cells)
            for (std::uint16_t d : OPENING_ORDER)
                if ((c.openings & d) && !own.count(Key(Neighbour(c.pos, d)))) outer |= d;
        if (m.cells.size() == 1) plugs.insert(m.cells[0].openings & OPEN_ALL);
    }
    // With no outer opening there is nothing to answer or close, so the one error ends the check
    // and the tests below do not repeat it in other words.
    if (outer == 0) {
        Error(where + ": no module has an opening; growth cannot go beyond the start module");
        return;
    }
    // Works on the union over all modules: an opening toward +x is answered when any module at all
    // has an outer opening toward -x.
    for (std::uint16_t d : {OPEN_POS_X, OPEN_NEG_X, OPEN_POS_Y, OPEN_NEG_Y})
        if ((outer & d) && !(outer & OppositeOpening(d)))
            Error(where + ": openings toward " + OpeningText(d) +
                  " are never answered: no module has an outer opening toward " +
                  OpeningText(OppositeOpening(d)));
    for (const std::string& gap : FoundryDiagnosis::ClosabilityGaps(modules))
        Error(where + ": " + gap);
    // A warning and not an error, because the result depends on the grid and fill asked for and
    // not on the modules alone.
    if (const Status storeys = FoundryDiagnosis::CheckStoreys(modules, grid, fill); !storeys)
        Warning(where + ": " + storeys.Message());

    // Combinations listed as binary counting over +x, -x, +y, -y.
    const std::uint16_t bits[4] = {OPEN_POS_X, OPEN_NEG_X, OPEN_POS_Y, OPEN_NEG_Y};
    std::string missing;
    int count = 0;
    // Each bit of n stands for one direction: n = 5 has bits 0 and 2 set, which gives +x and +y.
    // Counting starts at 1 because a cell with no doorway toward it needs no plug.
    for (int n = 1; n <= 15; ++n) {
        std::uint16_t set = 0;
        for (int b = 0; b < 4; ++b)
            if (n & (1 << b)) set |= bits[b];
        if (plugs.count(set)) continue;
        missing += (count ? ", " : "") + ModuleText::OpeningsText(set);
        ++count;
    }
    if (count > 0)
        Warning(where + ": " + std::to_string(count) +
                " of 15 combinations of openings have no one-cell module, so a cell enclosed "
                "on every side with doorways toward it only there cannot be filled and growth "
                "may have to start again: " +
                missing);
}

// Fills units and tells whether its cell sizes can be used. The directory must end in a separator.
// On failure units may already hold sizes of 0 or less, so the caller must not measure with them.
bool FoundryChecker::ReadSummary(const std::string& directory, FoundrySummary& units) {
    const std::string path = directory + "summary.INI";
    if (!platform::FileExists(path)) {
        // A file whose name differs in case stops the check with an error, unlike one that is
        // missing altogether: the settings the author wrote exist and would be passed over in
        // favour of the defaults.
        const std::string variant = CaseVariant(directory, "summary.INI");
        if (!variant.empty()) {
            Error(path + ": missing (there is " + variant + "; the name must be summary.INI)");
            return false;
        }
        // Server and client write the default summary and go on with it.
        const FoundrySummary defaults;
        Warning(path + ": missing; the server will write the default one (quantum_unit_x, " +
                "quantum_unit_y and quantum_unit_z " + std::to_string(defaults.quantum_unit_x) +
                ", " + std::to_string(defaults.quantum_unit_y) + " and " +
                std::to_string(defaults.quantum_unit_z) + ", game_type " +
                std::to_string(defaults.game_type) + ", gen_class_name Generic)");
        units = defaults;
        return true;
    }
    // Missing keys come back as 0 or the empty text. For the cell sizes the loop below turns that
    // into an error; a missing game_type or description is accepted as it is.
    units.description = platform::GetPrivateProfileString("general", "description", "", path);
    units.game_type = platform::GetPrivateProfileInt("general", "game_type", 0, path);
    units.quantum_unit_x = platform::GetPrivateProfileInt("general", "quantum_unit_x", 0, path);
    units.quantum_unit_y = platform::GetPrivateProfileInt("general", "quantum_unit_y", 0, path);
    units.quantum_unit_z = platform::GetPrivateProfileInt("general", "quantum_unit_z", 0, path);
    bool ok = true;
    const std::pair<const char*, std::int32_t> keys[] = {{"quantum_unit_x", units.quantum_unit_x},
                                                         {"quantum_unit_y", units.quantum_unit_y},
                                                         {"quantum_unit_z", units.quantum_unit_z}};
    // Goes through all three keys before returning, so several bad sizes are reported in one run.
    for (const auto& [key, value] : keys) {
        if (value > 0) continue;
        Error(path + ": " + key + " is " + std::to_string(value) +
              (value == 0 ? " (missing, or not a number)" : "") +
              "; the size of a cell must be positive");
        ok = false;
    }
    return ok;
}

// Drops the findings of an earlier run and returns whether the new one found no error; warnings do
// not make it fail. Trial does not clear them, so calling it after Check adds to the same list.
bool FoundryChecker::Check(const std::string& directory_in) {
    problems.clear();
    modules_checked = 0;
    turned_checked = 0;
    std::string directory = directory_in.empty() ? "./" : directory_in;
    // Later steps join file names to the directory without adding anything, so it must end in a
    // separator. The form for messages loses its separators again, except that a root of a single
    // character is kept.
    if (!platform::IsSeparator(directory.back())) directory += platform::Separator();
    // The foundry as named in messages about it as a whole.
    std::string where = directory;
    while (where.size() > 1 && platform::IsSeparator(where.back())) where.pop_back();
    if (!platform::IsDirectory(directory)) {
        Error(directory_in + ": not a directory");
        return false;
    }

    FoundrySummary units;
    // Without usable cell sizes the maps are checked but not measured.
    FoundrySummary cell_units;
    // A size of 0 on one axis marks the sizes as unusable. CheckMap then skips its tests against
    // cells, and check_piece stops before the seal, the walk and the measuring of doorways.
    if (!ReadSummary(directory, units))
        cell_units.quantum_unit_x = 0;
    else
        cell_units = units;

    const std::vector<std::string> paths = platform::FindFiles(directory, ".mmd");
    if (paths.empty()) Error(where + ": no prefab descriptor (*.mmd)");

    std::vector<PrefabModule> modules;
    std::map<std::int32_t, std::string> ids;
    // Several descriptors may name the same map. It is then loaded once and checked against each
    // of them, and broken_maps does the same for failures, so a map that cannot be loaded is
    // reported once.
    std::map<std::string, MapGeometry> maps;  // parsed once per map name
    std::set<std::string> broken_maps;
    std::vector<std::pair<std::string, std::vector<Doorway>>> doorways;
    bool first_unreadable = true;
    // The map checks of one piece, as drawn or turned: only a piece without
    // other errors is worth sealing.
    const auto check_piece = [&](const PrefabModule& module, const MapGeometry& map,
                                 const std::string& map_label, std::size_t errors_before) {
        CheckMap(module, map, map_label, cell_units);
        // The count was taken before the descriptor was checked, so errors there hold back the
        // seal and the walk just as errors in the map do. Either kind would make their results
        // misleading.
        if (ErrorCount() != errors_before || cell_units.quantum_unit_x <= 0 ||
            cell_units.quantum_unit_y <= 0 || cell_units.quantum_unit_z <= 0)
            return;
        CheckSeal(module, map, map_label, cell_units);
        CheckWalk(module, map, map_label, cell_units);
        // Asked again because the seal or the walk may have added errors. The doorways of a faulty
        // piece would otherwise be compared with the others and might even set the common size.
        if (ErrorCount() == errors_before)
            doorways.emplace_back(map_label, MeasureDoorways(module, map, cell_units));
    };
    for (const std::string& path : paths) {
        const MapGeometry* map_of_module = nullptr;
        DescriptorReader reader;
        PrefabModule module;
        // The loop goes on after an unreadable descriptor, so the remaining files are still
        // reported on. The remark that loading stops belongs to the first one alone, since loading
        // never gets as far as the others.
        if (const Status read = reader.Read(path, module); !read) {
            Error(read.Text() +
                  (first_unreadable ? "; server and client stop loading the foundry here" : ""));
            first_unreadable = false;
            continue;
        }
        ++modules_checked;
        const std::size_t errors_before = ErrorCount();
        CheckModule(module, path);
        // Identifier 0 has its own error already and would only produce false duplicates. The
        // first path stays in the table, so each later user of the identifier is compared with
        // that one.
        if (module.id != 0) {
            const auto [it, fresh] = ids.emplace(module.id, path);
            if (!fresh)
                Error(path + ": identifier " + std::to_string(module.id) + " is also used by " +
                      FileName(it->second) + "; the client takes the first of them");
        }

        const std::string map_path = directory + module.map_name;
        // Existence alone is not enough: an empty map name gives the foundry's own directory,
        // which exists but is no map.
        if (!platform::FileExists(map_path) || platform::IsDirectory(map_path)) {
            const std::string variant = CaseVariant(directory, module.map_name);
            Error(path + ": map file " + module.map_name + " is missing" +
                  (variant.empty() ? std::string()
                                   : " (there is " + variant + "; names are case-sensitive)"));
        } else if (!broken_maps.count(module.map_name)) {
            // Three outcomes are possible: the map is known, it loads now, or it fails and found
            // stays at the end, in which case the piece has no map to check.
            auto found = maps.find(module.map_name);
            if (found == maps.end()) {
                MapGeometry map;
                if (const Status loaded = map.Load(map_path); !loaded) {
                    Error(loaded.Text());
                    broken_maps.insert(module.map_name);
                } else {
                    found = maps.emplace(module.map_name, std::move(map)).first;
                }
            }
            if (found != maps.end()) {
                check_piece(module, found->second, map_path, errors_before);
                map_of_module = &found->second;
            }
        }
        // Every orientation the piece declares is checked as a piece of its own.
        if (module.DeclaresOrientations()) {
            // A foundry holding this piece alone, so that what is added to it are its own turned
            // copies. The piece as drawn stays at index 0, which is why the loops below start at
            // 1.
            Foundry turning;
            turning.modules.push_back(module);
            const GridPos q{units.quantum_unit_x, units.quantum_unit_y, units.quantum_unit_z};
            const std::vector<std::string> sources{path};
            if (const Status copies = turning.AddTurnedCopies(q, &sources); !copies) {
                Error(copies.Text());
            } else {
                // Cells and doorways, in an order that does not depend on the list's.
                const auto shape = [](const PrefabModule& m) {
                    std::vector<std::tuple<int, int, int, int>> cells;
                    for (const Cell& c : m.cells)
                        cells.emplace_back(c.pos.x, c.pos.y, c.pos.z, c.openings & OPEN_ALL);
                    std::sort(cells.begin(), cells.end());
                    return std::pair{m.extent, cells};
                };
                bool new_shape = false;
                for (std::size_t i = 1; i < turning.modules.size(); ++i)
                    new_shape = new_shape || shape(turning.modules[i]) != shape(module);
                if (!new_shape)
                    Warning(path + ": every turn and mirror it declares gives the cells and "
                                   "doorways it has as drawn, so growth only places it more "
                                   "often; declare none unless its turned maps differ on purpose");
                for (std::size_t i = 1; i < turning.modules.size(); ++i) {
                    const PrefabModule& turned = turning.modules[i];
                    ++turned_checked;
                    if (map_of_module) {
                        // A fresh count for each copy, so that an error in the piece as drawn or
                        // in an earlier copy does not keep this one from being sealed and walked.
                        const std::size_t before = ErrorCount();
                        // Turning changes the map in place, so it works on a copy. The loaded map
                        // stays as drawn for the next orientation and for other descriptors that
                        // name it.
                        MapGeometry map = *map_of_module;
                        const std::string label = map_path + " (" + turned.orientation.Text() + ")";
                        const PieceTurn turn(turned.orientation, module.extent, q);
                        if (const Status turned_map = turn.TurnMap(map, map_path); !turned_map)
                            Error(turned_map.Text() + " (in its copy " + turned.orientation.Text() +
                                  ")");
                        else
                            check_piece(turned, map, label, before);
                    }
                    // Copies join the list even when their map could not be checked, because the
                    // closure check needs just their cells and openings, and a turned opening may
                    // be the one that answers another.
                    modules.push_back(turned);
                }
            }
        }
        // Moved away last, since the turned copies above are still compared with the piece and
        // made from its extent.
        modules.push_back(std::move(module));
    }
    // These two compare pieces with each other and so must wait until the loop has seen them all.
    // The doorways come from pieces without errors, the modules from each descriptor that could be
    // read.
    CheckDoorwayProfile(doorways);
    if (!modules.empty()) CheckClosure(modules, where);
    return ErrorCount() == 0;
}

// Gives one entry for each opening that leads out of the module, with the bounds of the free area
// in the face, counted from the cell's low corner. An opening where no sample is free still gets
// an entry, with found left false. Two separate gaps in one face come out as one area around both.
std::vector<Doorway> FoundryChecker::MeasureDoorways(const PrefabModule& module,
                                                     const MapGeometry& map,
                                                     const FoundrySummary& units) {
    std::vector<Doorway> doorways;
    const MapEntity* world = map.World();
    if (!world) return doorways;
    std::vector<BrushSolid> solids;
    for (const MapBrush& b : world->brushes) {
        BrushSolid solid;
        if (solid.Build(b)) solids.push_back(std::move(solid));
    }
    const double q[3] = {static_cast<double>(units.quantum_unit_x),
                         static_cast<double>(units.quantum_unit_y),
                         static_cast<double>(units.quantum_unit_z)};
    // Samples every STEP units over the face; a sample is open when nothing
    // solid lies within DEPTH inward of the face, so walls set back from the
    // face count as well.
    constexpr double STEP = 4, DEPTH = 32;
    std::set<CellKey> own;
    for (const Cell& c : module.cells) own.insert(Key(c.pos));
    for (const Cell& c : module.cells) {
        for (std::uint16_t side : OPENING_ORDER) {
            if (!(c.openings & side) || own.count(Key(Neighbour(c.pos, side)))) continue;
            const bool along_x = side == OPEN_POS_X || side == OPEN_NEG_X;
            const bool positive = side == OPEN_POS_X || side == OPEN_POS_Y;
            const int a = along_x ? 0 : 1, b = along_x ? 1 : 0;
            const double cell[3] = {c.pos.x * q[0], c.pos.y * q[1], c.pos.z * q[2]};
            const double face = cell[a] + (positive ? q[a] : 0);
            const double inward = positive ? -1 : 1;
            // The solids near the face.
            std::vector<const BrushSolid*> near;
            // The slab is the part of the piece just inside the face. For a face toward +x at 256
            // it runs from 224 to 256. Solids whose bounds miss the slab or the cell are left out
            // here, which saves testing them for each sample.
            const double slab_low = std::min(face, face + inward * DEPTH);
            const double slab_high = std::max(face, face + inward * DEPTH);
            for (const BrushSolid& s : solids) {
                const double lo[3] = {s.low.x, s.low.y, s.low.z};
                const double hi[3] = {s.high.x, s.high.y, s.high.z};
                if (hi[a] <= slab_low || lo[a] >= slab_high || hi[b] <= cell[b] ||
                    lo[b] >= cell[b] + q[b] || hi[2] <= cell[2] || lo[2] >= cell[2] + q[2])
                    continue;
                near.push_back(&s);
            }
            Doorway d;
            d.cell = c.pos;
            d.side = side;
            // Samples sit in the middle of 4-unit squares: 2, 6, 10 and so on. A gap from 48 to 80
            // has its first free sample at 50 and its last at 78, and half a step on either side
            // gives back 48 and 80. Sizes therefore come out in multiples of 4.
            for (double u = STEP / 2; u < q[b]; u += STEP)
                for (double v = STEP / 2; v < q[2]; v += STEP) {
                    bool open = true;
                    for (const BrushSolid* s : near) {
                        const double lo[3] = {s->low.x, s->low.y, s->low.z};
                        const double hi[3] = {s->high.x, s->high.y, s->high.z};
                        const double pb = cell[b] + u, pz = cell[2] + v;
                        // A quick test on the bounds; a solid that does not cover this point of
                        // the face needs none of the exact tests below.
                        if (pb <= lo[b] || pb >= hi[b] || pz <= lo[2] || pz >= hi[2]) continue;
                        // Eight depths, from 2 to 30 units inward, are tried until one lies in the
                        // solid.
                        for (double depth = STEP / 2; open && depth < DEPTH; depth += STEP) {
                            double p[3];
                            p[a] = face + inward * depth;
                            p[b] = pb;
                            p[2] = pz;
                            if (s->Contains({p[0], p[1], p[2]})) open = false;
                        }
                        if (!open) break;
                    }
                    if (!open) continue;
                    // The first free sample sets the bounds, as the initial values cannot be
                    // trusted to lie within the gap; the later ones can only widen them.
                    if (!d.found) {
                        d.found = true;
                        d.across_low = u - STEP / 2, d.across_high = u + STEP / 2;
                        d.up_low = v - STEP / 2, d.up_high = v + STEP / 2;
                    }
                    d.across_low = std::min(d.across_low, u - STEP / 2);
                    d.across_high = std::max(d.across_high, u + STEP / 2);
                    d.up_low = std::min(d.up_low, v - STEP / 2);
                    d.up_high = std::max(d.up_high, v + STEP / 2);
                }
            doorways.push_back(d);
        }
    }
    return doorways;
}

// Doorways toward +x meet those toward -x, and +y meets -y, so each axis is judged by itself. The
// shape that occurs most often is taken as the intended one, and the pieces that differ from it
// are reported.
void FoundryChecker::CheckDoorwayProfile(
    const std::vector<std::pair<std::string, std::vector<Doorway>>>& pieces) {
    for (bool along_x : {true, false}) {
        // A face without any wall across it (open from edge to edge) meets any
        // doorway; only gaps with wall on both sides are doorways to compare.
        struct Seen {
            // Points into the list of pieces, which stays unchanged for the length of the call, so
            // nothing is copied.
            const Doorway* shape;
            const std::string* file;
            std::size_t count;
        };
        std::vector<Seen> shapes;
        const auto compared = [&](const Doorway& d) {
            const bool x = d.side == OPEN_POS_X || d.side == OPEN_NEG_X;
            return d.found && x == along_x && d.across_low > 0;
        };
        for (const auto& [file, doors] : pieces)
            for (const Doorway& d : doors) {
                if (!compared(d)) continue;
                bool known = false;
                // A doorway joins the first group whose shape it matches; the doorway that opened
                // the group goes on standing for it.
                for (Seen& s : shapes)
                    if (s.shape->SameShape(d)) {
                        ++s.count;
                        known = true;
                        break;
                    }
                if (!known) shapes.push_back({&d, &file, 1});
            }
        // With no shape or a single one there is nothing to disagree with.
        if (shapes.size() < 2) continue;
        const Seen* common = &shapes[0];
        // A strict comparison, so in a tie the shape met first wins. With counts of 5 and 1 the
        // single doorway is reported; with 3 and 3 it is the later shape.
        for (const Seen& s : shapes)
            if (s.count > common->count) common = &s;
        const std::string axis = along_x ? "+x and -x" : "+y and -y";
        for (const auto& [file, doors] : pieces)
            for (const Doorway& d : doors) {
                if (!compared(d) || d.SameShape(*common->shape)) continue;
                Error(file + ": cell " + PosText(d.cell) + ": the doorway toward " +
                      SideName(d.side) + " is " + d.Describe() + ", but the doorways toward " +
                      axis + " of " + FileName(*common->file) + " and the others are " +
                      common->shape->Describe() +
                      "; doorways that meet must have one size and place");
                break;  // one error a piece and axis
            }
    }
}

namespace {
// Rounds to whole percent, so a share of 0.256 is written as "26 %".
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", 100.0 * share);
    return text;
}
}  // namespace

// Grows sample layouts from the foundry and tells whether the wanted fill is within reach on the
// chosen grid. It returns false when the trial could not be run, for a grid too small, a foundry
// that does not load or a growth that cannot start. A poor result is still a finished trial: it
// returns true and leaves a warning.
bool FoundryChecker::Trial(const std::string& directory_in, int layouts) {
    std::string directory = directory_in.empty() ? "./" : directory_in;
    if (!platform::IsSeparator(directory.back())) directory += platform::Separator();
    std::string where = directory;
    while (where.size() > 1 && platform::IsSeparator(where.back())) where.pop_back();
    const std::string at = std::to_string(grid.x) + " x " + std::to_string(grid.y) + " x " +
                           std::to_string(grid.z);
    if (grid.x < 3 || grid.y < 3 || grid.z < 1) {
        Error(where + ": the trial grid " + at + " is too small: x and y at least 3, z at least 1");
        return false;
    }
    // The foundry is read once, with the default cell size, for every trial.
    Foundry foundry;
    std::string error;
    if (const Status loaded = foundry.Load(directory, Config().QuantumUnits()); !loaded)
        error = "cannot load the prefab foundry: " + loaded.Text();
    std::vector<double> fills;
    int open = 0;
    // Ends early once an error is set, which also covers a foundry that failed to load. Each
    // growth is given its own number from 1 upward, so a repeated trial asks for the same series.
    for (int i = 0; i < layouts && error.empty(); ++i) {
        LayoutGenerator generator(foundry, diagnostics);
        // The first closed layout ends a growth.
        if (const Status started = generator.Start({grid, 0.0, static_cast<std::uint32_t>(i + 1)});
            !started) {
            error = started.Text();
            break;
        }
        // With a wanted fill of 0.0 any closed layout will do, so the recorded fill is what the
        // growth happened to reach. Growths that closed nothing are counted apart and do not pull
        // the fills down.
        if (generator.GrowLayout())
            fills.push_back(generator.Fill());
        else
            ++open;
    }
    // The search below needs the fills in order, and so do the least, median and most given in the
    // note. For an even number of samples the median is the upper of the two in the middle.
    std::sort(fills.begin(), fills.end());
    // Counts the fills that are equal to or above the wanted one: for 0.2, 0.3 and 0.5 with 0.3
    // wanted, the result is 2.
    const std::size_t reached = static_cast<std::size_t>(
        fills.end() - std::lower_bound(fills.begin(), fills.end(), fill));
    // When no sample reached the fill, the chance is too small to read off
    // the samples: grow as the server does, pass after pass, a few times,
    // and count the runs that grew a layout and the passes they needed.
    std::vector<int> server_passes;  // of each server run that grew a layout
    int server_runs = 0;
    // Needs at least one closed layout: if nothing closes at all, asking for a higher fill as well
    // cannot succeed, and the warning further down says so without the extra runs.
    if (error.empty() && reached == 0 && !fills.empty()) {
        for (int run = 1; run <= SERVER_RUNS; ++run) {
            // The wanted fill passes through float and back, so the comparison uses the rounded
            // value: 0.6 becomes about 0.60000002. A layout that lies between the two would
            // otherwise be judged differently here.
            LayoutGenerator generator(foundry, diagnostics);
            // The fill as the server reads it from its settings.
            if (!generator.Start({grid, static_cast<double>(static_cast<float>(fill)),
                                  static_cast<std::uint32_t>(run)}))
                break;
            // Counted after the start succeeded, so the verdicts below compare the successes with
            // the runs that really took place.
            ++server_runs;
            if (generator.GrowLayout()) server_passes.push_back(generator.Passes());
        }
    }
    if (!error.empty()) {
        Error(where + ": trial: " + error);
        return false;
    }
    const std::string head = where + ": trial of " + Plural(layouts, "layout", "layouts") +
                             " at " + at + ", fill " + FoundryDiagnosis::Share(fill) + ": ";
    if (fills.empty()) {
        Warning(head + "no growth closed a layout in " +
                std::to_string(LayoutGenerator::MAX_PASSES) + " passes: the server cannot grow a layout here");
        return true;
    }
    // The samples: each grown to its first closed layout, as one pass of the
    // server's growth, so their fills say how a pass fills, not the most the
    // foundry can fill (the server keeps trying passes until one reaches the fill).
    std::string text = head + std::to_string(reached) + " of " + std::to_string(fills.size()) +
                       " closed layouts reached the fill; one pass fills " +
                       FoundryDiagnosis::Share(fills.front()) + " least, " +
                       FoundryDiagnosis::Share(fills[fills.size() / 2]) + " median, " +
                       FoundryDiagnosis::Share(fills.back()) + " most";
    if (open > 0) text += " (" + std::to_string(open) + " growths closed no layout)";
    notes.push_back(text);
    const std::string verdict = where + ": at " + at + " and fill " + FoundryDiagnosis::Share(fill) + " ";
    if (reached > 0) {
        // One pass in about layouts / reached reaches the fill.
        const double per_pass = static_cast<double>(reached) / layouts;
        const double passes = 1.0 / per_pass;
        char about[32];
        std::snprintf(about, sizeof about, "%.0f", std::max(1.0, std::round(passes)));
        // The chance that at least one pass succeeds, with the passes taken as independent: a
        // share of 0.5 over 3 passes gives 1 - 0.125 = 0.875. From 0.995 on the rounded text would
        // claim 100 %, so words are used instead.
        const double in_time = 1.0 - std::pow(1.0 - per_pass, LayoutGenerator::MAX_PASSES);
        notes.push_back(verdict + "the server grows a layout: one pass in about " + about +
                        " reaches the fill" +
                        (in_time >= 0.995 ? std::string(", so it almost surely succeeds")
                                          : ", so it succeeds in about " + Percent(in_time) + " of runs"));
        return true;
    }
    const std::string runs = std::to_string(server_passes.size()) + " of " + std::to_string(server_runs) +
                             " runs as the server grows them";
    // From here no sample reached the fill, and the runs made as the server makes them decide: no
    // success and a mixed result are warnings, success in each run is a note.
    if (server_passes.empty()) {
        Warning(verdict + "the server cannot grow a layout: no closed layout reached the fill in " +
                std::to_string(server_runs) + " runs as the server grows them (each gives up after at most " +
                std::to_string(LayoutGenerator::MAX_PASSES) +
                " passes, sooner once the fill is plainly out of reach); the fullest pass filled " +
                FoundryDiagnosis::Share(fills.back()) + ": lower the fill toward " +
                FoundryDiagnosis::Share(fills.back()) + " or add pieces");
        return true;
    }
    // In order, so the first and last entries are the fewest and the most passes. A single success
    // is given as one number, several as a range such as "5 to 90 passes".
    std::sort(server_passes.begin(), server_passes.end());
    const std::string needed = server_passes.size() == 1
                                   ? Plural(static_cast<std::size_t>(server_passes[0]), "pass", "passes")
                                   : std::to_string(server_passes.front()) + " to " +
                                         std::to_string(server_passes.back()) + " passes";
    // Some runs succeeded and some did not, so the outcome on the server depends on chance; this
    // is worth a warning although a layout is possible.
    if (static_cast<int>(server_passes.size()) < server_runs) {
        Warning(verdict + "the server seldom grows a layout: " + runs + " reached the fill (in " + needed +
                "), the others gave up: lower the fill or add pieces");
        return true;
    }
    notes.push_back(verdict + "the server grows a layout, though closed layouts seldom reach the fill: " +
                    runs + " did, in " + needed);
    return true;
}
