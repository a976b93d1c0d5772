/*
 * Fills one slot per foundry module with what the gameplay stage needs of its map, and leaves
 * filled slots alone. Read first tries the records: Key digests the piece's inputs and FromRecord
 * rebuilds it from the stored bytes. The remaining modules go to parallel workers, where ReadPiece
 * loads the map, turns it if needed and collects its places, and Record packs the result for the
 * next run. The slots are sized and marked before the workers start, so each worker writes only to
 * its own.
 */
#include "gameplay/gameplay_pieces.h"

#include <memory>

#include "foundation/parallel_for.h"
#include "foundation/record_bytes.h"
#include "gameplay/layout_graph.h"
#include "gameplay/live_entities.h"
#include "gameplay/walk_place_finder.h"
#include "mapfile/piece_turn.h"
#include "platform/files.h"

void GameplayPieces::Read(const Foundry& foundry, const std::vector<std::size_t>& modules) {
    // Grown before any worker runs, since a resize during the walk would move the slots the
    // workers write to.
    if (pieces_.size() < foundry.modules.size()) pieces_.resize(foundry.modules.size());
    // Pieces that records keep are taken here; only the others are walked.
    std::vector<std::size_t> unread;
    std::vector<std::optional<ContentHash::Digest>> keys;
    for (std::size_t m : modules) {
        // Skips modules read by an earlier call as well as a module listed twice in this one.
        if (pieces_[m]) continue;
        pieces_[m].emplace();  // taken: each module is read by one worker
        // A piece of a map that cannot be read is not kept: what it says
        // depends on why.
        std::optional<ContentHash::Digest> key = records_ ? Key(foundry.modules[m]) : std::nullopt;
        // A record refused partway has already filled some of the slot, so the slot is reset below
        // before the piece is walked.
        if (key)
            if (const std::optional<std::string> bytes = records_->Find(*key); bytes && FromRecord(*bytes, *pieces_[m]))
                continue;
        *pieces_[m] = Piece();
        unread.push_back(m);
        // Kept in step with unread, so that worker i finds its key at i. A key exists only when
        // records_ is set, which is why Put below needs no null test.
        keys.push_back(key);
    }
    // The pieces are independent of each other, each read into its own slot.
    ParallelFor(unread.size(), [&](std::size_t i) {
        Piece& piece = *pieces_[unread[i]];
        piece = ReadPiece(foundry.modules[unread[i]]);
        if (keys[i]) records_->Put(*keys[i], Record(piece));
    });
}

std::optional<ContentHash::Digest> GameplayPieces::Key(const PrefabModule& module) const {
    const std::optional<ContentHash::Digest> map_bytes = maps_.Digest(module.map_name);
    if (!map_bytes) return std::nullopt;
    ContentHash key;
    // The path counts as well as the bytes, because the stored warnings and error quote it.
    key.Add("gameplay piece").Add(map_bytes->a).Add(map_bytes->b).Add(maps_.Directory() + module.map_name);
    key.Add(quantum_.x).Add(quantum_.y).Add(quantum_.z);
    key.Add(module.extent.x).Add(module.extent.y).Add(module.extent.z).Add(module.orientation.Code());
    key.Add(static_cast<std::int64_t>(module.cells.size()));
    for (const Cell& c : module.cells) key.Add(c.pos.x).Add(c.pos.y).Add(c.pos.z).Add(c.openings).Add(c.filled);
    return key.Result();
}

namespace {
void PutVec(RecordBytes& out, const Vec3& v) {
    out.PutDouble(v.x);
    out.PutDouble(v.y);
    out.PutDouble(v.z);
}
bool GetVec(RecordBytes& in, Vec3& v) { return in.GetDouble(v.x) && in.GetDouble(v.y) && in.GetDouble(v.z); }
void PutStrings(RecordBytes& out, const std::vector<std::string>& lines) {
    out.PutInt(static_cast<std::int64_t>(lines.size()));
    for (const std::string& line : lines) out.PutString(line);
}
bool GetStrings(RecordBytes& in, std::vector<std::string>& lines) {
    std::size_t n;
    if (!in.GetCount(n, 8)) return false;
    lines.resize(n);
    for (std::string& line : lines)
        if (!in.GetString(line)) return false;
    return true;
}
}  // namespace

