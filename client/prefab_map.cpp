#include "client/prefab_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "checks/brush_solid.h"
#include "client/map_indenter.h"
#include "foundation/excerpt.h"
#include "mapfile/map_geometry.h"
#include "mapfile/map_writer.h"

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The keys whose values name entities, for links between them.
bool IsNameKey(std::string_view key) {
    static const char* const KEYS[] = {"targetname",  "target",       "killtarget", "pathtarget",
                                       "deathtarget", "combattarget", "team"};
    for (const char* k : KEYS)
        if (key == k) return true;
    return false;
}
bool IsDefiningKey(std::string_view key) { return key == "targetname" || key == "team"; }

// The value of a key/value line whose key is key; false for any other line.
bool ValueOf(std::string_view line, std::string_view key, std::string_view& value) {
    MapLine::KeyValue kv;
    if (!MapLine::SplitKeyValue(line, kv) || kv.Key(line) != key) return false;
    value = kv.Value(line);
    return true;
}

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
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < 1e-6 ? r : v;
}

// The lowest and highest corner of what a brush encloses; of its plane
// points when they enclose nothing. False for a brush without planes.
bool BrushCorners(const MapBrush& brush, double low[3], double high[3]) {
    if (brush.planes.empty()) return false;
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
    const Vec3& first = brush.planes[0].points[0];
    low[0] = high[0] = first.x;
    low[1] = high[1] = first.y;
    low[2] = high[2] = first.z;
    for (const MapPlane& p : brush.planes)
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
        low[i] = has_bounds ? std::min(low[i], p[i]) : p[i];
        high[i] = has_bounds ? std::max(high[i], p[i]) : p[i];
    }
    has_bounds = true;
}

bool PrefabMap::Load(const std::string& path) {
    error_.clear();
    problems_.clear();
    const bool read = ReadLines(path);
    if (!read || !Parse()) {
        if (read) error_ = path + ": " + error_;  // Parse names the line only
        Forget();
        return false;
    }
    return true;
}

bool PrefabMap::Load(const std::string& path, const PieceTurn& turn) {
    if (turn.IsIdentity()) return Load(path);
    error_.clear();
    problems_.clear();
    if (!ReadLines(path)) {
        Forget();
        return false;
    }
    std::string text;
    for (const std::string& line : lines) (text += line) += '\n';
    std::string turned;
    // The turn reads the map as the library does and writes it one item
    // per line: the copy need not read it again.
    model_read_ = true;
    const Status turned_text = turn.TurnText(text, path, turned);
    const bool turned_ok = turned_text && LoadText(turned);
    model_read_ = false;
    if (!turned_ok) {
        error_ = (turned_text ? path + ": " + error_ : turned_text.Text()) + " (in its copy " +
                 turn.Turn().Text() + ")";
        Forget();
        return false;
    }
    return true;
}

bool PrefabMap::Load(std::FILE* stream) {
    error_.clear();
    problems_.clear();
    TextFile file;
    file.Attach(stream);
    if (!ReadLines(file)) {
        error_ = "read error";
        Forget();
        return false;
    }
    return Parse();
}

bool PrefabMap::LoadText(std::string_view text) {
    error_.clear();
    problems_.clear();
    lines.clear();
    MapLine::ForEachLine(text, [this](std::string_view line) { lines.emplace_back(line); });
    text_ = text;
    return Parse();
}

bool PrefabMap::ReadLines(const std::string& path) {
    lines.clear();
    TextFile file;
    if (!file.Open(path, "rb")) {
        error_ = "cannot open " + path + ": " + file.Error();
        return false;
    }
    if (!ReadLines(file)) {
        error_ = "cannot read " + path + ": read error";
        return false;
    }
    return true;
}

// The whole file is read at once and split at line ends: LF, CR LF and a CR
// on its own alike; a byte-order mark at its start is skipped.
bool PrefabMap::ReadLines(TextFile& file) {
    lines.clear();
    if (!file.IsOpen()) return false;
    std::string text;
    const long remaining = file.RemainingBytes();
    if (remaining > 0) text.reserve(static_cast<std::size_t>(remaining));
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.Stream());
        if (n == 0) break;
        text.append(buffer, n);
    }
    if (file.ReadFailed()) return false;
    MapLine::ForEachLine(text, [this](std::string_view line) { lines.emplace_back(line); });
    text_ = std::move(text);
    return true;
}

