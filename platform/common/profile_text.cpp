// Private-profile text handling shared by every platform: lookup and update
// of one key in the bytes of an INI file.
//
// The lines are read in place, as views of the text: a look-up reads only as
// far as the key it finds and copies nothing but the value it returns.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/profile.h"

namespace platform {
namespace {

struct Line {
    std::string_view lead;    // a UTF-8 byte-order mark before the first line, kept as it was
    std::string_view text;    // without its line ending
    std::string_view ending;  // "\n", "\r\n", "\r" or "" for a last line without one
};

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The lines of a text, one at a time. A line ends at LF, CR LF or a CR on its
// own (files from old Macintosh editors); a byte-order mark at the start of
// the file belongs to no line.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : text_(text), start_(text.substr(0, 3) == BOM ? 3 : 0), bom_(start_ == 3) {
        next_cr_ = Find('\r');
        next_lf_ = Find('\n');
    }

    bool Next(Line& line) {
        const bool first = first_;
        first_ = false;
        if (start_ >= text_.size()) {
            // A file holding nothing but the mark is one empty line after it.
            if (!first || !bom_) return false;
            line = Line{BOM, {}, {}};
            return true;
        }
        line.lead = first && bom_ ? BOM : std::string_view();
        if (next_cr_ != std::string_view::npos && next_cr_ < start_) next_cr_ = Find('\r');
        if (next_lf_ != std::string_view::npos && next_lf_ < start_) next_lf_ = Find('\n');
        const std::size_t end = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
        if (end == std::string_view::npos) {
            line.text = text_.substr(start_);
            line.ending = {};
            start_ = text_.size();
        } else {
            line.text = text_.substr(start_, end - start_);
            const bool crlf =
                text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n';
            line.ending = text_.substr(end, crlf ? 2 : 1);
            start_ = end + line.ending.size();
        }
        return true;
    }

private:
    // The first c at or after start_; npos when there is none.
    std::size_t Find(char c) const {
        if (start_ >= text_.size()) return std::string_view::npos;
        const void* at = std::memchr(text_.data() + start_, c, text_.size() - start_);
        return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data())
                  : std::string_view::npos;
    }

    std::string_view text_;
    std::size_t start_;
    bool bom_;
    bool first_ = true;
    std::size_t next_cr_ = std::string_view::npos, next_lf_ = std::string_view::npos;
};

// The line end new lines get: the file's own (CR LF, or CR alone when it has
// no LF at all), LF for a new file.
std::string LineEnd(const std::string& text) {
    if (text.find("\r\n") != std::string::npos) return "\r\n";
    if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos) return "\r";
    return "\n";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The section named by a header line, or false when the line is no header.
// As the Win32 profile functions read it: '[' without a ']' opens no section,
// and text after the ']' is ignored.
bool SectionName(std::string_view line, std::string_view& name) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// The key of a key line, or false when the line holds no '='.
bool KeyName(std::string_view line, std::string_view& key, std::string_view* value) {
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

void AppendLine(std::string& out, const Line& line) {
    out += line.lead;
    out += line.text;
    out += line.ending;
}

// Calls visit(key, value) for every key line of the first section of that
// name, as the Win32 profile functions read only that one (and ProfileUpdate
// writes there), until visit returns false.
template <class Visit>
void ForEachKey(const std::string& text, const std::string& section, Visit visit) {
    const std::string_view want_section = Trim(section);
    bool in_section = false;
    LineReader reader(text);
    for (Line line; reader.Next(line);) {
        std::string_view name;
        if (SectionName(line.text, name)) {
            if (in_section) return;
            in_section = EqualNoCase(name, want_section);
            continue;
        }
        std::string_view k, v;
        if (in_section && KeyName(line.text, k, &v) && !visit(k, v)) return;
    }
}

}  // namespace

std::optional<std::string> ProfileLookup(const std::string& text, const std::string& section,
                                         const std::string& key, bool keep_quotes) {
    const std::string_view want_key = Trim(key);
    std::optional<std::string> found;
    ForEachKey(text, section, [&](std::string_view k, std::string_view v) {
        if (!EqualNoCase(k, want_key)) return true;
        found = std::string(keep_quotes ? v : Unquote(v));
        return false;
    });
    return found;
}

