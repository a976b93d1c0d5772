#include "mapfile/map_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "foundation/parallel_for.h"
#include "mapfile/map_item_sink.h"
#include "mapfile/map_number.h"
#include "mapfile/map_tokenizer.h"
#include "mapfile/map_writer.h"
#include "platform/files.h"

namespace {

using Token = MapTokenizer::Token;
using TokenKind = MapTokenizer::Kind;

bool ParseNumber(std::string_view word, double& value) { return MapNumber::Parse(word, value); }

std::string Describe(const Token& t) { return MapTokenizer::Describe(t); }

// Recursive-descent reader over the tokens: entities, pairs, brushes, planes.
class Parser {
   public:
    // With no map, the text is only checked: nothing is kept; a sink is
    // told every item.
    Parser(std::string_view text, MapGeometry* map, MapItemSink* sink = nullptr)
        : tokens_(text), map_(map), sink_(sink) {}
    // For a part of a text, from its line first_line on (see RunPart).
    Parser(std::string_view part, int first_line, MapGeometry* map)
        : tokens_(part, first_line), map_(map), sink_(nullptr) {}

    // The text's entities; on failure the problem and its line, the file
    // named as name.
    Status Run(const std::string& name) {
        if (!Advance() || !ReadEntities()) return Status::Failure(message_, name).AtLine(line_);
        return Status::Ok();
    }

    // Reads a part of a text as the whole text's reading would meet it: a
    // part after the first starts inside an entity, with a brush; any part
    // may end inside an entity, between its items. The entity it starts in
    // (its keys and brushes from here on) comes first in map->entities, and
    // the one it ends in, if any, last. False on anything else, and on any
    // problem.
    bool RunPart(bool starts_inside) {
        part_ = true;
        if (!Advance()) return false;
        if (starts_inside) {
            if (token_.kind != TokenKind::OpenBrace) return false;
            MapEntity entity;
            if (!ReadItems(entity)) return false;
        }
        return ReadEntities();
    }

    int first_layout_break = 0;
    // Where the items of a part start and end (see Item).
    int first_item_line = 0, last_item_line = 0;
    bool ends_inside = false;

   private:
    bool ReadEntities() {
        while (token_.kind != TokenKind::End) {
            if (token_.kind != TokenKind::OpenBrace)
                return Problem("expected '{' to open an entity, found " + Describe(token_));
            if (!ReadEntity()) return false;
        }
        return true;
    }
    bool Problem(const std::string& why) { return ProblemAt(token_.line, why); }
    bool ProblemAt(int line, const std::string& why) {
        message_ = why;
        line_ = line;
        return false;
    }
    bool Advance() {
        tokens_.Next(token_);
        return token_.kind != TokenKind::UnclosedString ||
               Problem("string not closed on its line");
    }

    using SinkItem = MapItemSink::Item;
    // Tells the sink of an item of one token: a brace.
    void Tell(SinkItem item) {
        if (sink_) sink_->OnItem(item, token_.line, token_.text.data(), token_.text.data() + 1, nullptr);
    }
    // One past the text of the current token (a string's closing quote included).
    const char* TokenEnd() const {
        return token_.text.data() + token_.text.size() + (token_.kind == TokenKind::String ? 1 : 0);
    }

    // Notes an item that ran from line `start` to line `end`.
    void Item(int start, int end) {
        if (first_layout_break == 0 && (start == last_item_line || start != end))
            first_layout_break = start;
        if (first_item_line == 0) first_item_line = start;
        last_item_line = end;
    }

    bool ReadEntity() {
        MapEntity entity;
        entity.line = token_.line;
        Item(token_.line, token_.line);
        Tell(SinkItem::OpenEntity);
        if (!Advance()) return false;
        return ReadItems(entity);
    }

    // The keys and brushes of an entity up to its '}' (or a part's end).
    bool ReadItems(MapEntity& entity) {
        for (;;) {
            switch (token_.kind) {
                case TokenKind::CloseBrace:
                    Item(token_.line, token_.line);
                    Tell(SinkItem::CloseEntity);
                    if (map_) map_->entities.push_back(std::move(entity));
                    return Advance();
                case TokenKind::String: {
                    const int start = token_.line;
                    const std::string_view key = token_.text;
                    if (!Advance()) return false;
                    if (token_.kind != TokenKind::String)
                        return Problem("expected the value of key \"" + std::string(key) +
                                       "\", found " + Describe(token_));
                    Item(start, token_.line);
                    if (sink_) sink_->OnItem(SinkItem::KeyValue, start, key.data() - 1, TokenEnd(), nullptr);
                    if (map_) entity.keys.emplace_back(std::string(key), std::string(token_.text));
                    if (!Advance()) return false;
                    break;
                }
                case TokenKind::OpenBrace: {
                    MapBrush brush;
                    if (!ReadBrush(brush)) return false;
                    if (map_) entity.brushes.push_back(std::move(brush));
                    break;
                }
                case TokenKind::End:
                    if (part_) {
                        ends_inside = true;
                        if (map_) map_->entities.push_back(std::move(entity));
                        return true;
                    }
                    return Problem("entity opened on line " + std::to_string(entity.line) +
                                   " is not closed");
                default:
                    return Problem("expected a key/value pair, a brush or '}', found " +
                                   Describe(token_));
            }
        }
    }