// The map library reads the text first, through the tokenizer every map
// reader shares, so that the copy takes the files the model takes and
// refuses the others with its message. Blocks at depth 1 are entities, at
// depth 2 brushes; only the first character of a trimmed line opens or
// closes a block, so a map whose items share lines is copied from the
// library's writing of it, one item per line.
bool PrefabMap::Parse() {
    entities.clear();
    entity_lines_.clear();
    problems_.clear();
    // The model's refusal is told unless the copy finds a coordinate that
    // is no number, which it names more plainly.
    std::string refused;
    if (!model_read_ && !ReadAsTheModel()) refused = error_;
    text_ = std::string();
    int depth = 0;
    Entity current;
    std::size_t opened_at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const std::string_view trimmed = MapLine::Trim(line);
        if (trimmed.size() != line.size()) line.assign(trimmed.data(), trimmed.size());
        const MapLine::Kind kind = MapLine::Classify(line);
        if (kind == MapLine::Kind::OpenBrace) {
            if (depth == 0) opened_at = i + 1;
            ++depth;
        } else if (kind == MapLine::Kind::CloseBrace) {
            if (depth == 0) {
                problems_.push_back("line " + std::to_string(i + 1) +
                                    ": a \"}\" that closes no block is ignored");
                continue;
            }
            if (--depth == 0) {
                current.push_back(line);
                entities.push_back(std::move(current));
                entity_lines_.push_back(opened_at);
                current.clear();
                continue;
            }
        }
        if (depth > 0) current.push_back(line);
    }
    if (!current.empty())
        problems_.push_back("line " + std::to_string(opened_at) +
                            ": the entity opened here is never closed and is left out");
    has_world_ = false;
    for (const Entity& entity : entities)
        has_world_ = has_world_ || EqualsIgnoringCase(ClassNameOf(entity), "worldspawn");
    CollectNames();
    if (!CompileBlocks() || !refused.empty()) {
        if (error_.empty()) error_ = refused;
        if (!refused.empty()) problems_.clear();
        Forget();
        return false;
    }
    return true;
}

bool PrefabMap::ReadAsTheModel() {
    // The text the lines were split from, else the lines joined again.
    std::string text = std::move(text_);
    if (text.empty()) {
        std::size_t size = 0;
        for (const std::string& line : lines) size += line.size() + 1;
        text.reserve(size);
        for (const std::string& line : lines) (text += line) += '\n';
    }
    int shared = 0;
    if (const Status checked = MapGeometry::Check(text, "", &shared); !checked) {
        error_ = checked.Text();  // "line LINE: problem"
        return false;
    }
    if (shared == 0) return true;
    MapGeometry model;
    model.Parse(text, "");
    problems_.push_back("line " + std::to_string(shared) +
                        ": items share a line or one spans lines; the map is copied one item "
                        "per line (its comments left out)");
    lines.clear();
    MapLine::ForEachLine(model.Write(), [this](std::string_view line) { lines.emplace_back(line); });
    return true;
}

void PrefabMap::Forget() {
    entities.clear();
    entity_lines_.clear();
    defined_names_.clear();
    used_names_.clear();
    slot_names_.clear();
    shared_.clear();
    has_world_ = valve220_faces_ = standard_faces_ = false;
    for (Block* b : {&world_first_, &world_later_, &entities_first_, &entities_later_}) *b = Block{};
}

