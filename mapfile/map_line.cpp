/*
 * Cuts single map lines into views and positions and reads numbers from the parts, with no state
 * kept between calls. Classify looks only at the first character, so a line has to be trimmed
 * before it; its kind then decides between SplitKeyValue and SplitPlane, while SplitOrigin takes
 * an origin's value. The splitters do not check that a part is numeric: ReadNumber does, and
 * reports the outcome in the Number's status. Positions count from the start of the view passed
 * in, so they must be applied to that same view, not to the untrimmed line.
 */
#include "mapfile/map_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Separators by table: one look-up a character.
struct CharTable {
    bool is[256] = {};
    constexpr CharTable(std::string_view chars) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed;
        // the look-ups below need it too.
        for (char c : chars) is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr CharTable BLANKS(" \t");
constexpr CharTable PLANE_SEPARATORS(" \t()");
struct IsBlank {
    bool operator()(char c) const { return BLANKS.is[static_cast<unsigned char>(c)]; }
};
struct IsPlaneSeparator {
    bool operator()(char c) const { return PLANE_SEPARATORS.is[static_cast<unsigned char>(c)]; }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is lowered, so word must be given in lower case.
bool EqualsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[i]) != word[i]) return false;
    return true;
}

// The spellings of a non-number that reading a double accepts: nan, nan(...),
// inf and infinity, in any case.
bool IsNonFiniteWord(std::string_view text) {
    if (EqualsNoCase(text, "inf") || EqualsNoCase(text, "infinity") || EqualsNoCase(text, "nan"))
        return true;
    return text.size() > 4 && EqualsNoCase(text.substr(0, 4), "nan(") && text.back() == ')';
}

// Splits text at the separators (runs count as one) into at most count
// parts; *stop is set to the index just past the last part.
template <typename IsSeparator>
std::size_t SplitParts(std::string_view text, IsSeparator is_separator, std::string_view* parts,
                       std::size_t count, std::size_t* stop) {
    // With fewer than count parts, the scan also passes any trailing separators and *stop is the
    // text's size. Entries of parts past the returned number are left untouched, so callers clear
    // them.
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

}  // namespace