    bool ReadBrush(MapBrush& brush) {
        brush.line = token_.line;
        // Most brushes are boxes: room for their six planes at once.
        if (map_) brush.faces.reserve(6);
        Item(token_.line, token_.line);
        Tell(SinkItem::OpenBrush);
        if (!Advance()) return false;
        for (;;) {
            if (token_.kind == TokenKind::CloseBrace) {
                Item(token_.line, token_.line);
                Tell(SinkItem::CloseBrush);
                return Advance();
            }
            if (token_.kind == TokenKind::OpenParen) {
                MapFace plane;
                if (!ReadFace(plane)) return false;
                if (map_) brush.faces.push_back(std::move(plane));
                continue;
            }
            if (token_.kind == TokenKind::End)
                return Problem("brush opened on line " + std::to_string(brush.line) +
                               " is not closed");
            if (token_.kind == TokenKind::Word &&
                (token_.text == "patchDef2" || token_.text == "brushDef"))
                return Problem("'" + std::string(token_.text) +
                               "' is not part of the Quake II map format");
            return Problem("expected a plane '(' or '}' in a brush, found " + Describe(token_));
        }
    }

    bool ReadFace(MapFace& plane) {
        plane.line = token_.line;
        const int start = token_.line;
        const char* const begin = token_.text.data();
        int coordinate = 0;
        for (Vec3& p : plane.points) {
            if (token_.kind != TokenKind::OpenParen)
                return Problem("expected '(' to open a plane point, found " + Describe(token_));
            double* coords[3] = {&p.x, &p.y, &p.z};
            for (double* c : coords) {
                if (!Advance()) return false;
                if (token_.kind != TokenKind::Word || !ParseNumber(token_.text, *c))
                    return Problem("expected a number in a plane point, found " + Describe(token_));
                if (sink_) {
                    face_.words[coordinate] = token_.text;
                    face_.values[coordinate] = *c;
                }
                ++coordinate;
            }
            if (!Advance()) return false;
            if (token_.kind != TokenKind::CloseParen)
                return Problem("expected ')' after three numbers, found " + Describe(token_));
            face_.points_end = token_.text.data() + 1;
            if (!Advance()) return false;
        }
        if (token_.kind != TokenKind::Word && token_.kind != TokenKind::String)
            return Problem("expected a texture name after the plane points, found " +
                           Describe(token_));
        if (map_) plane.texture = token_.text;
        int end = token_.line;
        const char* text_end = TokenEnd();
        if (!Advance()) return false;
        if (token_.kind == TokenKind::OpenBracket) {
            plane.valve220 = true;
            for (int a = 0; a < 2; ++a) {
                if (a > 0 && token_.kind != TokenKind::OpenBracket)
                    return Problem("expected '[' to open the v axis of a Valve 220 face, found " +
                                   Describe(token_));
                for (double& v : plane.axes[a]) {
                    if (!Advance()) return false;
                    if (token_.kind != TokenKind::Word || !ParseNumber(token_.text, v))
                        return Problem("expected a number in a texture axis, found " +
                                       Describe(token_));
                }
                if (!Advance()) return false;
                if (token_.kind != TokenKind::CloseBracket)
                    return Problem("expected ']' after a texture axis of four numbers, found " +
                                   Describe(token_));
                end = token_.line;
                text_end = TokenEnd();
                if (!Advance()) return false;
            }
        }
        // The parameters are gathered in a list kept from plane to plane and
        // copied once into a kept plane, at their size.
        std::vector<double>& params = scratch_params_;
        params.clear();
        while (token_.kind == TokenKind::Word) {
            double v = 0;
            if (!ParseNumber(token_.text, v))
                return Problem("expected a texture parameter (a number), found " +
                               Describe(token_));
            params.push_back(v);
            end = token_.line;
            text_end = TokenEnd();
            if (!Advance()) return false;
        }
        // After offsets (Standard only), rotation and scales: contents, flags, value.
        const std::size_t before_surface = plane.valve220 ? 3 : 5;
        if (params.size() == before_surface + 3) {
            int* fields[3] = {&plane.contents, &plane.flags, &plane.value};
            for (int i = 0; i < 3; ++i) {
                const double v = params[before_surface + i];
                // Flags are bit sets: editors write them signed or unsigned.
                if (std::nearbyint(v) != v || v < std::numeric_limits<std::int32_t>::min() ||
                    v > std::numeric_limits<std::uint32_t>::max())
                    return ProblemAt(start,
                                     "the face's contents, flags and value must be whole "
                                     "numbers, found " + MapWriter::FormatNumber(v));
                *fields[i] = static_cast<int>(static_cast<std::uint32_t>(
                    static_cast<std::int64_t>(v)));
            }
            plane.has_surface = true;
        }
        if (map_) plane.texture_params.assign(params.begin(), params.end());
        Item(start, end);
        if (sink_) sink_->OnItem(SinkItem::Face, start, begin, text_end, &face_);
        return true;
    }

