#include "client/prefab_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "checks/brush_solid.h"
#include "foundation/excerpt.h"
#include "mapfile/map_geometry.h"
#include "mapfile/map_item_sink.h"
#include "mapfile/map_writer.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A to Z are folded, so the result does not depend on the locale and other bytes must
    // match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The keys whose values name entities, for links between them.
bool IsNameKey(std::string_view key) {
    // Keys are compared exactly, case included. A name under a key that is not listed here gets no
    // slot and keeps its spelling in every copy.
    static const char* const KEYS[] = {"targetname",  "target",       "killtarget", "pathtarget",
                                       "deathtarget", "combattarget", "team"};
    for (const char* k : KEYS)
        if (key == k) return true;
    return false;
}
// Only names defined inside the prefab can take a suffix; a target that points at a name defined
// elsewhere stays as written. "team" counts as both definition and use, since its members name
// each other by the same key.
bool IsDefiningKey(std::string_view key) { return key == "targetname" || key == "team"; }

// The value of a key/value line whose key is key; false for any other line.
bool ValueOf(std::string_view line, std::string_view key, std::string_view& value) {
    // On success value is a view into line, so it lasts only as long as that line does; on failure
    // it is left untouched.
    MapLine::KeyValue kv;
    if (!MapLine::SplitKeyValue(line, kv) || kv.Key(line) != key) return false;
    value = kv.Value(line);
    return true;
}

// The first classname line wins; an entity without one yields an empty name, which makes it an
// ordinary entity of pass 2.
std::string ClassNameOf(const PrefabMap::Entity& entity) {
    for (const std::string& line : entity) {
        std::string_view value;
        if (ValueOf(line, "classname", value)) return std::string(value);
    }
    return {};
}

// A corner snapped to a whole number when it lies within rounding of one, so
// that a box ending at 4096 is not taken to reach past it.
double Snapped(double v) {
    // For example 4095.9999999 becomes 4096, while 4096.01 is further than 1e-6 from a whole
    // number and stays.
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < 1e-6 ? r : v;
}

// The corners of a brush whose every plane faces along an axis, a box at
// least a unit deep each way: its planes give them, exactly. False for any
// other brush.
bool BoxCorners(const MapBrush& brush, double low[3], double high[3]) {
    bool has_low[3] = {false, false, false}, has_high[3] = {false, false, false};
    for (const MapFace& p : brush.faces) {
        // The normal as the brush's solid takes it: the solid lies behind it.
        const Vec3 n = (p.points[2] - p.points[0]).Cross(p.points[1] - p.points[0]);
        const double normal[3] = {n.x, n.y, n.z};
        const double at[3] = {p.points[0].x, p.points[0].y, p.points[0].z};
        int axis = -1;
        for (int i = 0; i < 3; ++i) {
            if (normal[i] == 0) continue;
            if (axis >= 0) return false;
            axis = i;
        }
        if (axis < 0) return false;
        if (normal[axis] > 0) {
            high[axis] = has_high[axis] ? std::min(high[axis], at[axis]) : at[axis];
            has_high[axis] = true;
        } else {
            low[axis] = has_low[axis] ? std::max(low[axis], at[axis]) : at[axis];
            has_low[axis] = true;
        }
    }
    for (int i = 0; i < 3; ++i)
        if (!has_low[i] || !has_high[i] || high[i] - low[i] < 1) return false;
    return true;
}

// The lowest and highest corner of what a brush encloses; of its plane
// points when they enclose nothing. False for a brush without planes.
bool BrushCorners(const MapBrush& brush, double low[3], double high[3]) {
    if (brush.faces.empty()) return false;
    if (BoxCorners(brush, low, high)) {
        for (int i = 0; i < 3; ++i) {
            low[i] = Snapped(low[i]);
            high[i] = Snapped(high[i]);
        }
        return true;
    }
    BrushSolid solid;
    if (solid.Build(brush)) {
        const Vec3 corners[2] = {solid.low, solid.high};
        double* const out[2] = {low, high};
        for (int c = 0; c < 2; ++c) {
            out[c][0] = Snapped(corners[c].x);
            out[c][1] = Snapped(corners[c].y);
            out[c][2] = Snapped(corners[c].z);
        }
        return true;
    }
    const Vec3& first = brush.faces[0].points[0];
    low[0] = high[0] = first.x;
    low[1] = high[1] = first.y;
    low[2] = high[2] = first.z;
    for (const MapFace& p : brush.faces)
        for (const Vec3& v : p.points) {
            const double xyz[3] = {v.x, v.y, v.z};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], xyz[i]);
                high[i] = std::max(high[i], xyz[i]);
            }
        }
    return true;
}

}  // namespace