std::string_view MapLine::Trim(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && IsTrimmed(line[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsTrimmed(line[begin])) ++begin;
    return line.substr(begin, end - begin);
}

std::string_view MapLine::WithoutByteOrderMark(std::string_view text) {
    if (text.size() >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF')
        text.remove_prefix(3);
    return text;
}

MapLine::Kind MapLine::Classify(std::string_view trimmed) {
    if (trimmed.empty()) return Kind::Other;
    switch (trimmed[0]) {
        case '{':
            return Kind::OpenBrace;
        case '}':
            return Kind::CloseBrace;
        case '(':
            return Kind::Plane;
        case '"': {
            KeyValue kv;
            // The positions found here are dropped; a caller that wants them calls SplitKeyValue
            // again.
            return SplitKeyValue(trimmed, kv) ? Kind::KeyValue : Kind::Other;
        }
        default:
            return Kind::Other;
    }
}

// There are no escapes: the next double quote ends the key or value, even after a backslash. For
// "a" "bc" the key is [1, 2) and the value [5, 7). Text after the closing quote is ignored, and kv
// is unchanged on failure.
bool MapLine::SplitKeyValue(std::string_view line, KeyValue& kv) {
    if (line.empty() || line[0] != '"') return false;
    const std::size_t key_end = line.find('"', 1);
    if (key_end == std::string_view::npos) return false;
    std::size_t open = key_end + 1;
    while (open < line.size() && IsBlank()(line[open])) ++open;
    if (open >= line.size() || line[open] != '"') return false;
    const std::size_t value_end = line.find('"', open + 1);
    if (value_end == std::string_view::npos) return false;
    kv = {1, key_end, open + 1, value_end};
    return true;
}

void MapLine::SplitPlane(std::string_view line, Plane& plane) {
    std::size_t stop = 0;
    // Parentheses only separate here, so their pairing is not checked, and in a line with too few
    // coordinates the texture's words are taken as numbers.
    plane.count = SplitParts(line, IsPlaneSeparator(), plane.numbers, 9, &stop);
    for (std::size_t i = plane.count; i < 9; ++i) plane.numbers[i] = {};
    // The tail starts past the ')' that closes the third point, however many
    // blanks stand before it.
    const std::size_t close = plane.count == 9 ? line.find(')', stop) : std::string_view::npos;
    // Without a close, both tail positions become the line's size, which makes the tail empty yet
    // still valid for substr.
    std::size_t tail_begin = close == std::string_view::npos ? line.size() : close + 1;
    while (tail_begin < line.size() && line[tail_begin] == ')') ++tail_begin;
    std::size_t tail_end = line.find(')', tail_begin);
    if (tail_end == std::string_view::npos) tail_end = line.size();
    plane.tail_begin = tail_begin;
    plane.tail_end = tail_end;
}

std::size_t MapLine::SplitOrigin(std::string_view value, std::string_view parts[3]) {
    std::size_t stop = 0;
    const std::size_t found = SplitParts(value, IsBlank(), parts, 3, &stop);
    for (std::size_t i = found; i < 3; ++i) parts[i] = {};
    return found;
}

MapLine::Number MapLine::ReadNumber(std::string_view part) {
    Number n;
    std::size_t i = 0;
    while (i < part.size() && IsTrimmed(part[i])) ++i;
    bool negative = false;
    // The sign is taken here because from_chars refuses a leading '+'. A second sign, as in "+-5",
    // then counts as no digits.
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    const char* begin = part.data() + i;
    const char* end = part.data() + part.size();
    const std::string_view rest = part.substr(i);
    const char first = rest.empty() ? '\0' : Lower(rest[0]);
    // Tested before the digits, since such words have none and would otherwise end as NoDigits.
    if ((first == 'n' || first == 'i') && IsNonFiniteWord(rest)) {
        n.status = Number::Status::NotFinite;
        return n;
    }
    // The integer value is gathered while the digits are counted; it is used
    // only when there are at most MAX_INTEGER_DIGITS of them.
    std::size_t digits = 0;
    std::int64_t whole = 0;
    while (begin + digits < end && IsDigit(begin[digits])) {
        // Digits past the limit are counted but not added, so whole cannot overflow.
        if (digits < MAX_INTEGER_DIGITS) whole = whole * 10 + (begin[digits] - '0');
        ++digits;
    }
    const char after = begin + digits < end ? begin[digits] : '\0';
    const bool decimal = after == '.' || after == 'e' || after == 'E';
    // A number may start with a point only if a digit follows: ".5" passes, "." and "e5" stay
    // NoDigits.
    if (digits == 0 && !(after == '.' && begin + 1 < end && IsDigit(begin[1]))) return n;
    n.status = Number::Status::Ok;
    const auto trailing = [&](const char* stop) {
        while (stop < end && IsTrimmed(*stop)) ++stop;
        return stop != end;
    };
    // "-12abc" gives whole -12 with trailing set; "0x100" gives 0 with trailing set. Sixteen
    // digits or more go on to the double conversion.
    if (!decimal && digits <= MAX_INTEGER_DIGITS) {
        n.whole = negative ? -whole : whole;
        n.trailing = trailing(begin + digits);
        return n;
    }
    double v = 0.0;
    const auto result = std::from_chars(begin, end, v, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double, or too small: strtod tells which.
        const std::string copy(begin, result.ptr);
        // strtod needs terminated text, hence the copy. It gives infinity for 1e400, refused below
        // as NotFinite, but zero or a tiny value for 1e-400, which stays Ok.
        v = std::strtod(copy.c_str(), nullptr);
    } else if (result.ec != std::errc{}) {
        n.status = Number::Status::NoDigits;
        return n;
    }
    if (!std::isfinite(v)) {
        n.status = Number::Status::NotFinite;
        return n;
    }
    n.integral = false;
    n.real = negative ? -v : v;
    n.trailing = trailing(result.ptr);
    return n;
}