    MapTokenizer tokens_;
    MapGeometry* map_;
    MapItemSink* sink_;
    MapItemSink::Face face_;
    std::vector<double> scratch_params_;
    Token token_;
    std::string message_;
    int line_ = 0;  // of the problem
    bool part_ = false;
};

// The smallest part of a text worth reading on a thread of its own.
constexpr std::size_t PART_BYTES = 128 << 10;

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The first start of a line at or after from where a part of the text may
// start: a line holding only '{' whose next line starts with a plane's '('.
// Such a '{' can only open a brush in a text that reads without a problem
// (strings and comments end with their line, so a line always starts
// between tokens). npos when there is none.
std::size_t BrushLineAt(std::string_view text, std::size_t from) {
    const std::size_t size = text.size();
    for (std::size_t end = text.find('\n', from == 0 ? 0 : from - 1); end != std::string_view::npos;
         end = text.find('\n', end + 1)) {
        std::size_t p = end + 1;
        while (p < size && IsSpaceOrTab(text[p])) ++p;
        if (p == size || text[p] != '{') continue;
        ++p;
        while (p < size && IsSpaceOrTab(text[p])) ++p;
        if (p < size && text[p] == '\r') ++p;
        if (p == size || text[p] != '\n') continue;
        ++p;
        while (p < size && IsSpaceOrTab(text[p])) ++p;
        if (p < size && text[p] == '(') return end + 1;
    }
    return std::string_view::npos;
}

// The line ends in text as the tokenizer counts them: LF, CR LF, a lone CR.
int LineEnds(std::string_view text) {
    int ends = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (std::memchr(text.data(), '\r', text.size()))
        for (std::size_t i = 0; i < text.size(); ++i)
            ends += text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    return ends;
}

// Reads a large text in parts on up to threads threads, with the entities,
// lines and first layout break that one reading from the start gives. False
// (nothing kept) when the text does not divide, or some part has a problem
// or does not join the one before: one reading from the start then finds the
// problem and names it as it would.
bool ReadInParts(std::string_view text, unsigned threads, std::vector<MapEntity>& entities,
                 int& layout_break) {
    const std::size_t wanted = std::min<std::size_t>(threads, text.size() / PART_BYTES);
    if (wanted < 2) return false;
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < wanted; ++k) {
        const std::size_t at = BrushLineAt(text, std::max(k * (text.size() / wanted), starts.back() + 1));
        if (at == std::string_view::npos) break;
        starts.push_back(at);
    }
    if (starts.size() < 2) return false;
    starts.push_back(text.size());
    const std::size_t count = starts.size() - 1;
    std::vector<int> first_lines(count, 1);
    for (std::size_t k = 1; k < count; ++k)
        first_lines[k] = first_lines[k - 1] +
                         LineEnds(text.substr(starts[k - 1], starts[k] - starts[k - 1]));
    struct Part {
        MapGeometry map;
        bool read = false, ends_inside = false;
        int layout_break = 0, first_item_line = 0, last_item_line = 0;
    };
    std::vector<Part> parts(count);
    ParallelFor(
        count,
        [&](std::size_t k) {
            const std::string_view piece = text.substr(starts[k], starts[k + 1] - starts[k]);
            Parser parser = k == 0 ? Parser(piece, &parts[k].map)
                                   : Parser(piece, first_lines[k], &parts[k].map);
            Part& part = parts[k];
            part.read = parser.RunPart(k > 0);
            part.ends_inside = parser.ends_inside;
            part.layout_break = parser.first_layout_break;
            part.first_item_line = parser.first_item_line;
            part.last_item_line = parser.last_item_line;
        },
        threads);
    // Each part after the first carries on the entity the one before ended in.
    for (std::size_t k = 0; k < count; ++k)
        if (!parts[k].read || parts[k].ends_inside != (k + 1 < count)) return false;
    entities = std::move(parts[0].map.entities);
    layout_break = parts[0].layout_break;
    int last_item_line = parts[0].last_item_line;
    for (std::size_t k = 1; k < count; ++k) {
        std::vector<MapEntity>& more = parts[k].map.entities;
        MapEntity& open = entities.back();
        MapEntity& rest = more.front();
        open.keys.insert(open.keys.end(), std::make_move_iterator(rest.keys.begin()),
                         std::make_move_iterator(rest.keys.end()));
        open.brushes.insert(open.brushes.end(), std::make_move_iterator(rest.brushes.begin()),
                            std::make_move_iterator(rest.brushes.end()));
        entities.insert(entities.end(), std::make_move_iterator(more.begin() + 1),
                        std::make_move_iterator(more.end()));
        // The part's first item may break the layout against the last one before it.
        if (layout_break == 0)
            layout_break = parts[k].first_item_line == last_item_line ? last_item_line
                                                                       : parts[k].layout_break;
        last_item_line = parts[k].last_item_line;
    }
    return true;
}

}  // namespace