void PrefabMap::Block::AddPoint(const double p[3]) {
    for (int i = 0; i < 3; ++i) {
        // The first point sets both ends: after 64 and 128 the range is 64 to 128, not 0 to 128.
        low[i] = has_bounds ? std::min(low[i], p[i]) : p[i];
        high[i] = has_bounds ? std::max(high[i], p[i]) : p[i];
    }
    has_bounds = true;
}

// The one read of a prefab: the map library's reader decides what the text
// is and tells each item; this keeps every entity's trimmed lines (blank and
// comment lines inside it too) and, of each face, its numbers as read and
// where its texture and parameters lie on its line. A text whose items share
// lines or span them leaves it Broken(): it is copied from the library's
// writing of it instead.
class PrefabMap::ItemCollector final : public MapItemSink {
public:
    ItemCollector(PrefabMap& map, std::string_view text)
        : map_(map),
          cursor_(MapLine::WithoutByteOrderMark(text).data()),
          end_(text.data() + text.size()) {}

    bool Broken() const { return broken_; }

    void OnItem(Item item, int line, const char* begin, const char* end,
                const Face* face) override {
        if (broken_) return;
        if (begin < cursor_) {  // on the line of the item before
            broken_ = true;
            return;
        }
        const char* start = cursor_;
        for (const char* stop; (stop = LineEnd(start, begin)) != begin; start = PastLineEnd(stop))
            if (depth_ > 0) current_.emplace_back(MapLine::Trim({start, static_cast<std::size_t>(stop - start)}));
        const char* const stop = LineEnd(end, end_);
        cursor_ = PastLineEnd(stop);
        const std::string_view whole = MapLine::Trim({start, static_cast<std::size_t>(stop - start)});
        switch (item) {
            case Item::OpenEntity:
                opened_ = line;
                depth_ = 1;
                first_face_ = map_.faces_.size();
                break;
            case Item::OpenBrush:
                depth_ = 2;
                break;
            case Item::CloseBrush:
                depth_ = 1;
                break;
            case Item::Face:
                map_.faces_.push_back(FaceOf(*face, whole));
                break;
            default:
                break;
        }
        current_.emplace_back(whole);
        if (item == Item::CloseEntity) {
            map_.entities.push_back(std::move(current_));
            map_.entity_lines_.push_back(static_cast<std::size_t>(opened_));
            map_.entity_faces_.push_back(first_face_);
            current_.clear();
            depth_ = 0;
        }
    }

private:
    // The first line end in [from, to), or to.
    static const char* LineEnd(const char* from, const char* to) {
        while (from != to && *from != '\n' && *from != '\r') ++from;
        return from;
    }
    // Past the line end at stop: LF, CR LF or a CR on its own.
    const char* PastLineEnd(const char* stop) const {
        if (stop == end_) return end_;
        return *stop == '\r' && stop + 1 != end_ && stop[1] == '\n' ? stop + 2 : stop + 1;
    }
    // A coordinate as read, an integer when it is one the copy writes exactly.
    static MapLine::Number NumberOf(std::string_view word, double value) {
        MapLine::Number n;
        n.status = MapLine::Number::Status::Ok;
        const std::size_t sign = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
        const std::size_t digits = word.size() - sign;
        bool integer = digits > 0 && digits <= MapLine::MAX_INTEGER_DIGITS;
        for (std::size_t i = sign; integer && i < word.size(); ++i)
            integer = word[i] >= '0' && word[i] <= '9';
        n.integral = integer;
        if (integer)
            n.whole = static_cast<std::int64_t>(value);
        else
            n.real = value;
        return n;
    }
    static FaceLine FaceOf(const Face& face, std::string_view line) {
        FaceLine f;
        for (int i = 0; i < 9; ++i) f.numbers[i] = NumberOf(face.words[i], face.values[i]);
        const std::size_t tail = static_cast<std::size_t>(face.points_end - line.data());
        const std::size_t close = line.find(')', tail);
        f.tail_begin = static_cast<std::uint32_t>(tail);
        f.tail_end = static_cast<std::uint32_t>(close == std::string_view::npos ? line.size() : close);
        return f;
    }