std::vector<std::string> ProfileKeys(const std::string& text, const std::string& section) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    ForEachKey(text, section, [&](std::string_view k, std::string_view) {
        // (A set keeps a file of 100,000 keys from costing their square.)
        std::string lower(k);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (seen.insert(std::move(lower)).second) keys.emplace_back(k);
        return true;
    });
    return keys;
}

std::optional<std::vector<ProfileLine>> ProfileSectionLines(const std::string& text,
                                                           const std::string& section) {
    const std::string_view want_section = Trim(section);
    std::optional<std::vector<ProfileLine>> lines;
    bool in_section = false;
    int number = 0;
    LineReader reader(text);
    for (Line line; reader.Next(line);) {
        ++number;
        std::string_view name;
        if (SectionName(line.text, name)) {
            in_section = EqualNoCase(name, want_section);
            if (in_section && !lines) lines.emplace();
            continue;
        }
        const std::string_view t = Trim(line.text);
        if (!in_section || t.empty() || t[0] == ';') continue;
        lines->push_back(ProfileLine{number, std::string(t)});
    }
    return lines;
}

std::vector<ProfileLine> ProfileSections(const std::string& text) {
    std::vector<ProfileLine> headers;
    int number = 0;
    LineReader reader(text);
    for (Line line; reader.Next(line);) {
        ++number;
        std::string_view name;
        if (SectionName(line.text, name)) headers.push_back(ProfileLine{number, std::string(name)});
    }
    return headers;
}

std::string ProfileUpdate(const std::string& text, const std::string& section,
                          const std::string& key, const std::string& value) {
    std::vector<Line> lines;
    LineReader reader(text);
    for (Line line; reader.Next(line);) lines.push_back(line);
    const std::string eol = LineEnd(text);
    const std::string entry = std::string(Trim(key)) + "=" + value;
    const std::string_view want_section = Trim(section);
    const std::string_view want_key = Trim(key);

    // Locate the first matching section, the key inside it, and where it ends.
    std::size_t header = lines.size(), insert_after = lines.size();
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i].text, name)) {
            if (in_section) break;
            if (header == lines.size() && EqualNoCase(name, want_section)) {
                in_section = true;
                header = insert_after = i;
            }
            continue;
        }
        if (!in_section) continue;
        std::string_view k;
        if (KeyName(lines[i].text, k, nullptr)) {
            if (EqualNoCase(k, want_key)) {
                lines[i].text = entry;
                std::string out;
                out.reserve(text.size() + entry.size());
                for (const Line& l : lines) AppendLine(out, l);
                return out;
            }
            insert_after = i;
        }
    }

    std::string out;
    out.reserve(text.size() + want_section.size() + entry.size() + 3 * eol.size() + 2);
    if (header == lines.size()) {
        out = text;
        // A last line without a line end gets one; a file cut inside a CR LF
        // gets the LF it lacks.
        if (!out.empty() && out.back() != '\n' && out != BOM &&
            (out.back() != '\r' || eol != "\r"))
            out += out.back() == '\r' ? "\n" : eol;
        out += "[";
        out += want_section;
        out += "]";
        out += eol;
        out += entry;
        out += eol;
        return out;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        AppendLine(out, lines[i]);
        // The new key gets a line of its own, also after a last line
        // without a line end (or cut inside a CR LF).
        if (i == insert_after && i + 1 == lines.size()) {
            if (lines[i].ending.empty()) out += eol;
            if (lines[i].ending == "\r" && eol != "\r") out += "\n";
        }
        if (i == insert_after) {
            out += entry;
            out += eol;
        }
    }
    return out;
}

int ProfileParseInt(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    long long n = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        n = n * 10 + (value[i++] - '0');
        if (n > 2147483648LL) n = 2147483648LL;  // saturate, never overflow
    }
    if (negative) n = -n;
    if (n > 2147483647LL) n = 2147483647LL;
    return static_cast<int>(n);
}

}  // namespace platform