const std::string* MapEntity::Value(const std::string& key) const {
    // The result points into keys, so adding or removing pairs can leave it dangling.
    for (const auto& kv : keys)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

std::string MapEntity::ClassName() const {
    const std::string* v = Value("classname");
    return v ? *v : std::string();
}

bool MapEntity::Origin(Vec3& origin) const {
    const std::string* v = Value("origin");
    if (!v) return false;
    std::istringstream in(*v);
    std::string parts[3], extra;
    // The read into extra has to fail: "0 0 64" is accepted, "0 0 64 90" is not.
    if (!(in >> parts[0] >> parts[1] >> parts[2]) || (in >> extra)) return false;
    // Filled apart from the caller's vector, so that origin keeps its old value when a part is
    // malformed, as in "8 16 x".
    Vec3 o;
    if (!ParseNumber(parts[0], o.x) || !ParseNumber(parts[1], o.y) || !ParseNumber(parts[2], o.z))
        return false;
    origin = o;
    return true;
}

Status MapGeometry::Parse(const std::string& text, const std::string& name) {
    entities.clear();
    first_layout_break_ = 0;
    Parser parser(text, this);
    Status parsed = parser.Run(name);
    if (!parsed) {
        entities.clear();
        return parsed;
    }
    first_layout_break_ = parser.first_layout_break;
    return parsed;
}

Status MapGeometry::Check(std::string_view text, const std::string& name, int* layout_break) {
    Parser parser(text, nullptr);
    Status checked = parser.Run(name);
    if (checked && layout_break) *layout_break = parser.first_layout_break;
    return checked;
}

Status MapGeometry::Read(std::string_view text, const std::string& name, MapItemSink& sink,
                         int* layout_break) {
    Parser parser(text, nullptr, &sink);
    Status read = parser.Run(name);
    if (read && layout_break) *layout_break = parser.first_layout_break;
    return read;
}

Status MapGeometry::Load(const std::string& path, unsigned threads) {
    std::string text;
    if (const Status read = platform::ReadFile(path, text); !read) {
        entities.clear();
        return Status::Failure("cannot read", path, read.SystemError());
    }
    if (threads > 1) {
        entities.clear();
        first_layout_break_ = 0;
        if (ReadInParts(text, threads, entities, first_layout_break_)) return Status::Ok();
    }
    return Parse(text, path);
}

std::string MapGeometry::FormatNumber(double value) { return MapWriter::FormatNumber(value); }

std::string MapGeometry::Write() const {
    std::string out;
    for (const MapEntity& e : entities) {
        out += "{\n";
        for (const auto& kv : e.keys) MapWriter::AppendKeyValue(out, kv.first, kv.second);
        for (const MapBrush& b : e.brushes) {
            out += "{\n";
            for (const MapFace& p : b.faces) MapWriter::AppendFace(out, p);
            out += "}\n";
        }
        out += "}\n";
    }
    return out;
}

bool MapGeometry::HasValve220Faces() const {
    for (const MapEntity& e : entities)
        for (const MapBrush& b : e.brushes)
            for (const MapFace& p : b.faces)
                if (p.valve220) return true;
    return false;
}

bool MapGeometry::HasStandardFaces() const {
    for (const MapEntity& e : entities)
        for (const MapBrush& b : e.brushes)
            for (const MapFace& p : b.faces)
                if (!p.valve220) return true;
    return false;
}

// The pointer refers to an element of entities and holds only until that vector is changed.
const MapEntity* MapGeometry::World() const {
    for (const MapEntity& e : entities)
        if (e.ClassName() == "worldspawn") return &e;
    return nullptr;
}
