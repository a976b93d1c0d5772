/*
 * Converts a PrefabModule to descriptor text and back. Format writes one keyword line per property
 * and one line per cell. Parse walks the text line by line, fills a module of its own and gathers
 * errors as it goes, so one run reports many mistakes. The caller's module is replaced only when
 * no error was found. Both directions share the table of opening words, and the quoting helpers
 * must stay inverse to each other, or a map name would not survive a round trip.
 */
#include "tools/foundry/module_text.h"

#include <charconv>
#include <optional>

#include "foundation/cell.h"
#include "foundation/descriptor_reader.h"

namespace {

struct OpeningWord {
    const char* word;
    std::uint16_t bit;
};
// The order here is the order in which openings are written; Parse accepts them in any order.
constexpr OpeningWord OPENING_WORDS[] = {
    {"+x", OPEN_POS_X}, {"-x", OPEN_NEG_X}, {"+y", OPEN_POS_Y}, {"-y", OPEN_NEG_Y}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Runs of blanks count as one separator and no empty word is returned, so callers can rely on the
// word count. Text of blanks alone gives an empty list.
std::vector<std::string> SplitBlanks(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number: "12a" fails because parsing stops before the end, and
// 2147483648 because it overflows. An empty word is refused too.
std::optional<std::int32_t> ParseInt32(const std::string& word) {
    std::int32_t value = 0;
    const char* begin = word.data();
    const char* end = begin + word.size();
    // std::from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand: "+5"
    // gives 5.
    if (begin != end && *begin == '+') ++begin;
    if (begin == end || *begin == '+') return std::nullopt;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at s[at] == '"'. On success *after is the
// index past the closing quote.
Status ParseQuoted(const std::string& s, std::size_t at, std::string& out, std::size_t& after) {
    out.clear();
    for (std::size_t i = at + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            after = i + 1;
            return Status::Ok();
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text ends up reported as
        // not closed.
        if (i + 1 >= s.size()) break;
        const char e = s[++i];
        if (e == '\\' || e == '"') {
            out += e;
        } else if (e == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
                   HexDigit(s[i + 2]) >= 0) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A. Both digits are required, and the
            // index then skips them.
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            return Status::Failure(std::string("unknown escape '\\") + e +
                                   "' (use \\\\, \\\" or \\xHH)");
        }
    }
    return Status::Failure("quoted map name is not closed");
}

// Cuts a '#' comment from a line that holds no quoted text.
std::string StripComment(const std::string& s) {
    const std::size_t hash = s.find('#');
    return hash == std::string::npos ? s : s.substr(0, hash);
}

// True for names that would not read back the same when written bare: Parse trims outer blanks,
// cuts at '#', takes a leading quote as the start of quoted text, and ends the line at a newline.
// Inner blanks, backslashes and later quotes are kept literally in a bare name, so they don't
// force quoting.
bool NeedsQuotes(const std::string& name) {
    if (name.empty() || name.front() == '"' || IsBlank(name.front()) || IsBlank(name.back()))
        return true;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass for control characters.
    for (unsigned char c : name)
        if (c == '#' || c < 0x20 || c == 0x7f) return true;
    return false;
}

// Writes only the escapes ParseQuoted understands. A newline, 0x0A, becomes \x0A: the high half
// gives '0', the low half 10 gives 'A'.
std::string Quote(const std::string& name) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string PosText(const GridPos& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}

}  // namespace

// Returns an empty string when none of the four bits is set, which Format uses to leave the column
// out. +x and -y together give "+x -y".
std::string ModuleText::OpeningsText(std::uint16_t openings) {
    std::string out;
    for (const OpeningWord& w : OPENING_WORDS) {
        if (!(openings & w.bit)) continue;
        if (!out.empty()) out += ' ';
        out += w.word;
    }
    return out;
}

// Leaves out turns of 1 and a module_id or filled of 0, so reading the text back relies on a fresh
// PrefabModule and Cell starting with those values.
std::string ModuleText::Format(const PrefabModule& module) {
    std::string out;
    out += "id " + std::to_string(module.id) + "\n";
    out +=
        "map " + (NeedsQuotes(module.map_name) ? Quote(module.map_name) : module.map_name) + "\n";
    out += "extent " + PosText(module.extent) + "\n";
    if (module.turns != 1) out += "turns " + std::to_string(module.turns) + "\n";
    if (module.mirrors & MIRROR_X) out += "mirror x\n";
    if (module.mirrors & MIRROR_Y) out += "mirror y\n";
    for (const Cell& c : module.cells) {
        out += "cell " + PosText(c.pos);
        const std::string openings = OpeningsText(c.openings);
        if (!openings.empty()) out += "  " + openings;
        if (c.module_id != 0) out += " id=" + std::to_string(c.module_id);
        if (c.filled != 0) out += " filled=" + std::to_string(c.filled);
        out += "\n";
    }
    return out;
}

// An empty result means success and a replaced module; otherwise the module is left as it was.
std::vector<Status> ModuleText::Parse(const std::string& text, const std::string& name,
                                      PrefabModule& module) {
    std::vector<Status> errors;
    PrefabModule read;
    // Zero means the keyword has not been seen; any other value is the line of its first use,
    // quoted when it is repeated.
    int id_line = 0, map_line = 0, extent_line = 0, turns_line = 0;
    int mirror_line[2] = {0, 0};
    int line_number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // When the last line has no newline, this steps past the end of the text and so ends the
        // loop.
        at = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        auto error = [&](const std::string& why) {
            errors.push_back(Status::Failure(why, name).AtLine(line_number));
        };
        // The line is recorded before the value is checked, so a malformed 'id' counts as given
        // and doesn't also bring up the "no 'id' line" error at the end.
        auto once = [&](int& seen, const char* keyword) {
            if (seen != 0) {
                error(std::string("'") + keyword + "' given again (first on line " +
                      std::to_string(seen) + ")");
                return false;
            }
            seen = line_number;
            return true;
        };
        // The caller must have checked that enough words exist, since they are indexed directly.
        // It goes on after a bad word, so "extent a b 3" reports both a and b.
        auto numbers = [&](const std::vector<std::string>& words, std::size_t from,
                           std::size_t count, std::int32_t* out[]) {
            bool ok = true;
            for (std::size_t i = 0; i < count; ++i) {
                const auto v = ParseInt32(words[from + i]);
                if (!v) {
                    error("'" + words[from + i] + "' is not a 32-bit decimal integer");
                    ok = false;
                } else {
                    *out[i] = *v;
                }
            }
            return ok;
        };

        // The keyword comes first; a map name keeps its inner blanks and may be quoted.
        const std::string trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        std::size_t kw_end = 0;
        while (kw_end < trimmed.size() && !IsBlank(trimmed[kw_end])) ++kw_end;
        const std::string keyword = trimmed.substr(0, kw_end);
        const std::string rest = TrimBlanks(trimmed.substr(kw_end));

        // Handled before the line is split into words, because splitting would lose the exact
        // blanks inside a name.
        if (keyword == "map") {
            if (!once(map_line, "map")) continue;
            std::string map_name;
            if (!rest.empty() && rest.front() == '"') {
                std::size_t after = 0;
                if (const Status quoted = ParseQuoted(rest, 0, map_name, after); !quoted) {
                    error(quoted.Message());
                    continue;
                }
                // Comments are cut only after the closing quote, which keeps a '#' inside the
                // quotes part of the name.
                if (!TrimBlanks(StripComment(rest.substr(after))).empty()) {
                    error("unexpected text after the quoted map name");
                    continue;
                }
            } else {
                map_name = TrimBlanks(StripComment(rest));
                if (map_name.empty()) {
                    error("'map' needs the prefab map's file name");
                    continue;
                }
            }
            // The check runs on the decoded name, so a path spelled with \x escapes is judged by
            // the characters it stands for.
            if (const Status safe = DescriptorReader::IsSafeMapName(map_name); !safe) {
                error(safe.Message() + " (it must be a relative path inside the foundry)");
                continue;
            }
            read.map_name = map_name;
            continue;
        }

        const std::vector<std::string> words = SplitBlanks(StripComment(rest));
        if (keyword == "id") {
            if (!once(id_line, "id")) continue;
            if (words.size() != 1) {
                error("'id' takes one number, the module's identifier");
                continue;
            }
            std::int32_t* out[] = {&read.id};
            // The result can be ignored: a failure has already added an error, and that alone
            // keeps the module from being handed over.
            numbers(words, 0, 1, out);
        } else if (keyword == "extent") {
            if (!once(extent_line, "extent")) continue;
            if (words.size() != 3) {
                error("'extent' takes three numbers, the size in cells along x, y and z");
                continue;
            }
            std::int32_t* out[] = {&read.extent.x, &read.extent.y, &read.extent.z};
            numbers(words, 0, 3, out);
        } else if (keyword == "turns") {
            if (!once(turns_line, "turns")) continue;
            const auto turns = words.size() == 1 ? ParseInt32(words[0]) : std::nullopt;
            if (!turns || (*turns != 1 && *turns != 2 && *turns != 4)) {
                error("'turns' takes 2 (also turned by a half turn) or 4 (by every quarter "
                      "turn), not '" + StripComment(rest) + "'");
                continue;
            }
            read.turns = *turns;
        } else if (keyword == "mirror") {
            if (words.empty()) {
                error("'mirror' takes the axis to reflect across: x or y");
                continue;
            }
            // Each axis has its own first-use line, so "mirror x y" and two separate lines mean
            // the same, while "mirror x x" is an error.
            for (const std::string& axis : words) {
                if (axis != "x" && axis != "y") {
                    error("'mirror' takes the axis to reflect across, x or y, not '" + axis + "'");
                    continue;
                }
                const int which = axis == "x" ? 0 : 1;
                if (!once(mirror_line[which], axis == "x" ? "mirror x" : "mirror y")) continue;
                read.mirrors |= which == 0 ? MIRROR_X : MIRROR_Y;
            }
        } else if (keyword == "cell") {
            if (words.size() < 3) {
                error("'cell' takes the cell's offset x y z, then its openings");
                continue;
            }
            Cell cell;
            std::int32_t* out[] = {&cell.pos.x, &cell.pos.y, &cell.pos.z};
            // A bad offset doesn't stop the line; the remaining words are still checked so that
            // their errors are reported too.
            bool ok = numbers(words, 0, 3, out);
            bool seen_id = false, seen_filled = false;
            for (std::size_t i = 3; i < words.size(); ++i) {
                const std::string& w = words[i];
                const OpeningWord* opening = nullptr;
                for (const OpeningWord& ow : OPENING_WORDS)
                    if (w == ow.word) opening = &ow;
                if (opening) {
                    if (cell.openings & opening->bit) {
                        error("opening " + w + " given twice");
                        ok = false;
                    }
                    cell.openings |= opening->bit;
                    continue;
                }
                // Searching backwards from position 0 can match only there, which makes this a
                // prefix test.
                const bool is_id = w.rfind("id=", 0) == 0;
                const bool is_filled = w.rfind("filled=", 0) == 0;
                if (!is_id && !is_filled) {
                    error("unknown word '" + w +
                          "' in a cell (expected +x, -x, +y, -y, id=N or filled=N)");
                    ok = false;
                    continue;
                }
                bool& seen = is_id ? seen_id : seen_filled;
                if (seen) {
                    error(std::string(is_id ? "id=" : "filled=") + " given twice");
                    ok = false;
                    continue;
                }
                seen = true;
                // 3 and 7 are the lengths of "id=" and "filled=", so "filled=12" leaves "12". A
                // bare "id=" leaves an empty word, which ParseInt32 refuses.
                const auto v = ParseInt32(w.substr(is_id ? 3 : 7));
                if (!v) {
                    error("'" + w + "' needs a 32-bit decimal integer after '='");
                    ok = false;
                    continue;
                }
                (is_id ? cell.module_id : cell.filled) = *v;
            }
            if (ok) read.cells.push_back(cell);
        } else {
            error("unknown keyword '" + keyword + "' (expected id, map, extent, turns, mirror or cell)");
        }
    }
    // Missing lines can be known only after the whole text is read, and these errors carry no line
    // number because there is none to point to.
    if (id_line == 0) errors.push_back(Status::Failure("no 'id' line (the module's identifier)", name));
    if (map_line == 0)
        errors.push_back(Status::Failure("no 'map' line (the prefab map's file name)", name));
    if (extent_line == 0)
        errors.push_back(Status::Failure("no 'extent' line (the size in cells)", name));
    // The only place the caller's module is written.
    if (errors.empty()) module = std::move(read);
    return errors;
}
