#include "client/prefab_map.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "foundation/settings.h"

namespace {

// The white space that trimming removes.
bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void Trim(std::string& s) {
    std::size_t end = s.size();
    while (end > 0 && IsTrimmed(s[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsTrimmed(s[begin])) ++begin;
    s = s.substr(begin, end - begin);
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the key and the value of a key/value line lie: "key" "value".
struct KeyValueSpan {
    std::size_t key_begin = 0, key_end = 0, value_begin = 0, value_end = 0;
};

bool FindKeyValue(std::string_view line, KeyValueSpan& span) {
    if (line.empty() || line[0] != '"') return false;
    const std::size_t key_end = line.find('"', 1);
    if (key_end == std::string::npos) return false;
    std::size_t open = key_end + 1;
    while (open < line.size() && (line[open] == ' ' || line[open] == '\t')) ++open;
    if (open >= line.size() || line[open] != '"') return false;
    const std::size_t value_end = line.find('"', open + 1);
    if (value_end == std::string::npos) return false;
    span = {1, key_end, open + 1, value_end};
    return true;
}

// A coordinate as read: an integer when the text held only digits, so that
// integers are moved and written exactly; otherwise a decimal number.
struct Coordinate {
    bool integral = true;
    std::int64_t whole = 0;
    double real = 0.0;
};

// The most digits an integer coordinate may have to be moved as an integer;
// longer ones are moved as decimal numbers.
constexpr std::size_t MAX_INTEGER_DIGITS = 15;

// Reads a part as a number: optional white space, an optional sign, digits
// with an optional fraction and exponent; reading stops at the first other
// character. A part without digits, or out of range, reads as 0.
Coordinate ReadNumber(std::string_view part) {
    Coordinate c;
    std::size_t i = 0;
    while (i < part.size() && IsTrimmed(part[i])) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    const char* begin = part.data() + i;
    const char* end = part.data() + part.size();
    // The integer value is gathered while the digits are counted; it is
    // used only when there are at most MAX_INTEGER_DIGITS of them.
    std::size_t digits = 0;
    std::int64_t whole = 0;
    while (begin + digits < end && IsDigit(begin[digits])) {
        if (digits < MAX_INTEGER_DIGITS) whole = whole * 10 + (begin[digits] - '0');
        ++digits;
    }
    const char after = begin + digits < end ? begin[digits] : '\0';
    const bool decimal = after == '.' || after == 'e' || after == 'E';
    if (digits == 0 && !(after == '.' && begin + 1 < end && IsDigit(begin[1]))) return c;
    if (!decimal && digits <= MAX_INTEGER_DIGITS) {
        c.whole = negative ? -whole : whole;
        return c;
    }
    double v = 0.0;
    const auto result = std::from_chars(begin, end, v, std::chars_format::general);
    if (result.ec != std::errc{}) return c;
    c.integral = false;
    c.real = negative ? -v : v;
    return c;
}

// The most characters a moved coordinate takes.
constexpr std::size_t MAX_NUMBER_TEXT = 32;

// Moves a coordinate and writes it at to in its shortest exact form: an
// integer as an integer, a decimal number in the fewest digits that read
// back the same. Returns the end of what it wrote (at most MAX_NUMBER_TEXT).
char* WriteMoved(char* to, const Coordinate& c, std::int64_t offset, MapStats* stats) {
    char* const end = to + MAX_NUMBER_TEXT;
    if (c.integral) {
        const std::int64_t v = c.whole + offset;
        if (stats) stats->AddCoordinate(static_cast<double>(v));
        return std::to_chars(to, end, v).ptr;
    }
    const double v = c.real + static_cast<double>(offset);
    if (stats) stats->AddCoordinate(v);
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        return std::to_chars(to, end, static_cast<std::int64_t>(v)).ptr;
    return std::to_chars(to, end, v).ptr;
}

// Writes text at to and returns its end.
char* WriteText(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// The separators between the numbers of an origin value and of a plane line.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsPlaneSeparator(char c) { return c == ' ' || c == '\t' || c == '(' || c == ')'; }

// Splits text at the separators (runs count as one) into at most count
// parts; *stop is set to the index just past the last part.
template <typename IsSeparator>
std::size_t SplitParts(std::string_view text, IsSeparator is_separator, std::string_view* parts,
                       std::size_t count, std::size_t* stop) {
    std::size_t found = 0;
    std::size_t i = 0;
    while (found < count) {
        while (i < text.size() && is_separator(text[i])) ++i;
        if (i >= text.size()) break;
        const std::size_t start = i;
        while (i < text.size() && !is_separator(text[i])) ++i;
        parts[found++] = text.substr(start, i - start);
    }
    *stop = i;
    return found;
}

bool IsNameKey(std::string_view key) {
    static const char* const KEYS[] = {"targetname",  "target",       "killtarget", "pathtarget",
                                       "deathtarget", "combattarget", "team"};
    for (const char* k : KEYS)
        if (key == k) return true;
    return false;
}

}  // namespace

PrefabMap::PrefabMap()
    : quantum_units{TheSettings().summary.quantum_unit_x, TheSettings().summary.quantum_unit_y,
                    TheSettings().summary.quantum_unit_z} {}

bool PrefabMap::Load(const std::string& path) {
    error_.clear();
    problems_.clear();
    if (!ReadLines(path)) {
        entities.clear();
        defined_names_.clear();
        return false;
    }
    return Parse();
}

bool PrefabMap::Load(std::FILE* stream) {
    error_.clear();
    problems_.clear();
    TextFile file;
    file.Attach(stream);
    if (!ReadLines(file)) {
        error_ = "read error";
        entities.clear();
        defined_names_.clear();
        return false;
    }
    return Parse();
}

bool PrefabMap::ReadLines(const std::string& path) {
    lines.clear();
    TextFile file;
    if (!file.Open(path, "rt")) {
        error_ = "cannot open " + path + ": " + file.Error();
        return false;
    }
    if (!ReadLines(file)) {
        error_ = "cannot read " + path + ": read error";
        return false;
    }
    return true;
}

// Every raw line is split at line ends: LF, CR LF and a CR on its own alike.
bool PrefabMap::ReadLines(TextFile& file) {
    lines.clear();
    std::string raw;
    while (file.ReadRawLine(raw)) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\r' && raw[i] != '\n') continue;
            lines.push_back(raw.substr(start, i - start));
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            start = i + 1;
        }
        if (start < raw.size()) lines.push_back(raw.substr(start));
    }
    return !file.ReadFailed();
}

// Blocks at depth 1 are entities, at depth 2 brushes; only the first
// character of a trimmed line opens or closes a block.
bool PrefabMap::Parse() {
    entities.clear();
    problems_.clear();
    int depth = 0;
    Entity current;
    std::size_t opened_at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        Trim(line);
        if (!line.empty() && line[0] == '{') {
            if (depth == 0) opened_at = i + 1;
            ++depth;
        } else if (!line.empty() && line[0] == '}') {
            if (depth == 0) {
                problems_.push_back("line " + std::to_string(i + 1) +
                                    ": a \"}\" that closes no block is ignored");
                continue;
            }
            if (--depth == 0) {
                current.push_back(line);
                entities.push_back(std::move(current));
                current.clear();
                continue;
            }
        }
        if (depth > 0) current.push_back(line);
    }
    if (!current.empty())
        problems_.push_back("line " + std::to_string(opened_at) +
                            ": the entity opened here is never closed and is left out");
    CollectDefinedNames();
    return true;
}

void PrefabMap::CollectDefinedNames() {
    defined_names_.clear();
    for (const Entity& entity : entities) {
        for (const std::string& line : entity) {
            std::string key, value;
            if (ReadKeyValue(line, &key, &value) && (key == "targetname" || key == "team") &&
                !value.empty())
                defined_names_.insert(value);
        }
    }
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
    KeyValueSpan span;
    if (!FindKeyValue(line, span)) return false;
    if (key) *key = line.substr(span.key_begin, span.key_end - span.key_begin);
    if (value) *value = line.substr(span.value_begin, span.value_end - span.value_begin);
    return true;
}

std::string PrefabMap::ClassName(const Entity& entity) {
    for (const std::string& line : entity) {
        std::string key, value;
        if (ReadKeyValue(line, &key, &value) && key == "classname") return value;
    }
    return {};
}

bool PrefabMap::HasWorldEntity() const {
    for (const Entity& entity : entities)
        if (EqualsIgnoringCase(ClassName(entity), "worldspawn")) return true;
    return false;
}

// Every world entity of the prefab contributes its brushes; only the first,
// and only with first_module, also its opening brace and key/value lines.
bool PrefabMap::WriteWorldBrushes(std::string& out, const GridPos& pos, bool first_module,
                                  MapStats* stats) const {
    bool with_keys = first_module;
    for (const Entity& entity : entities) {
        if (!EqualsIgnoringCase(ClassName(entity), "worldspawn")) continue;
        WriteWorldEntity(entity, out, pos, with_keys, stats);
        with_keys = false;
    }
    return true;
}

// Without keys only the lines inside brushes are written, so that the
// assembled map keeps a single set of world keys.
void PrefabMap::WriteWorldEntity(const Entity& entity, std::string& out, const GridPos& pos,
                                 bool with_keys, MapStats* stats) const {
    if (with_keys && stats) ++stats->entities;
    int depth = 0;
    for (const std::string& line : entity) {
        const int before = depth;
        if (!line.empty() && line[0] == '{') ++depth;
        if (!line.empty() && line[0] == '}') --depth;
        if (depth == 0 && before > 0) break;
        if (depth == 2 && before == 1 && stats) ++stats->brushes;
        if (!with_keys && before < 2 && depth < 2) continue;
        AppendTranslated(out, line, pos, stats);
        out += '\n';
    }
}

bool PrefabMap::WriteEntities(std::string& out, const GridPos& pos, bool first_module,
                              const std::string& name_suffix, MapStats* stats) const {
    // Only a prefab that defines names has lines to rename; the others are
    // translated straight from their lines.
    const bool renaming = !name_suffix.empty() && !defined_names_.empty();
    std::string moved;
    for (const Entity& entity : entities) {
        const std::string class_name = ClassName(entity);
        const bool player_start = EqualsIgnoringCase(class_name, "info_player_start");
        if (!first_module && player_start) continue;
        if (EqualsIgnoringCase(class_name, "worldspawn")) continue;
        // Marks of where the gameplay stage may place things; never part of a level.
        if (EqualsIgnoringCase(class_name, "info_velloran_spot")) continue;
        if (stats) {
            ++stats->entities;
            if (player_start) ++stats->player_starts;
        }
        int depth = 0;
        for (const std::string& line : entity) {
            if (!line.empty() && line[0] == '{' && ++depth == 2 && stats) ++stats->brushes;
            if (!line.empty() && line[0] == '}') --depth;
            if (renaming) {
                moved = line;
                RenameLine(moved, name_suffix);
                AppendTranslated(out, moved, pos, stats);
            } else {
                AppendTranslated(out, line, pos, stats);
            }
            out += '\n';
        }
    }
    return true;
}

void PrefabMap::RenameLine(std::string& line, const std::string& name_suffix) const {
    if (name_suffix.empty() || defined_names_.empty()) return;
    KeyValueSpan span;
    if (!FindKeyValue(line, span)) return;
    const std::string_view text(line);
    if (!IsNameKey(text.substr(span.key_begin, span.key_end - span.key_begin))) return;
    const std::string value = line.substr(span.value_begin, span.value_end - span.value_begin);
    if (defined_names_.count(value)) line.insert(span.value_end, name_suffix);
}

// An origin line is a key/value line whose key is origin; a plane line is
// one whose first character is "(". Each number is moved along its axis.
void PrefabMap::TranslateLine(std::string& line, const GridPos& pos, MapStats* stats) const {
    std::string moved;
    moved.reserve(line.size() + 16);
    AppendTranslated(moved, line, pos, stats);
    line = std::move(moved);
}

void PrefabMap::AppendTranslated(std::string& out, std::string_view line, const GridPos& pos,
                                 MapStats* stats) const {
    const std::int64_t offset[3] = {std::int64_t{pos.x} * quantum_units.x,
                                    std::int64_t{pos.y} * quantum_units.y,
                                    std::int64_t{pos.z} * quantum_units.z};
    if (line.empty() || (line[0] != '(' && line[0] != '"')) {
        out += line;
        return;
    }
    if (line[0] == '"') {
        KeyValueSpan span;
        if (!FindKeyValue(line, span) ||
            line.substr(span.key_begin, span.key_end - span.key_begin) != "origin") {
            out += line;
            return;
        }
        std::string_view parts[3];
        std::size_t stop = 0;
        const std::string_view value =
            line.substr(span.value_begin, span.value_end - span.value_begin);
        SplitParts(value, IsBlank, parts, 3, &stop);
        char text[3 * (MAX_NUMBER_TEXT + 1) + 32];
        char* to = WriteText(text, "\"origin\"        \"");
        for (int i = 0; i < 3; ++i) {
            if (i > 0) *to++ = ' ';
            to = WriteMoved(to, ReadNumber(parts[i]), offset[i], stats);
        }
        *to++ = '"';
        out.append(text, static_cast<std::size_t>(to - text));
        return;
    }
    std::string_view parts[9];
    std::size_t stop = 0;
    const std::size_t found = SplitParts(line, IsPlaneSeparator, parts, 9, &stop);
    // The tail starts after the character that ended the ninth number, skips
    // any ")" there, and runs to the next ")".
    std::size_t tail_begin = found == 9 && stop < line.size() ? stop + 1 : line.size();
    while (tail_begin < line.size() && line[tail_begin] == ')') ++tail_begin;
    std::size_t tail_end = line.find(')', tail_begin);
    if (tail_end == std::string_view::npos) tail_end = line.size();
    char text[9 * (MAX_NUMBER_TEXT + 5) + 8];
    char* to = text;
    for (int i = 0; i < 9; ++i) {
        to = WriteText(to, i % 3 == 0 ? (i == 0 ? "( " : " ) ( ") : " ");
        to = WriteMoved(to, ReadNumber(parts[i]), offset[i % 3], stats);
    }
    to = WriteText(to, " )");
    out.append(text, static_cast<std::size_t>(to - text));
    out += line.substr(tail_begin, tail_end - tail_begin);
}
