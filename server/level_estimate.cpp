/*
 * Turns the brushes and entities of prefab maps into expected totals for a level and holds these
 * against a table of limits. A map's brushes become solids, a grid of buckets finds the faces that
 * other brushes hide, and the rest is summed into one Piece per map. MeasureFoundry has to run
 * first, since it fills pieces_ and index_of_id_, which the const methods only read. A total then
 * comes either from average pieces, before a layout exists, or from the pieces placed in one, and
 * Exceeded and Fullest judge it by the same table.
 */
#include "server/level_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "checks/brush_solid.h"
#include "foundation/parallel_for.h"
#include "foundation/record_bytes.h"
#include "gameplay/live_entities.h"
#include "mapfile/map_geometry.h"
#include "mapfile/piece_maps.h"

namespace {
std::string Whole(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// A face's extent on the axis plane it faces most.
void FaceExtent(const std::vector<Vec3>& face, const Vec3& normal, double& u, double& v) {
    const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    // The bounds start inverted so that the first point sets both ends. A face without points
    // would keep them, so Measure drops faces of fewer than three points beforehand.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    for (const Vec3& p : face) {
        // The two axes measured are those across the normal: (0, 0, 1) gives x and y, (1, 0, 0)
        // gives y and z, (0, 1, 0) gives x and z.
        const double a = ax >= ay && ax >= az ? p.y : p.x;
        const double b = az >= ax && az >= ay ? p.y : p.z;
        lo[0] = std::min(lo[0], a), hi[0] = std::max(hi[0], a);
        lo[1] = std::min(lo[1], b), hi[1] = std::max(hi[1], b);
    }
    u = hi[0] - lo[0];
    v = hi[1] - lo[1];
}

// The light samples of a face of this extent: one every 16 units and one
// more on each axis, as the light step lays its samples out.
double FaceSamples(double u, double v) {
    const double size = LevelEstimate::LIGHT_SAMPLE_SIZE;
    // With a sample every 16 units, a 128 x 64 face has (8 + 1) * (4 + 1) = 45 samples.
    return (std::ceil(u / size) + 1) * (std::ceil(v / size) + 1);
}

// The patches of a face of this extent: at most PATCH_SIZE on a side.
double FacePatches(double u, double v) {
    // With patches of 64 units, a 130 x 64 face takes 3 * 1 = 3. The floor of 1 keeps an extent of
    // zero from cancelling the other axis.
    return std::max(1.0, std::ceil(u / q2::PATCH_SIZE)) * std::max(1.0, std::ceil(v / q2::PATCH_SIZE));
}

// The mean of the corners; the face must have at least one, as the sum is divided by their number.
Vec3 Centre(const std::vector<Vec3>& face) {
    Vec3 sum;
    for (const Vec3& p : face) sum = sum + p;
    return sum * (1.0 / static_cast<double>(face.size()));
}

// The brushes in buckets of a cubic grid, so that asking which brushes hold
// a point looks at those near it only. The bucket size grows until the
// brushes take at most a few buckets each on average, which bounds both the
// memory and the time of building it.
class BrushBuckets {
public:
    // Keeps a reference to solids and stores indices into it, so the vector must outlive the
    // buckets and stay unchanged.
    explicit BrushBuckets(const std::vector<BrushSolid>& solids) : solids_(solids) {
        const double budget = 8.0 * static_cast<double>(solids.size()) + 64;
        // Span reads size_ through Cell, so the total is counted anew for each size. One brush
        // from 0 to 1024 on each axis has a budget of 72 buckets: size 64 needs 17 * 17 * 17 =
        // 4913, 128 needs 729, 256 needs 125, and 512 needs 27 and is taken. The 1e7 bound ends
        // the search whatever the brushes span.
        for (size_ = 64;; size_ *= 2) {
            double total = 0;
            for (const BrushSolid& s : solids) total += Span(s);
            if (total <= budget || size_ > 1e7) break;
        }
        for (std::uint32_t i = 0; i < solids.size(); ++i) {
            const BrushSolid& s = solids[i];
            const long x0 = Cell(s.low.x), x1 = Cell(s.high.x), y0 = Cell(s.low.y),
                       y1 = Cell(s.high.y), z0 = Cell(s.low.z), z1 = Cell(s.high.z);
            for (long x = x0; x <= x1; ++x)
                for (long y = y0; y <= y1; ++y)
                    for (long z = z0; z <= z1; ++z) buckets_[Key(x, y, z)].push_back(i);
        }
    }

