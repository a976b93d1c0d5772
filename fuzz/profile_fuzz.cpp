// The profile (INI) functions on any file. The input holds a section, a key
// and a value, each ended by a zero byte, then the file's bytes. Read the key,
// write it, read it again: the new value reads back, every other line of the
// file is unchanged, every other key reads as before, and writing the same
// value again changes nothing. The file functions agree with the text ones.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"
#include "tests/support/platform_skip.h"

namespace {

// Other keys whose reading is compared before and after a write.
constexpr std::size_t MAX_KEYS_LOOKED_UP = 16;

std::string Take(const std::uint8_t*& data, std::size_t& size) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t n = end ? static_cast<std::size_t>(end - data) : size;
    std::string s(reinterpret_cast<const char*>(data), n);
    const std::size_t used = std::min(size, n + 1);
    data += used;
    size -= used;
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool Trimmed(const std::string& s) {
    return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()) && s.back() != '\r');
}

bool Holds(const std::string& s, const char* chars) {
    return s.find_first_of(chars) != std::string::npos;
}

// Names and values that a settings file can hold on one line and give back
// as written: no line ends, no blanks around them, a key without "=", a
// section name without brackets, a value not wrapped in quotes.
bool Writable(const std::string& section, const std::string& key, const std::string& value) {
    if (Holds(section, "[]\r\n") || !Trimmed(section)) return false;
    if (key.empty() || key[0] == ';' || key[0] == '[' || Holds(key, "=\r\n") || !Trimmed(key))
        return false;
    if (Holds(value, "\r\n") || !Trimmed(value)) return false;
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return false;
    return true;
}

// The file's lines without their line ends (LF, CR LF or a CR on its own),
// a byte-order mark before the first left out: views of text, which must
// outlive them. The buffer is the caller's, so that its room is reused.
void Lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Every section and key named in the lines, in file order, as candidates to
// look up, until visit returns false.
template <typename Visit>
void ForEachNamedKey(const std::vector<std::string_view>& lines, Visit visit) {
    std::string_view section;
    for (const std::string_view raw : lines) {
        const std::string_view line = Trim(raw);
        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            section = Trim(line.substr(1, close == std::string_view::npos ? close : close - 1));
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            if (!visit(section, Trim(line.substr(0, eq)))) return;
        }
    }
}

std::string Quote(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "(none)"; }

}  // namespace

VELLORAN_FUZZ_TARGET(profile) {
    const std::string section = Take(data, size);
    const std::string key = Take(data, size);
    const std::string value = Take(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::optional<std::string> old_value = platform::ProfileLookup(text, section, key);
    const std::string updated = platform::ProfileUpdate(text, section, key, value);
    const std::optional<std::string> new_value = platform::ProfileLookup(updated, section, key);
    platform::ProfileParseInt(old_value ? *old_value : text);

    // The file functions do what the text halves do.
    static const std::string path = fuzz::ScratchPath("profile.ini");
    static std::string bytes;
    static std::vector<std::string_view> a, b;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        FUZZ_CHECK(std::fclose(f) == 0 && written, "cannot write " + path);
        FUZZ_CHECK(platform::GetPrivateProfileString(section, key, "\x01", path) ==
                       old_value.value_or("\x01"),
                   "GetPrivateProfileString differs from ProfileLookup");
        FUZZ_CHECK(platform::GetPrivateProfileInt(section, key, -7, path) ==
                       (old_value ? platform::ProfileParseInt(*old_value) : -7),
                   "GetPrivateProfileInt differs from ProfileLookup");
        FUZZ_CHECK(platform::WritePrivateProfileString(section, key, value, path),
                   "WritePrivateProfileString failed");
        FUZZ_CHECK(fuzz::ReadWhole(path, bytes), "cannot read " + path);
        if (test_support::OnWindows()) {
            // The system's own write keeps what every key reads, not every byte:
            // it ends lines with CR LF (and under Wine it rewrites the whole file).
            // Names holding a zero byte or a CR are no names the system can be given.
            std::size_t looked_up = 0;
            Lines(updated, b);
            ForEachNamedKey(b, [&](std::string_view s, std::string_view k) {
                if (++looked_up > MAX_KEYS_LOOKED_UP) return false;
                const std::string names = std::string(s) + std::string(k);
                if (names.find('\0') != std::string::npos || names.find('\r') != std::string::npos)
                    return true;
                const std::string sec(s), name(k);
                FUZZ_CHECK(platform::ProfileLookup(bytes, sec, name) ==
                               platform::ProfileLookup(updated, sec, name),
                           "WritePrivateProfileString changed what [" + sec + "] " + name +
                               " reads");
                return true;
            });
        } else {
            FUZZ_CHECK(bytes == updated,
                       "WritePrivateProfileString wrote other bytes than ProfileUpdate");
        }
    }

    if (!Writable(section, key, value)) return 0;
    FUZZ_CHECK(new_value == value, "wrote \"" + value + "\", read back " + Quote(new_value) +
                                       "\n---- file ----\n" + updated);
    FUZZ_CHECK(platform::ProfileUpdate(updated, section, key, value) == updated,
               "writing the same value twice changed the file");

    // Every other line stays: one line replaced, or the key (and perhaps its
    // section) added.
    Lines(text, a);
    Lines(updated, b);
    const std::string entry = key + "=" + value;
    bool kept = false;
    if (b.size() == a.size()) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) changed += b[i] == entry ? 1 : 2;
        kept = changed <= 1;
    } else if (b.size() == a.size() + 1) {
        // b without its line j is a.
        for (std::size_t j = 0; j < b.size() && !kept; ++j) {
            if (b[j] != entry) continue;
            kept = std::equal(a.begin(), a.begin() + static_cast<long>(j), b.begin()) &&
                   std::equal(a.begin() + static_cast<long>(j), a.end(),
                              b.begin() + static_cast<long>(j) + 1);
        }
    } else if (b.size() == a.size() + 2) {
        kept = b[a.size()] == "[" + section + "]" && b[a.size() + 1] == entry &&
               std::equal(a.begin(), a.end(), b.begin());
    }
    FUZZ_CHECK(kept, "other lines changed\n---- before ----\n" + text + "\n---- after ----\n" +
                         updated);

    // Every other key reads as before. Each look-up reads the file up to its
    // key, so the first keys stand for all (a file with many keys would
    // otherwise cost its square).
    std::size_t looked_up = 0;
    ForEachNamedKey(a, [&](std::string_view s, std::string_view k) {
        if (SameNoCase(s, section) && SameNoCase(k, key)) return true;
        if (++looked_up > MAX_KEYS_LOOKED_UP) return false;
        const std::string sec(s), name(k);
        FUZZ_CHECK(platform::ProfileLookup(text, sec, name) ==
                       platform::ProfileLookup(updated, sec, name),
                   "[" + sec + "] " + name + " read " +
                       Quote(platform::ProfileLookup(text, sec, name)) + " before and " +
                       Quote(platform::ProfileLookup(updated, sec, name)) + " after writing [" +
                       section + "] " + key);
        return true;
    });

    // Integers written in decimal read back.
    if (value.size() <= 11) {
        const int n = platform::ProfileParseInt(value);
        FUZZ_CHECK(platform::ProfileParseInt(std::to_string(n)) == n, "integer " +
                                                                          std::to_string(n));
    }
    return 0;
}