    PrefabMap& map_;
    const char* cursor_;  // past the line of the last item
    const char* const end_;
    int depth_ = 0;
    int opened_ = 0;               // line of the open entity
    std::size_t first_face_ = 0;   // its first face in faces_
    Entity current_;
    bool broken_ = false;
};

Status PrefabMap::Failure(const std::string& path) const {
    const bool named = !path.empty() && error_.size() > path.size() &&
                       error_.compare(0, path.size(), path) == 0 && error_[path.size()] == ':';
    return Status::Failure(error_, named ? path : std::string());
}

bool PrefabMap::Begin(const std::string& path, std::string& text) {
    error_.clear();
    problems_.clear();
    if (ReadFile(path, text)) return true;
    Forget();
    return false;
}

Status PrefabMap::Load(const std::string& path) {
    std::string text;
    if (!Begin(path, text)) return Failure(path);
    return Parse(path, text, nullptr);
}

Status PrefabMap::Load(const std::string& path, const PieceTurn& turn) {
    if (turn.IsIdentity()) return Load(path);
    std::string text;
    if (!Begin(path, text)) return Failure(path);
    return Parse(path, text, &turn);
}

Status PrefabMap::Load(const std::string& path, const std::string& text, const PieceTurn& turn) {
    error_.clear();
    problems_.clear();
    return Parse(path, text, turn.IsIdentity() ? nullptr : &turn);
}

Status PrefabMap::Parse(const std::string& path, const std::string& text, const PieceTurn* turn) {
    if (!turn) {
        if (ReadText(text)) return Status::Ok();
        error_ = path + ": " + error_;  // the read names the line only
        return Failure(path);
    }
    // The turn reads the map with the library and writes it one item a line.
    std::string turned;
    const Status turned_text = turn->TurnText(text, path, turned);
    if (!turned_text || !ReadText(turned)) {
        error_ = (turned_text ? path + ": " + error_ : turned_text.Text()) + " (in its copy " +
                 turn->Turn().Text() + ")";
        Forget();
        return Failure(path);
    }
    return Status::Ok();
}

Status PrefabMap::Load(std::FILE* stream) {
    error_.clear();
    problems_.clear();
    TextFile file;
    file.Attach(stream);
    std::string text;
    if (!ReadFile(file, text)) {
        error_ = "read error";
        Forget();
        return Failure("");
    }
    return LoadText(text);
}

Status PrefabMap::LoadText(std::string_view text) {
    error_.clear();
    problems_.clear();
    return ReadText(text) ? Status::Ok() : Failure("");
}

bool PrefabMap::ReadFile(const std::string& path, std::string& text) {
    TextFile file;
    if (const Status opened = file.Open(path, "rb"); !opened) {
        error_ = "cannot open " + path + ": " + opened.SystemError();
        return false;
    }
    if (!ReadFile(file, text)) {
        error_ = "cannot read " + path + ": read error";
        return false;
    }
    return true;
}

// The whole file at once.
bool PrefabMap::ReadFile(TextFile& file, std::string& text) {
    text.clear();
    if (!file.IsOpen()) return false;
    const long remaining = file.RemainingBytes();
    if (remaining > 0) text.reserve(static_cast<std::size_t>(remaining));
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.Stream());
        if (n == 0) break;
        text.append(buffer, n);
    }
    return !file.ReadFailed();
}

// The library's reader takes the text apart once, with its grammar: the
// copy takes the files the model takes and refuses the others with its
// message, unless a coordinate is no number, which the copy names more
// plainly. Problems() keeps its one warning: items sharing lines.
bool PrefabMap::ReadText(std::string_view text) {
    Forget();
    problems_.clear();
    bytes_ = text.size();
    int shared = 0;
    ItemCollector collector(*this, text);
    const Status read = MapGeometry::Read(text, "", collector, &shared);
    if (!read) {
        Forget();
        SplitAtBraces(text);
        CollectNames();
        const bool coordinates = CompileBlocks();
        if (coordinates) error_ = read.Text();  // "line N: problem"
        Forget();
        return false;
    }
    if (shared != 0 || collector.Broken()) {
        MapGeometry model;
        model.Parse(std::string(text), "");
        const bool ok = ReadText(model.Write());
        problems_.insert(problems_.begin(),
                         "line " + std::to_string(shared) +
                             ": items share a line or one spans lines; the map is copied one "
                             "item per line (its comments left out)");
        return ok;
    }
    for (const Entity& entity : entities)
        has_world_ = has_world_ || EqualsIgnoringCase(ClassNameOf(entity), "worldspawn");
    CollectNames();
    if (!CompileBlocks()) {
        Forget();
        return false;
    }
    return true;
}