    // Whether a brush other than skip holds the point.
    bool Holds(const Vec3& p, std::size_t skip) const {
        // One bucket is enough, because the constructor enters a brush in all the buckets its
        // low-to-high box touches.
        const auto found = buckets_.find(Key(Cell(p.x), Cell(p.y), Cell(p.z)));
        if (found == buckets_.end()) return false;
        for (std::uint32_t i : found->second)
            if (i != skip && solids_[i].Contains(p)) return true;
        return false;
    }

private:
    // Rounds down rather than towards zero: at size 64, -10 falls in cell -1, while a bare cast
    // would put it in cell 0 with the points on the other side of the origin.
    long Cell(double v) const { return static_cast<long>(std::floor(v / size_)); }
    double Span(const BrushSolid& s) const {
        return (Cell(s.high.x) - Cell(s.low.x) + 1.0) * (Cell(s.high.y) - Cell(s.low.y) + 1.0) *
               (Cell(s.high.z) - Cell(s.low.z) + 1.0);
    }
    static std::uint64_t Key(long x, long y, long z) {
        // Keeps 21 bits of each cell number, 63 in all, so -1 becomes 0x1FFFFF. Cells 2^21 apart
        // share a key, which only adds candidates to a bucket, as Holds still asks Contains.
        const auto part = [](long v) { return static_cast<std::uint64_t>(v) & 0x1FFFFF; };
        return part(x) << 42 | part(y) << 21 | part(z);
    }

    const std::vector<BrushSolid>& solids_;
    // Fixed once the constructor has filled the buckets: the keys depend on it.
    double size_ = 64;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> buckets_;
};
}  // namespace

// Only faces the player can see are lit: a face whose centre looks into
// another brush of the piece, or out of the piece's bounds (at a neighbour
// or the void), is left out, as the compiler leaves it out.
Status LevelEstimate::Measure(const std::string& map_path, Piece& piece) {
    MapGeometry map;
    // A map that fails to load leaves piece as the caller had it.
    if (const Status loaded = map.Load(map_path); !loaded) return loaded;
    Measure(map, piece);
    return Status::Ok();
}

void LevelEstimate::Measure(const MapGeometry& map, Piece& piece) {
    piece = Piece();
    piece.live_entities = LiveEntities::Count(map);
    for (const MapEntity& e : map.entities) {
        const std::string cls = e.ClassName();
        // The world is left out here because ForLayout and ForCells add it once for the whole
        // level.
        piece.map_entities += cls != "worldspawn" && cls != "info_velloran_spot" && cls != "info_player_start";
    }
    std::vector<BrushSolid> solids;
    for (const MapEntity& entity : map.entities)
        for (const MapBrush& brush : entity.brushes) {
            // Counted before Build, so a brush that yields no solid still counts towards the brush
            // limit.
            ++piece.brushes;
            BrushSolid solid;
            if (solid.Build(brush)) solids.push_back(std::move(solid));
        }
    // Without solids the brush and entity counts stand and the light figures stay zero; the bounds
    // below need a first solid.
    if (solids.empty()) return;
    Vec3 low = solids[0].low, high = solids[0].high;
    for (const BrushSolid& s : solids) {
        low = {std::min(low.x, s.low.x), std::min(low.y, s.low.y), std::min(low.z, s.low.z)};
        high = {std::max(high.x, s.high.x), std::max(high.y, s.high.y), std::max(high.z, s.high.z)};
    }
    const BrushBuckets buckets(solids);
    double samples = 0;
    for (std::size_t i = 0; i < solids.size(); ++i)
        for (std::size_t f = 0; f < solids[i].faces.size(); ++f) {
            const std::vector<Vec3>& face = solids[i].faces[f];
            if (face.size() < 3) continue;
            // The probe stands one normal's length off the face's centre, so this single point
            // decides for the whole face: one that is partly covered counts in full or not at all.
            const Vec3 probe = Centre(face) + solids[i].planes[f].normal * 1.0;
            // Drops faces on the outside of the piece: if the highest brush ends at z = 64, its
            // top face is probed at 65, which is above high.z.
            if (probe.x < low.x || probe.y < low.y || probe.z < low.z || probe.x > high.x ||
                probe.y > high.y || probe.z > high.z)
                continue;
            if (buckets.Holds(probe, i)) continue;
            double u = 0, v = 0;
            FaceExtent(face, solids[i].planes[f].normal, u, v);
            // These sums are unscaled; LIGHT_SCALE and PATCH_SCALE are applied later, when pieces
            // are added up to a level.
            samples += FaceSamples(u, v);
            piece.patches += FacePatches(u, v);
        }
    piece.light_bytes = samples * LIGHT_SAMPLE_BYTES;
}