std::string GameplayPieces::Record(const Piece& piece) {
    RecordBytes out;
    // FromRecord reads these fields back in exactly this order, with each list preceded by its
    // length. A change of layout has to be made in both, and in the tag that opens Key, or records
    // kept earlier would still be found and misread.
    out.PutInt(static_cast<std::int64_t>(piece.places.regions.size()));
    for (const NodePlaces& r : piece.places.regions) {
        out.PutInt(static_cast<std::int64_t>(r.places.size()));
        for (const Place& p : r.places) {
            PutVec(out, p.origin);
            out.PutInt(static_cast<std::int64_t>(p.kind));
        }
        out.PutInt(static_cast<std::int64_t>(r.doorways.size()));
        for (const Vec3& d : r.doorways) PutVec(out, d);
        out.PutInt(r.floor_cells);
        out.PutInt(r.has_own_start ? 1 : 0);
        PutVec(out, r.own_start);
        out.PutString(r.own_start_angle);
    }
    out.PutInt(static_cast<std::int64_t>(piece.places.region_of_doorway.size()));
    for (int d : piece.places.region_of_doorway) out.PutInt(d);
    out.PutInt(piece.live_entities);
    PutStrings(out, piece.warnings);
    out.PutString(piece.error);
    return out.Text();
}

bool GameplayPieces::FromRecord(const std::string& bytes, Piece& piece) {
    RecordBytes in(bytes);
    std::size_t regions, n;
    if (!in.GetCount(regions, 8)) return false;
    piece.places.regions.resize(regions);
    for (NodePlaces& r : piece.places.regions) {
        // The second argument is the size of one element: a place is three doubles and an integer
        // at eight bytes each, 32 in all, and a doorway below is 24.
        if (!in.GetCount(n, 32)) return false;
        r.places.resize(n);
        for (Place& p : r.places) {
            int kind;
            // The kind is checked before the cast, so a number outside the enumeration refuses the
            // record. Spawn serves as the upper bound, which must move if a kind is added after
            // it.
            if (!GetVec(in, p.origin) || !in.GetInt(kind) || kind < 0 || kind > static_cast<int>(PlaceKind::Spawn))
                return false;
            p.kind = static_cast<PlaceKind>(kind);
        }
        if (!in.GetCount(n, 24)) return false;
        r.doorways.resize(n);
        for (Vec3& d : r.doorways)
            if (!GetVec(in, d)) return false;
        int own = 0;
        if (!in.GetInt(r.floor_cells) || !in.GetInt(own) || !GetVec(in, r.own_start) ||
            !in.GetString(r.own_start_angle))
            return false;
        r.has_own_start = own != 0;
    }
    if (!in.GetCount(n, 8)) return false;
    piece.places.region_of_doorway.resize(n);
    for (int& d : piece.places.region_of_doorway)
        if (!in.GetInt(d)) return false;
    // Bytes left over refuse the record too, as does a piece without regions, since users of a
    // piece count on at least one.
    return in.GetInt(piece.live_entities) && GetStrings(in, piece.warnings) && in.GetString(piece.error) &&
           in.AtEnd() && !piece.places.regions.empty();
}

GameplayPieces::Piece GameplayPieces::ReadPiece(const PrefabModule& module) const {
    Piece piece;
    const std::string path = maps_.Directory() + module.map_name;
    // The map as the piece lies: as drawn, shared with the other stages, or
    // a turned copy of it.
    const PieceMaps::Result found = maps_.Get(module.map_name);
    const std::shared_ptr<const MapGeometry>& drawn = found.map;
    Status status = found.status;
    MapGeometry turned;
    const MapGeometry* read = nullptr;
    if (drawn && module.orientation.IsIdentity()) {
        read = drawn.get();
    } else if (drawn) {
        // The drawn map is shared and const, so the turn works on a private copy. If the turn
        // fails, read stays null and its status goes into the warning below.
        turned = *drawn;
        status = PieceTurn(module.orientation, module.DrawnExtent(), quantum_).TurnMap(turned, path);
        if (status) read = &turned;
    }
    if (read) {
        const MapGeometry& map = *read;
        piece.live_entities = LiveEntities::Count(map);
        WalkPlaceFinder finder;
        std::vector<Status> problems;
        piece.places = PiecePlaces::Collect(map, module, quantum_, finder, problems);
        // A build failure goes into error, which refuses the piece, while the problems below are
        // only warnings.
        if (const Status& built = finder.Built(); !built) piece.error = path + ": " + built.Text();
        // Kept as lines in the records file, each naming the map.
        for (const Status& problem : problems) piece.warnings.push_back(path + ": " + problem.Text());
    } else if (platform::FileExists(path)) {  // a missing map is the entity pass's to report
        piece.warnings.push_back(status.Text() + "; nothing of the gameplay stage goes into this piece");
    }
    if (piece.places.regions.empty()) {  // one region without places, that joins its neighbours
        piece.places.regions.assign(1, NodePlaces{});
        // One entry per doorway, all naming region 0: a module with three doorways gets 0, 0, 0.
        // This also covers a map that is missing or could not be read.
        piece.places.region_of_doorway.assign(LayoutGraph::Doorways(module).size(), 0);
    }
    return piece;
}