// Entities by the braces that open and close lines, as a line reader sees
// them; only for a text the library refused, to find a coordinate that is
// no number.
void PrefabMap::SplitAtBraces(std::string_view text) {
    int depth = 0;
    std::size_t number = 0, opened_at = 0;
    Entity current;
    MapLine::ForEachLine(text, [&](std::string_view raw) {
        ++number;
        const std::string_view line = MapLine::Trim(raw);
        const MapLine::Kind kind = MapLine::Classify(line);
        if (kind == MapLine::Kind::OpenBrace) {
            if (depth++ == 0) opened_at = number;
        } else if (kind == MapLine::Kind::CloseBrace) {
            if (depth == 0) return;
            if (--depth == 0) {
                current.emplace_back(line);
                entities.push_back(std::move(current));
                entity_lines_.push_back(opened_at);
                current.clear();
                return;
            }
        }
        if (depth > 0) current.emplace_back(line);
    });
}

void PrefabMap::Forget() {
    entities.clear();
    entity_lines_.clear();
    entity_faces_.clear();
    faces_.clear();
    used_names_.clear();
    slot_names_.clear();
    shared_.clear();
    has_world_ = valve220_faces_ = standard_faces_ = false;
    for (Block* b : {&world_first_, &world_later_, &entities_first_, &entities_later_}) *b = Block{};
}

void PrefabMap::CollectNames() {
    std::set<std::string> defined;
    used_names_.clear();
    for (const Entity& entity : entities) {
        for (const std::string& line : entity) {
            MapLine::KeyValue kv;
            if (!MapLine::SplitKeyValue(line, kv)) continue;
            const std::string_view key = kv.Key(line), value = kv.Value(line);
            if (value.empty() || !IsNameKey(key)) continue;
            used_names_.emplace(value);
            if (IsDefiningKey(key)) defined.emplace(value);
        }
    }
    slot_names_.assign(defined.begin(), defined.end());
    shared_.assign(slot_names_.size(), false);
}

// Only the flags change; the compiled blocks stay valid because Emit looks at the flags when it
// reaches a name slot. Names this prefab does not define are ignored.
void PrefabMap::SetSharedNames(const std::set<std::string>& shared) {
    for (std::size_t i = 0; i < slot_names_.size(); ++i)
        shared_[i] = shared.count(slot_names_[i]) != 0;
}