void LevelEstimate::MeasureFoundry(const Foundry& foundry, const std::string& source_directory) {
    PieceMaps maps(source_directory);
    MeasureFoundry(foundry, maps);
}

std::string LevelEstimate::Record(const Piece& piece) {
    RecordBytes out;
    // FromRecord reads the fields in this same order, so the two must change together. The cells
    // are left out because they belong to the module, not to the map's bytes.
    out.PutInt(piece.brushes);
    out.PutDouble(piece.light_bytes);
    out.PutDouble(piece.patches);
    out.PutInt(piece.live_entities);
    out.PutInt(piece.map_entities);
    return out.Text();
}

bool LevelEstimate::FromRecord(const std::string& bytes, Piece& piece) {
    RecordBytes in(bytes);
    piece = Piece();
    // Reading stops at the first field that fails, and leftover bytes fail too, so a record of
    // another shape is refused. The piece may then be half filled, which does no harm, as Measure
    // resets it.
    return in.GetInt(piece.brushes) && in.GetDouble(piece.light_bytes) && in.GetDouble(piece.patches) &&
           in.GetInt(piece.live_entities) && in.GetInt(piece.map_entities) && in.AtEnd();
}

void LevelEstimate::MeasureFoundry(const Foundry& foundry, PieceMaps& maps, PieceRecords* records) {
    pieces_.clear();
    index_of_id_.clear();
    // Modules that share a prefab map are measured once, the maps on the
    // machine's cores, each into its own slot.
    std::vector<std::string> names;
    // The slot is the length of names before the push, and emplace succeeds only for the first
    // module of a map: maps a, b, a give names {a, b} and slots 0 and 1.
    std::unordered_map<std::string, std::size_t> slot_of_map;
    for (const PrefabModule& m : foundry.modules)
        if (!m.cells.empty() && slot_of_map.emplace(m.map_name, names.size()).second)
            names.push_back(m.map_name);
    std::vector<Piece> measured(names.size());
    // Chars, not bools: vector<bool> packs its elements into shared bits, and workers setting
    // neighbouring ones at once would race.
    std::vector<char> readable(names.size(), 0);
    // A piece's figures follow from its map's bytes alone: those records
    // keep are taken here, and only the others are measured, on the cores.
    std::vector<ContentHash::Digest> keys(names.size());
    std::vector<std::size_t> unmeasured;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (records) {
            // A map without a digest is not queued either; its slot stays unreadable and its
            // modules get no piece.
            const std::optional<ContentHash::Digest> map_bytes = maps.Digest(names[i]);
            if (!map_bytes) continue;
            keys[i] = ContentHash().Add("estimate").Add(map_bytes->a).Add(map_bytes->b).Result();
            if (const std::optional<std::string> kept = records->Find(keys[i]);
                kept && FromRecord(*kept, measured[i])) {
                readable[i] = 1;
                continue;
            }
        }
        unmeasured.push_back(i);
    }
    // Here u counts within unmeasured and i is the map's slot. Workers write only to their own
    // slots, but they call maps.Get and records->Put at the same time.
    ParallelFor(unmeasured.size(), [&](std::size_t u) {
        const std::size_t i = unmeasured[u];
        const std::shared_ptr<const MapGeometry> map = maps.Get(names[i]).map;
        if (!map) return;
        Measure(*map, measured[i]);
        readable[i] = 1;
        if (records) records->Put(keys[i], Record(measured[i]));
    });
    // Runs after the workers are done and in the foundry's order, so pieces_ does not depend on
    // which map was measured first.
    for (const PrefabModule& m : foundry.modules) {
        if (m.cells.empty()) continue;
        const std::size_t slot = slot_of_map.at(m.map_name);
        if (!readable[slot]) continue;
        Piece piece = measured[slot];
        // Modules without cells were skipped above, so this is at least 1 and ForCells can divide
        // by it.
        piece.cells = static_cast<std::int64_t>(m.cells.size());
        index_of_id_.emplace(m.id, pieces_.size());
        pieces_.push_back(piece);
    }
}

