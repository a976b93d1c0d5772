#include "mapfile/map_geometry.h"

#include <cmath>
#include <limits>
#include <sstream>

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

    // The text's entities; on failure the problem and its line, the file
    // named as name.
    Status Run(const std::string& name) {
        if (!Advance() || !ReadEntities()) return Status::Failure(message_, name).AtLine(line_);
        return Status::Ok();
    }

    int first_layout_break = 0;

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
        if (first_layout_break == 0 && (start == last_item_line_ || start != end))
            first_layout_break = start;
        last_item_line_ = end;
    }

    bool ReadEntity() {
        MapEntity entity;
        entity.line = token_.line;
        Item(token_.line, token_.line);
        Tell(SinkItem::OpenEntity);
        if (!Advance()) return false;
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
    int last_item_line_ = 0;
};

}  // namespace

const std::string* MapEntity::Value(const std::string& key) const {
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
    if (!(in >> parts[0] >> parts[1] >> parts[2]) || (in >> extra)) return false;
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

Status MapGeometry::Load(const std::string& path) {
    std::string text;
    if (!platform::ReadFile(path, text)) {
        entities.clear();
        return Status::Failure("cannot read", path, platform::LastErrorText());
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

const MapEntity* MapGeometry::World() const {
    for (const MapEntity& e : entities)
        if (e.ClassName() == "worldspawn") return &e;
    return nullptr;
}