// Every entity goes into the blocks that write it, line by line; the world
// entities into pass 1's two, the others into pass 2's. What each block adds
// to the counts and the corners of its brushes are gathered on the way.
bool PrefabMap::CompileBlocks() {
    Block* const blocks[] = {&world_first_, &world_later_, &entities_first_, &entities_later_};
    for (Block* b : blocks) *b = Block{};
    CompileContext context;
    if (!slot_names_.empty()) context.names = &slot_names_;
    Block compiled;  // one line at a time
    const auto finish = [&](bool ok) {
        valve220_faces_ = context.valve220;
        standard_faces_ = context.standard;
        if (!ok) error_ = context.error;
        return ok;
    };
    bool first_world = true;
    MapBrush brush;  // the brush being compiled, its planes' points only
    for (std::size_t e = 0; e < entities.size(); ++e) {
        const Entity& entity = entities[e];
        const std::string class_name = ClassNameOf(entity);
        // Marks of where the gameplay stage may place things; never part of a level.
        if (EqualsIgnoringCase(class_name, "info_velloran_spot")) continue;
        const bool world = EqualsIgnoringCase(class_name, "worldspawn");
        const bool player_start = EqualsIgnoringCase(class_name, "info_player_start");
        // The blocks this entity goes to, whole (keys too) or its brushes only.
        Block* whole[2] = {nullptr, nullptr};
        Block* brushes_only[2] = {nullptr, nullptr};
        if (world) {
            (first_world ? whole[0] : brushes_only[0]) = &world_first_;
            brushes_only[1] = &world_later_;
            first_world = false;
        } else {
            whole[0] = &entities_first_;
            if (!player_start) whole[1] = &entities_later_;
        }
        for (Block* b : whole) {
            if (!b) continue;
            ++b->counts.entities;
            if (player_start) ++b->counts.player_starts;
        }

        int depth = 0;
        bool in_brush = false;
        // The faces as the one read took them; none after a line reader's split.
        std::size_t face = e < entity_faces_.size() ? entity_faces_[e] : faces_.size();
        for (std::size_t i = 0; i < entity.size(); ++i) {
            const std::string& line = entity[i];
            const FaceLine* read =
                face < faces_.size() && !line.empty() && line[0] == '(' ? &faces_[face++] : nullptr;
            const std::size_t line_number = entity_lines_[e] + i;
            const int before = depth;
            const std::string_view prefix =
                MapWriter::IndentPrefix(depth, line.empty() ? '\0' : line[0]);
            if (depth == 0 && before > 0 && world) break;  // the world's closing brace
            if (depth == 2 && before == 1 && line[0] == '{') {
                for (Block* b : whole)
                    if (b) ++b->counts.brushes;
                for (Block* b : brushes_only)
                    if (b) ++b->counts.brushes;
                brush.faces.clear();
                in_brush = true;
            }
            const bool inside_brushes = before >= 2 || depth >= 2;
            if (!Compile(line, line_number, read, context, compiled)) return finish(false);
            for (Block* b : whole)
                if (b) Append(*b, prefix, compiled);
            if (inside_brushes)
                for (Block* b : brushes_only)
                    if (b) Append(*b, prefix, compiled);
            // The corners of the entity's brushes and its origin, for the
            // range of coordinates the copies reach. A plane's points are
            // its line's first nine slots.
            if (in_brush && depth == 2 && !line.empty() && line[0] == '(') {
                MapFace plane;
                for (int k = 0; k < 9; ++k) {
                    Vec3& point = plane.points[k / 3];
                    (k % 3 == 0 ? point.x : k % 3 == 1 ? point.y : point.z) =
                        compiled.slots[static_cast<std::size_t>(k)].number.Value();
                }
                brush.faces.push_back(plane);
            }
            if (in_brush && depth == 1 && before == 2) {
                in_brush = false;
                double low[3], high[3];
                if (BrushCorners(brush, low, high)) {
                    for (Block* b : whole)
                        if (b) b->AddPoint(low), b->AddPoint(high);
                    for (Block* b : brushes_only)
                        if (b) b->AddPoint(low), b->AddPoint(high);
                }
            }
            std::string_view origin;
            if (depth == 1 && ValueOf(line, "origin", origin)) {
                std::string_view parts[3];
                MapLine::SplitOrigin(origin, parts);
                const double o[3] = {MapLine::ReadNumber(parts[0]).Value(),
                                     MapLine::ReadNumber(parts[1]).Value(),
                                     MapLine::ReadNumber(parts[2]).Value()};
                for (Block* b : whole)
                    if (b) b->AddPoint(o);
            }
        }
    }
    for (Block* b : blocks) b->Finish();
    return finish(true);
}

void PrefabMap::Block::Finish() {
    largest_whole = 0;
    any_real = false;
    for (const Slot& s : slots) {
        if (s.name >= 0) continue;
        if (!s.number.integral) {
            any_real = true;
            continue;
        }
        const std::uint64_t u = s.number.whole < 0 ? 0 - static_cast<std::uint64_t>(s.number.whole)
                                                   : static_cast<std::uint64_t>(s.number.whole);
        largest_whole = std::max(largest_whole, u);
    }
    MakeSteps();
    flush.append(SHORT_COPY, '\0');
    indented.append(SHORT_COPY, '\0');
    finished = true;
}