LevelEstimate::Figures LevelEstimate::ForLayout(const Template& layout, double population_live,
                                                double gameplay_entities) const {
    Figures f;
    const GridBounds& b = layout.bounds;
    if (CellCount(b.size) != 0)
        for (std::int32_t x = b.low.x; x <= b.high.x; ++x)
            for (std::int32_t y = b.low.y; y <= b.high.y; ++y)
                for (std::int32_t z = b.low.z; z <= b.high.z; ++z) {
                    // Each cell with a module id adds that piece's full figures, so the sum relies
                    // on a piece of several cells showing its id in just one of them.
                    const std::int32_t id = layout.CellAt({x, y, z}).module_id;
                    if (id == 0) continue;
                    const auto at = index_of_id_.find(id);
                    // A module whose map could not be read has no piece and adds nothing.
                    if (at == index_of_id_.end()) continue;
                    const Piece& p = pieces_[at->second];
                    f.brushes += static_cast<double>(p.brushes);
                    f.light_bytes += p.light_bytes;
                    f.patches += p.patches;
                    f.live_entities += static_cast<double>(p.live_entities);
                    f.map_entities += static_cast<double>(p.map_entities);
                }
    f.light_bytes *= LIGHT_SCALE;
    f.patches *= PATCH_SCALE;
    f.live_entities += population_live + static_cast<double>(LiveEntities::GAME_OWN);
    f.map_entities += 1 + gameplay_entities;  // the world
    return f;
}

LevelEstimate::Figures LevelEstimate::ForCells(double cells, double population_live,
                                               double gameplay_entities) const {
    Figures f;
    for (const Piece& p : pieces_) {
        // How many copies of this piece the level holds when the pieces split the cells evenly:
        // 100 cells among 4 pieces give each 25, which is 12.5 copies of a piece of 2 cells.
        // Without pieces the loop does not run, so nothing is divided by zero.
        const double share = cells / static_cast<double>(p.cells) / static_cast<double>(pieces_.size());
        f.brushes += static_cast<double>(p.brushes) * share;
        f.light_bytes += p.light_bytes * share * LIGHT_SCALE;
        f.patches += p.patches * share * PATCH_SCALE;
        f.live_entities += static_cast<double>(p.live_entities) * share;
        f.map_entities += static_cast<double>(p.map_entities) * share;
    }
    f.live_entities += population_live + static_cast<double>(LiveEntities::GAME_OWN);
    f.map_entities += 1 + gameplay_entities;
    return f;
}

double LevelEstimate::ModulesForCells(double cells) const {
    // Adds up the same shares as ForCells: 100 cells with one piece of 1 cell and one of 2 give 50
    // + 25 = 75 modules.
    double modules = 0;
    for (const Piece& p : pieces_)
        modules += cells / static_cast<double>(p.cells) / static_cast<double>(pieces_.size());
    return modules;
}

namespace {
// One row ties a name for messages to the figure it judges, so a new limit needs only a new row in
// LIMITS.
struct Limit {
    const char* what;
    double LevelEstimate::Figures::*figure;
    double limit;
    double headroom;
};
constexpr Limit LIMITS[] = {
    {"brushes", &LevelEstimate::Figures::brushes, static_cast<double>(q2::MAX_MAP_BRUSHES), LevelEstimate::HEADROOM},
    {"bytes of light data", &LevelEstimate::Figures::light_bytes, static_cast<double>(q2::MAX_MAP_LIGHTING), LevelEstimate::HEADROOM},
    {"light patches", &LevelEstimate::Figures::patches, static_cast<double>(q2::MAX_PATCHES), LevelEstimate::HEADROOM},
    {"live entities", &LevelEstimate::Figures::live_entities,
     static_cast<double>(q2::MAX_EDICTS - LiveEntities::PLAY_ROOM), 1.0},
    {"entities", &LevelEstimate::Figures::map_entities, static_cast<double>(q2::MAX_MAP_ENTITIES),
     LevelEstimate::HEADROOM},
};
}  // namespace

std::vector<LevelEstimate::Excess> LevelEstimate::Exceeded(const Figures& figures) {
    std::vector<Excess> out;
    // The test uses the limit reduced by its headroom, but the full limit is reported: with a
    // limit of 1000 and a headroom of 0.97, a figure of 980 is listed as 980 of 1000.
    for (const Limit& l : LIMITS)
        if (figures.*l.figure > l.limit * l.headroom) out.push_back({l.what, figures.*l.figure, l.limit});
    return out;
}

double LevelEstimate::Fullest(const Figures& figures) {
    double share = 0;
    // Measured against the reduced limit, as in Exceeded, so a result above 1 means some limit is
    // passed. The server divides its cells by it: 1.25 means that 80 of 100 cells would fit.
    for (const Limit& l : LIMITS) share = std::max(share, figures.*l.figure / (l.limit * l.headroom));
    return share;
}

std::string LevelEstimate::Describe(const std::vector<Excess>& excess) {
    std::string out;
    for (const Excess& e : excess)
        out += (out.empty() ? "" : ", ") + Whole(e.expected) + " " + e.what + " of the " + Whole(e.limit) +
               " the " + (e.what == std::string("live entities") ? "game holds" : "compiler takes");
    return out;
}
