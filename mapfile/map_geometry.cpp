#include "mapfile/map_geometry.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/files.h"

namespace {

enum class TokenKind { OpenBrace, CloseBrace, OpenParen, CloseParen, String, Word, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    int line = 0;
};

// Splits map text into braces, parentheses, quoted strings and bare words,
// skipping white space and "//" comments.
class Tokenizer {
   public:
    explicit Tokenizer(const std::string& text) : text_(text) {}

    // Reads the next token; false (with *error set) on an unterminated string.
    bool Next(Token& token, std::string* error) {
        SkipBlanksAndComments();
        token.text.clear();
        token.line = line_;
        if (at_ >= text_.size()) {
            token.kind = TokenKind::End;
            return true;
        }
        const char c = text_[at_];
        switch (c) {
            case '{':
                return Single(token, TokenKind::OpenBrace);
            case '}':
                return Single(token, TokenKind::CloseBrace);
            case '(':
                return Single(token, TokenKind::OpenParen);
            case ')':
                return Single(token, TokenKind::CloseParen);
            default:
                break;
        }
        if (c == '"') {
            const std::size_t start = ++at_;
            while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\n') ++at_;
            if (at_ >= text_.size() || text_[at_] != '"') {
                *error = std::to_string(line_) + ": string not closed on its line";
                return false;
            }
            token.kind = TokenKind::String;
            token.text = text_.substr(start, at_ - start);
            ++at_;
            return true;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '(' &&
               text_[at_] != ')' && text_[at_] != '"')
            ++at_;
        token.kind = TokenKind::Word;
        token.text = text_.substr(start, at_ - start);
        return true;
    }

   private:
    static bool IsBlank(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    bool Single(Token& token, TokenKind kind) {
        token.kind = kind;
        token.text = std::string(1, text_[at_++]);
        return true;
    }

    void SkipBlanksAndComments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (IsBlank(c)) {
                ++at_;
            } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
    }

    const std::string& text_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// A decimal number filling the whole word; infinities and NaN are refused.
bool ParseNumber(const std::string& word, double& value) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

std::string Describe(const Token& t) {
    switch (t.kind) {
        case TokenKind::End:
            return "the end of the file";
        case TokenKind::String:
            return "\"" + t.text + "\"";
        default:
            return "'" + t.text + "'";
    }
}

// Recursive-descent reader over the tokens: entities, pairs, brushes, planes.
class Parser {
   public:
    Parser(const std::string& text, MapGeometry& map) : tokens_(text), map_(map) {}

    bool Run(std::string* error) {
        if (!Advance()) return Fail(error);
        while (token_.kind != TokenKind::End) {
            if (token_.kind != TokenKind::OpenBrace)
                return Fail(error, "expected '{' to open an entity, found " + Describe(token_));
            if (!ReadEntity()) return Fail(error);
        }
        return true;
    }

    int first_layout_break = 0;