// The distinct numbers in the order first written, found through a small
// open table; a block with too many, or with a run too long for a step,
// keeps its slots only.
void PrefabMap::Block::MakeSteps() {
    values.clear();
    value_uses.clear();
    name_uses = 0;
    flush_steps.clear();
    indented_steps.clear();
    if (any_real || slots.empty()) return;
    constexpr std::size_t TABLE = 2 * MAX_STEP_VALUES;  // a power of two
    std::uint16_t table[TABLE];                         // index in values + 1; 0: free
    std::fill(std::begin(table), std::end(table), std::uint16_t{0});
    const auto give_up = [&] {
        values.clear();
        value_uses.clear();
        flush_steps.clear();
        indented_steps.clear();
        name_uses = 0;
    };
    flush_steps.reserve(slots.size());
    indented_steps.reserve(slots.size());
    std::uint32_t flush_from = 0, indented_from = 0;
    for (const Slot& s : slots) {
        const std::uint32_t flush_run = s.flush_at - flush_from;
        const std::uint32_t indented_run = s.indented_at - indented_from;
        if (flush_run > 0xFFFF || indented_run > 0xFFFF || s.name >= NAME_STEP) return give_up();
        std::uint16_t what;
        if (s.name >= 0) {
            what = static_cast<std::uint16_t>(NAME_STEP + s.name);
            ++name_uses;
        } else {
            const Value v{s.number.whole, s.axis};
            std::size_t at = (static_cast<std::uint64_t>(v.whole) * 0x9E3779B97F4A7C15ull + v.axis) >> 54;
            while (table[at] != 0 && !(values[table[at] - 1u] == v)) at = (at + 1) % TABLE;
            if (table[at] == 0) {
                if (values.size() == MAX_STEP_VALUES) return give_up();
                values.push_back(v);
                value_uses.push_back(0);
                table[at] = static_cast<std::uint16_t>(values.size());
            }
            what = static_cast<std::uint16_t>(table[at] - 1u);
            ++value_uses[what];
        }
        flush_steps.push_back({static_cast<std::uint16_t>(flush_run), what});
        indented_steps.push_back({static_cast<std::uint16_t>(indented_run), what});
        flush_from = s.flush_at;
        indented_from = s.indented_at;
    }
}

std::size_t PrefabMap::Block::NumberRoom(const Offset& offset) const {
    if (any_real) return MapWriter::MAX_NUMBER_TEXT;
    std::uint64_t largest = largest_whole;
    for (const std::int64_t a : offset.axis)
        largest = std::max(largest, largest_whole + (a < 0 ? 0 - static_cast<std::uint64_t>(a)
                                                           : static_cast<std::uint64_t>(a)));
    std::size_t digits = 1;
    for (; largest >= 10; largest /= 10) ++digits;
    return digits + 1;  // and a minus sign
}

// Writes the line's text as the flush layout has it, each number of a plane
// or origin line as a slot, and the suffix place of a defined name.
bool PrefabMap::Compile(std::string_view line, std::size_t line_number, const FaceLine* face,
                        CompileContext& context, Block& block) {
    block.flush.clear();
    block.slots.clear();
    block.slots.reserve(9);
    bool finite = true;
    const auto number = [&](std::string_view part, int axis) {
        Slot s;
        s.flush_at = static_cast<std::uint32_t>(block.flush.size());
        s.axis = static_cast<std::uint8_t>(axis);
        s.number = MapLine::ReadNumber(part);
        const bool not_finite = s.number.status == MapLine::Number::Status::NotFinite;
        if ((not_finite || s.number.trailing) && finite) {
            finite = false;
            if (context.error.empty())
                context.error = "line " + std::to_string(line_number) + ": the coordinate \"" +
                                Excerpt::Of(part) + "\" is not " +
                                (not_finite ? "a finite number" : "a decimal number");
        }
        block.slots.push_back(s);
    };
    const auto text = [&](std::string_view t) { block.flush += t; };
    const MapLine::Kind kind = MapLine::Classify(line);
    if (kind == MapLine::Kind::Plane && face) {
        for (int i = 0; i < 9; ++i) {
            text(i % 3 == 0 ? (i == 0 ? "( " : " ) ( ") : " ");
            Slot s;
            s.flush_at = static_cast<std::uint32_t>(block.flush.size());
            s.axis = static_cast<std::uint8_t>(i % 3);
            s.number = face->numbers[i];
            block.slots.push_back(s);
        }
        text(" )");
        const std::string_view tail = line.substr(face->tail_begin, face->tail_end - face->tail_begin);
        text(tail);
        (tail.find('[') != std::string_view::npos ? context.valve220 : context.standard) = true;
    } else if (kind == MapLine::Kind::Plane) {
        MapLine::Plane plane;
        MapLine::SplitPlane(line, plane);
        for (int i = 0; i < 9; ++i) {
            text(i % 3 == 0 ? (i == 0 ? "( " : " ) ( ") : " ");
            number(plane.numbers[i], i % 3);
        }
        text(" )");
        const std::string_view tail = plane.Tail(line);
        text(tail);
        (tail.find('[') != std::string_view::npos ? context.valve220 : context.standard) = true;
    } else if (kind == MapLine::Kind::KeyValue) {
        MapLine::KeyValue kv;
        MapLine::SplitKeyValue(line, kv);
        const std::string_view key = kv.Key(line);
        if (key == "origin") {
            std::string_view parts[3];
            MapLine::SplitOrigin(kv.Value(line), parts);
            text(MapWriter::ORIGIN_LINE_START);
            for (int i = 0; i < 3; ++i) {
                if (i > 0) text(" ");
                number(parts[i], i);
            }
            text("\"");
        } else if (context.names && IsNameKey(key) &&
                   std::binary_search(context.names->begin(), context.names->end(),
                                      kv.Value(line))) {
            const auto found = std::lower_bound(context.names->begin(), context.names->end(),
                                                kv.Value(line));
            text(line.substr(0, kv.value_end));
            Slot s;
            s.flush_at = static_cast<std::uint32_t>(block.flush.size());
            s.name = static_cast<std::int32_t>(found - context.names->begin());
            block.slots.push_back(s);
            text(line.substr(kv.value_end));
        } else {
            text(line);
        }
    } else {
        text(line);
    }
    text("\n");
    return finite;
}