void PrefabMap::CollectNames() {
    defined_names_.clear();
    used_names_.clear();
    for (const Entity& entity : entities) {
        for (const std::string& line : entity) {
            MapLine::KeyValue kv;
            if (!MapLine::SplitKeyValue(line, kv)) continue;
            const std::string_view key = kv.Key(line), value = kv.Value(line);
            if (value.empty() || !IsNameKey(key)) continue;
            used_names_.emplace(value);
            if (IsDefiningKey(key)) defined_names_.emplace(value);
        }
    }
    slot_names_.assign(defined_names_.begin(), defined_names_.end());
    shared_.assign(slot_names_.size(), false);
}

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
        MapBrush brush;
        bool in_brush = false;
        for (std::size_t i = 0; i < entity.size(); ++i) {
            const std::string& line = entity[i];
            const std::size_t line_number = entity_lines_[e] + i;
            const int before = depth;
            const std::string_view prefix =
                MapIndenter::Prefix(depth, line.empty() ? '\0' : line[0]);
            if (depth == 0 && before > 0 && world) break;  // the world's closing brace
            if (depth == 2 && before == 1 && line[0] == '{') {
                for (Block* b : whole)
                    if (b) ++b->counts.brushes;
                for (Block* b : brushes_only)
                    if (b) ++b->counts.brushes;
                brush = MapBrush{};
                in_brush = true;
            }
            const bool inside_brushes = before >= 2 || depth >= 2;
            if (!Compile(line, line_number, context, compiled)) return finish(false);
            for (Block* b : whole)
                if (b) Append(*b, prefix, compiled);
            if (inside_brushes)
                for (Block* b : brushes_only)
                    if (b) Append(*b, prefix, compiled);
            // The corners of the entity's brushes and its origin, for the
            // range of coordinates the copies reach. A plane's points are
            // its line's first nine slots.
            if (in_brush && depth == 2 && !line.empty() && line[0] == '(') {
                MapPlane plane;
                for (int k = 0; k < 9; ++k) {
                    Vec3& point = plane.points[k / 3];
                    (k % 3 == 0 ? point.x : k % 3 == 1 ? point.y : point.z) =
                        compiled.slots[static_cast<std::size_t>(k)].number.Value();
                }
                brush.planes.push_back(plane);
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
    return finish(true);
}

// Writes the line's text as the flush layout has it, each number of a plane
// or origin line as a slot, and the suffix place of a defined name.
bool PrefabMap::Compile(std::string_view line, std::size_t line_number, CompileContext& context,
                        Block& block) {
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
    if (kind == MapLine::Kind::Plane) {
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
    const auto flush_base = static_cast<std::uint32_t>(block.flush.size());
    const auto indented_base = static_cast<std::uint32_t>(block.indented.size());
    for (Slot s : line.slots) {
        s.indented_at = indented_base + s.flush_at;
        s.flush_at += flush_base;
        block.slots.push_back(s);
    }
    block.flush += line.flush;
    block.indented += line.flush;
}

bool PrefabMap::FindEntityContaining(const std::string& text, Entity& out) const {
    out.clear();
    for (const Entity& entity : entities) {
        for (const std::string& line : entity) {
            if (line.find(text) != std::string::npos) {
                out = entity;
                return true;
            }
        }
    }
    return false;
}

bool PrefabMap::ReadKeyValue(const std::string& line, std::string* key, std::string* value) {
    MapLine::KeyValue kv;
    if (!MapLine::SplitKeyValue(line, kv)) return false;
    if (key) *key = std::string(kv.Key(line));
    if (value) *value = std::string(kv.Value(line));
    return true;
}

std::string PrefabMap::ClassName(const Entity& entity) { return ClassNameOf(entity); }

PrefabMap::Offset PrefabMap::OffsetFor(const GridPos& pos) const {
    return {{std::int64_t{pos.x} * quantum_units.x + level_offset.x,
             std::int64_t{pos.y} * quantum_units.y + level_offset.y,
             std::int64_t{pos.z} * quantum_units.z + level_offset.z}};
}

// Copies the block's text, each number moved by the offset of its axis and
// each defined name given the suffix unless it is shared.
void PrefabMap::Emit(const Block& block, std::string& out, const Offset& offset, Layout layout,
                     std::string_view name_suffix, MapStats* stats) const {
    const bool indented = layout == Layout::Indented;
    const std::string& text = indented ? block.indented : block.flush;
    // Room for the text and the longest numbers and suffixes is made first;
    // the copy then writes straight into it and gives back what it left over.
    const std::size_t start = out.size();
    const std::size_t slot_room = std::max(MapWriter::MAX_NUMBER_TEXT, name_suffix.size());
    out.resize(start + text.size() + block.slots.size() * slot_room);
    char* to = out.data() + start;
    const char* from = text.data();
    for (const Slot& s : block.slots) {
        const char* at = text.data() + (indented ? s.indented_at : s.flush_at);
        std::memcpy(to, from, static_cast<std::size_t>(at - from));
        to += at - from;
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
    const std::size_t rest = static_cast<std::size_t>(text.data() + text.size() - from);
    std::memcpy(to, from, rest);
    to += rest;
    out.resize(static_cast<std::size_t>(to - out.data()));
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

bool PrefabMap::WriteWorldBrushes(std::string& out, const GridPos& pos, bool first_module,
                                  MapStats* stats, Layout layout) const {
    Emit(first_module ? world_first_ : world_later_, out, OffsetFor(pos), layout, {}, stats);
    return true;
}

bool PrefabMap::WriteEntities(std::string& out, const GridPos& pos, bool first_module,
                              const std::string& name_suffix, MapStats* stats,
                              Layout layout) const {
    Emit(first_module ? entities_first_ : entities_later_, out, OffsetFor(pos), layout,
         name_suffix, stats);
    return true;
}

// An origin line is a key/value line whose key is origin; a plane line is
// one whose first character is "(". Each number is moved along its axis.
void PrefabMap::TranslateLine(std::string& line, const GridPos& pos, MapStats* stats) const {
    Block block;
    CompileContext context;
    Compile(line, 0, context, block);
    block.flush.pop_back();  // the line feed
    const Offset offset = OffsetFor(pos);
    std::string moved;
    Emit(block, moved, offset, Layout::FlushLeft, {}, nullptr);
    if (stats)
        for (const Slot& s : block.slots)
            if (s.name < 0) stats->AddCoordinate(s.number.Value() + static_cast<double>(offset.axis[s.axis]));
    line = std::move(moved);
}