   private:
    bool Fail(std::string* error, const std::string& why = std::string()) {
        if (!why.empty()) message_ = std::to_string(token_.line) + ": " + why;
        if (error) *error = message_;
        return false;
    }
    bool Problem(const std::string& why) {
        message_ = std::to_string(token_.line) + ": " + why;
        return false;
    }
    bool Advance() { return tokens_.Next(token_, &message_); }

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
        if (!Advance()) return false;
        for (;;) {
            switch (token_.kind) {
                case TokenKind::CloseBrace:
                    Item(token_.line, token_.line);
                    map_.entities.push_back(std::move(entity));
                    return Advance();
                case TokenKind::String: {
                    const int start = token_.line;
                    std::string key = token_.text;
                    if (!Advance()) return false;
                    if (token_.kind != TokenKind::String)
                        return Problem("expected the value of key \"" + key + "\", found " +
                                       Describe(token_));
                    Item(start, token_.line);
                    entity.keys.emplace_back(std::move(key), token_.text);
                    if (!Advance()) return false;
                    break;
                }
                case TokenKind::OpenBrace: {
                    MapBrush brush;
                    if (!ReadBrush(brush)) return false;
                    entity.brushes.push_back(std::move(brush));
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
        Item(token_.line, token_.line);
        if (!Advance()) return false;
        for (;;) {
            if (token_.kind == TokenKind::CloseBrace) {
                Item(token_.line, token_.line);
                return Advance();
            }
            if (token_.kind == TokenKind::OpenParen) {
                MapPlane plane;
                if (!ReadPlane(plane)) return false;
                brush.planes.push_back(std::move(plane));
                continue;
            }
            if (token_.kind == TokenKind::End)
                return Problem("brush opened on line " + std::to_string(brush.line) +
                               " is not closed");
            if (token_.kind == TokenKind::Word &&
                (token_.text == "patchDef2" || token_.text == "brushDef"))
                return Problem("'" + token_.text + "' is not part of the Quake II map format");
            return Problem("expected a plane '(' or '}' in a brush, found " + Describe(token_));
        }
    }

    bool ReadPlane(MapPlane& plane) {
        plane.line = token_.line;
        const int start = token_.line;
        for (Vec3& p : plane.points) {
            if (token_.kind != TokenKind::OpenParen)
                return Problem("expected '(' to open a plane point, found " + Describe(token_));
            double* coords[3] = {&p.x, &p.y, &p.z};
            for (double* c : coords) {
                if (!Advance()) return false;
                if (token_.kind != TokenKind::Word || !ParseNumber(token_.text, *c))
                    return Problem("expected a number in a plane point, found " + Describe(token_));
            }
            if (!Advance()) return false;
            if (token_.kind != TokenKind::CloseParen)
                return Problem("expected ')' after three numbers, found " + Describe(token_));
            if (!Advance()) return false;
        }
        if (token_.kind != TokenKind::Word && token_.kind != TokenKind::String)
            return Problem("expected a texture name after the plane points, found " +
                           Describe(token_));
        plane.texture = token_.text;
        int end = token_.line;
        if (!Advance()) return false;
        while (token_.kind == TokenKind::Word) {
            double v = 0;
            if (!ParseNumber(token_.text, v))
                return Problem("expected a texture parameter (a number), found " +
                               Describe(token_));
            plane.texture_params.push_back(v);
            end = token_.line;
            if (!Advance()) return false;
        }
        Item(start, end);
        return true;
    }

    Tokenizer tokens_;
    MapGeometry& map_;
    Token token_;
    std::string message_;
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

bool MapGeometry::Parse(const std::string& text, const std::string& name, std::string* error) {
    entities.clear();
    first_layout_break_ = 0;
    Parser parser(text, *this);
    std::string why;
    if (!parser.Run(&why)) {
        entities.clear();
        if (error) *error = name + ":" + why;
        return false;
    }
    first_layout_break_ = parser.first_layout_break;
    return true;
}

bool MapGeometry::Load(const std::string& path, std::string* error) {
    std::string text;
    if (!platform::ReadFile(path, text)) {
        entities.clear();
        if (error) *error = path + ": cannot read: " + platform::LastErrorText();
        return false;
    }
    return Parse(text, path, error);
}

std::string MapGeometry::FormatNumber(double value) {
    if (value == 0) return "0";
    if (std::nearbyint(value) == value && std::fabs(value) < 9007199254740992.0)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string MapGeometry::Write() const {
    std::string out;
    for (const MapEntity& e : entities) {
        out += "{\n";
        for (const auto& kv : e.keys) out += "\"" + kv.first + "\" \"" + kv.second + "\"\n";
        for (const MapBrush& b : e.brushes) {
            out += "{\n";
            for (const MapPlane& p : b.planes) {
                for (const Vec3& v : p.points)
                    out += "( " + FormatNumber(v.x) + " " + FormatNumber(v.y) + " " +
                           FormatNumber(v.z) + " ) ";
                out += p.texture;
                for (double t : p.texture_params) out += " " + FormatNumber(t);
                out += "\n";
            }
            out += "}\n";
        }
        out += "}\n";
    }
    return out;
}

const MapEntity* MapGeometry::World() const {
    for (const MapEntity& e : entities)
        if (e.ClassName() == "worldspawn") return &e;
    return nullptr;
}