void PrefabMap::Append(Block& block, std::string_view prefix, const Block& line) {
    block.indented += prefix;
    // The bases are taken after the prefix is added and before the line's text. With 100 bytes in
    // flush and 112 in indented, a slot at 2 moves to 102 and 114.
    const auto flush_base = static_cast<std::uint32_t>(block.flush.size());
    const auto indented_base = static_cast<std::uint32_t>(block.indented.size());
    for (Slot s : line.slots) {
        // This must come before the next statement, which overwrites the position within the line
        // that both sums start from.
        s.indented_at = indented_base + s.flush_at;
        s.flush_at += flush_base;
        block.slots.push_back(s);
    }
    block.flush += line.flush;
    block.indented += line.flush;
}

std::string PrefabMap::ClassName(const Entity& entity) { return ClassNameOf(entity); }

PrefabMap::Offset PrefabMap::OffsetFor(const GridPos& pos) const {
    // Widened to 64 bits before multiplying, so a far cell cannot overflow 32 bits. Cell x 2 with
    // a unit of 256 and a level offset of -512 gives 0.
    return {{std::int64_t{pos.x} * quantum_units.x + level_offset.x,
             std::int64_t{pos.y} * quantum_units.y + level_offset.y,
             std::int64_t{pos.z} * quantum_units.z + level_offset.z}};
}

// Copies the block's text, each number moved by the offset of its axis and
// each defined name given the suffix unless it is shared.
void PrefabMap::Emit(const Block& block, std::string& out, const Offset& offset, Layout layout,
                     std::string_view name_suffix, MapStats* stats) const {
    const bool indented = layout == Layout::Indented;
    if (!block.values.empty() && block.NumberRoom(offset) <= SHORT_COPY)
        EmitSteps(block, out, offset, indented, name_suffix);
    else
        EmitSlots(block, out, offset, indented, name_suffix);
    if (!stats) return;
    stats->entities += block.counts.entities;
    stats->brushes += block.counts.brushes;
    stats->player_starts += block.counts.player_starts;
    if (block.has_bounds)
        for (int i = 0; i < 3; ++i) {
            stats->AddCoordinate(block.low[i] + static_cast<double>(offset.axis[i]));
            stats->AddCoordinate(block.high[i] + static_cast<double>(offset.axis[i]));
        }
}

// Each distinct number is moved and spelt once; then every step copies its
// run and its number SHORT_COPY bytes at once (a longer run in full) into
// room made first, and moves on by what they take. The room is the text, the
// numbers' digits and the suffixes, and SHORT_COPY bytes that the last copy
// may write past them; the text's spare bytes cover a copy past its end.
void PrefabMap::EmitSteps(const Block& block, std::string& out, const Offset& offset,
                          bool indented, std::string_view name_suffix) const {
    char spelt[MAX_STEP_VALUES][SHORT_COPY];
    std::uint8_t length[MAX_STEP_VALUES];
    std::size_t size = block.TextSize(indented) + block.name_uses * name_suffix.size();
    for (std::size_t i = 0; i < block.values.size(); ++i) {
        const Value& v = block.values[i];
        char digits[MapWriter::MAX_NUMBER_TEXT];
        const auto n = static_cast<std::size_t>(MapWriter::WriteInteger(digits, v.whole + offset.axis[v.axis]) - digits);
        std::memcpy(spelt[i], digits, SHORT_COPY);
        length[i] = static_cast<std::uint8_t>(n);
        size += n * block.value_uses[i];
    }
    const std::size_t start = out.size();
    out.resize(start + size + SHORT_COPY);
    char* to = out.data() + start;
    const std::string& text = indented ? block.indented : block.flush;
    const char* from = text.data();
    for (const Step& s : indented ? block.indented_steps : block.flush_steps) {
        std::memcpy(to, from, SHORT_COPY);
        if (s.run > SHORT_COPY) std::memcpy(to, from, s.run);
        to += s.run;
        from += s.run;
        if (s.what < NAME_STEP) {
            std::memcpy(to, spelt[s.what], SHORT_COPY);
            to += length[s.what];
        } else if (!name_suffix.empty() && !shared_[s.what - NAME_STEP]) {
            std::memcpy(to, name_suffix.data(), name_suffix.size());
            to += name_suffix.size();
        }
    }
    const std::size_t rest = static_cast<std::size_t>(text.data() + block.TextSize(indented) - from);
    std::memcpy(to, from, rest);
    to += rest;
    out.resize(static_cast<std::size_t>(to - out.data()));
}

