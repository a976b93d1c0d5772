// Private-profile text handling shared by every platform: lookup and update
// of one key in the bytes of an INI file.
#include <cctype>
#include <string>
#include <vector>

#include "platform/profile.h"

namespace platform {
namespace {

struct Line {
    std::string lead;   // a UTF-8 byte-order mark before the first line, kept as it was
    std::string text;   // without its line ending
    std::string ending; // "\n", "\r\n", "\r" or "" for a last line without one
};

constexpr char BOM[] = "\xEF\xBB\xBF";

// A line ends at LF, CR LF or a CR on its own (files from old Macintosh
// editors); a byte-order mark at the start of the file belongs to no line.
std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t start = text.compare(0, 3, BOM) == 0 ? 3 : 0;
    bool first = true;
    while (start < text.size()) {
        Line line;
        if (first && start == 3) line.lead = BOM;
        first = false;
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            line.text = text.substr(start);
            start = text.size();
        } else {
            line.text = text.substr(start, end - start);
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            line.ending = crlf ? "\r\n" : std::string(1, text[end]);
            start = end + line.ending.size();
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty() && start == 3) lines.push_back(Line{BOM, "", ""});
    return lines;
}

// The line end new lines get: the file's own (CR LF, or CR alone when it has
// no LF at all), LF for a new file.
std::string LineEnd(const std::string& text) {
    if (text.find("\r\n") != std::string::npos) return "\r\n";
    if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos) return "\r";
    return "\n";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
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
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// The key of a key line, or false when the line holds no '='.
bool KeyName(const std::string& line, std::string& key, std::string* value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::optional<std::string> ProfileLookup(const std::string& text, const std::string& section,
                                         const std::string& key, bool keep_quotes) {
    const std::string want_section = Trim(section);
    const std::string want_key = Trim(key);
    // Only the first section of that name counts, as for the Win32 profile
    // functions (and for ProfileUpdate, which writes there).
    bool in_section = false;
    for (const Line& line : SplitLines(text)) {
        std::string name;
        if (SectionName(line.text, name)) {
            if (in_section) break;
            in_section = EqualNoCase(name, want_section);
            continue;
        }
        std::string k, v;
        if (in_section && KeyName(line.text, k, &v) && EqualNoCase(k, want_key))
            return keep_quotes ? v : Unquote(v);
    }
    return std::nullopt;
}

std::vector<std::string> ProfileKeys(const std::string& text, const std::string& section) {
    const std::string want_section = Trim(section);
    std::vector<std::string> keys;
    bool in_section = false;
    for (const Line& line : SplitLines(text)) {
        std::string name;
        if (SectionName(line.text, name)) {
            if (in_section) break;
            in_section = EqualNoCase(name, want_section);
            continue;
        }
        std::string k;
        if (!in_section || !KeyName(line.text, k, nullptr)) continue;
        bool seen = false;
        for (const std::string& earlier : keys) seen = seen || EqualNoCase(earlier, k);
        if (!seen) keys.push_back(k);
    }
    return keys;
}

std::string ProfileUpdate(const std::string& text, const std::string& section,
                          const std::string& key, const std::string& value) {
    std::vector<Line> lines = SplitLines(text);
    const std::string eol = LineEnd(text);
    const std::string entry = Trim(key) + "=" + value;
    const std::string want_section = Trim(section);
    const std::string want_key = Trim(key);

    // Locate the first matching section, the key inside it, and where it ends.
    std::size_t header = lines.size(), insert_after = lines.size();
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (SectionName(lines[i].text, name)) {
            if (in_section) break;
            if (header == lines.size() && EqualNoCase(name, want_section)) {
                in_section = true;
                header = insert_after = i;
            }
            continue;
        }
        if (!in_section) continue;
        std::string k;
        if (KeyName(lines[i].text, k, nullptr)) {
            if (EqualNoCase(k, want_key)) {
                lines[i].text = entry;
                std::string out;
                for (const Line& l : lines) out += l.lead + l.text + l.ending;
                return out;
            }
            insert_after = i;
        }
    }

    std::string out;
    if (header == lines.size()) {
        out = text;
        // A last line without a line end gets one; a file cut inside a CR LF
        // gets the LF it lacks.
        if (!out.empty() && out.back() != '\n' && out != BOM &&
            (out.back() != '\r' || eol != "\r"))
            out += out.back() == '\r' ? "\n" : eol;
        out += "[" + want_section + "]" + eol + entry + eol;
        return out;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i].lead + lines[i].text + lines[i].ending;
        // The new key gets a line of its own, also after a last line
        // without a line end (or cut inside a CR LF).
        if (i == insert_after && i + 1 == lines.size()) {
            if (lines[i].ending.empty()) out += eol;
            if (lines[i].ending == "\r" && eol != "\r") out += "\n";
        }
        if (i == insert_after) out += entry + eol;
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