// Room for the text and the longest numbers and suffixes is made first;
// the copy then writes straight into it and gives back what it left over.
// The room is only as wide as the block's numbers can grow with this
// offset, so that little of it is cleared in vain.
void PrefabMap::EmitSlots(const Block& block, std::string& out, const Offset& offset,
                          bool indented, std::string_view name_suffix) const {
    const std::string& text = indented ? block.indented : block.flush;
    const std::size_t text_size = block.TextSize(indented);
    const std::size_t start = out.size();
    const std::size_t slot_room = std::max(block.NumberRoom(offset), name_suffix.size());
    out.resize(start + text_size + block.slots.size() * slot_room + SHORT_COPY);
    char* to = out.data() + start;
    const char* from = text.data();
    // The text between two slots is mostly a blank or " ) ( ": a short run
    // is copied SHORT_COPY bytes at once, into room that the slot after it
    // and the spare bytes at the end cover (the text's spare bytes cover
    // what it reads past its end).
    for (const Slot& s : block.slots) {
        const char* at = text.data() + (indented ? s.indented_at : s.flush_at);
        const auto run = static_cast<std::size_t>(at - from);
        if (run <= SHORT_COPY && block.finished)
            std::memcpy(to, from, SHORT_COPY);
        else
            std::memcpy(to, from, run);
        to += run;
        from = at;
        if (s.name >= 0) {
            if (!name_suffix.empty() && !shared_[static_cast<std::size_t>(s.name)]) {
                std::memcpy(to, name_suffix.data(), name_suffix.size());
                to += name_suffix.size();
            }
            continue;
        }
        to = MapWriter::WriteMoved(to, s.number, offset.axis[s.axis]);
    }
    const std::size_t rest = static_cast<std::size_t>(text.data() + text_size - from);
    std::memcpy(to, from, rest);
    to += rest;
    out.resize(static_cast<std::size_t>(to - out.data()));
}

bool PrefabMap::WriteWorldBrushes(std::string& out, const GridPos& pos, bool first_module,
                                  MapStats* stats, Layout layout) const {
    // The suffix is empty, so names among the world's keys keep their spelling. The block for the
    // first module opens the worldspawn, so it has to be written before the others and once only.
    Emit(first_module ? world_first_ : world_later_, out, OffsetFor(pos), layout, {}, stats);
    return true;
}

bool PrefabMap::WriteEntities(std::string& out, const GridPos& pos, bool first_module,
                              const std::string& name_suffix, MapStats* stats,
                              Layout layout) const {
    // The flag only decides whether player starts are written; MapAssembler passes false for every
    // module when the gameplay stage places the start.
    Emit(first_module ? entities_first_ : entities_later_, out, OffsetFor(pos), layout,
         name_suffix, stats);
    return true;
}

// An origin line is a key/value line whose key is origin; a plane line is
// one whose first character is "(". Each number is moved along its axis.
void PrefabMap::TranslateLine(std::string& line, const GridPos& pos, MapStats* stats) const {
    Block block;
    CompileContext context;
    Compile(line, 0, nullptr, context, block);
    block.flush.pop_back();  // the line feed
    block.Finish();
    const Offset offset = OffsetFor(pos);
    std::string moved;
    Emit(block, moved, offset, Layout::FlushLeft, {}, nullptr);
    if (stats)
        for (const Slot& s : block.slots)
            if (s.name < 0) stats->AddCoordinate(s.number.Value() + static_cast<double>(offset.axis[s.axis]));
    line = std::move(moved);
}
