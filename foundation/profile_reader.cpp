/*
 * Judges the form of numbers in settings text, reads decimals as atof does, and compares a file's
 * headers and keys with the declared pairs to build warnings. The warning methods work on the text
 * they are given and keep nothing between calls. Both lower names before comparing them, and the
 * one for unknown keys uses the edit distance to suggest a spelling. Findings past the cap are
 * only counted, and one closing warning gives their number.
 */
#include "foundation/profile_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>

#include "foundation/excerpt.h"
#include "platform/profile.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Keeps one row of the edit-distance table instead of all of it. When row i starts, row[j] still
// holds the cost of turning the first i - 1 letters of a into the first j of b, and diagonal saves
// the entry overwritten one column back. "trun" against "turn" gives 2, as two swapped letters
// count as two changes.
std::size_t Distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}
}  // namespace

// Judges the form alone: a run of digits too long for an integer type still passes, while empty
// text and a lone sign do not.
bool ProfileReader::IsWholeNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!IsDigit(text[i])) return false;
    return true;
}

bool ProfileReader::IsDecimal(const std::string& text) {
    std::size_t i = 0, digits = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass and "." or "-"
    // fails.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

// The same with every runtime library: "nan" and "inf" read as such,
// hexadecimal is not read.
double ProfileReader::DecimalPrefix(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The sign is already taken off, and from_chars would accept a second minus: "+-5" would read
    // as -5, where atof finds no number and gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    double value = 0.0;
    const auto read = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Out of range, atof gives infinity (refused) or next to nothing; from_chars leaves 0.
    if (read.ec == std::errc::result_out_of_range)
        value = std::strtod(std::string(text.data() + i, read.ptr).c_str(), nullptr);
    return negative ? -value : value;
}

// Case costs nothing, because both spellings are lowered first. Only a strictly smaller distance
// replaces the choice, which keeps the earliest of equals; an empty list gives an empty string.
std::string ProfileReader::NearestKey(const std::string& key, const std::vector<std::string>& known) {
    std::string nearest;
    std::size_t best = std::string::npos;
    for (const std::string& k : known) {
        const std::size_t d = Distance(Lower(key), Lower(k));
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

std::vector<Status> ProfileReader::RepeatedSectionWarnings(
    const std::string& text, const std::string& file,
    const std::vector<std::pair<std::string, std::string>>& known) {
    std::set<std::string> read;  // the sections whose first header alone is read
    for (const auto& entry : known) read.insert(Lower(entry.first));
    std::map<std::string, int> first_at;
    std::vector<Status> warnings;
    std::size_t unnamed = 0;
    for (const platform::ProfileLine& header : platform::ProfileSections(text)) {
        const std::string name = Lower(header.text);
        if (!read.count(name)) continue;
        const auto [first, is_first] = first_at.emplace(name, header.number);
        if (is_first) continue;
        if (warnings.size() >= MAX_NAMED_UNKNOWN_KEYS) {
            ++unnamed;
            continue;
        }
        const std::string section = "[" + Excerpt::Of(header.text) + "]";
        warnings.push_back(
            Status::Failure(file + ":" + std::to_string(header.number) + ": the section " + section +
                                " is repeated (first at line " + std::to_string(first->second) +
                                "): only the first is read, so the settings under this one are "
                                "ignored; move them into the first " + section,
                            file)
                .AtLine(header.number));
    }
    if (unnamed > 0)
        warnings.push_back(Status::Failure(
            std::to_string(unnamed) + " more repeated sections in " + file + " are ignored", file));
    return warnings;
}

std::vector<Status> ProfileReader::UnknownKeyWarnings(
    const std::string& text, const std::string& file,
    const std::vector<std::pair<std::string, std::string>>& known) {
    std::vector<std::string> sections, keys;
    for (const auto& [section, key] : known) {
        // Each section is listed once; otherwise its unknown keys would be reported again for
        // every key it declares.
        keys.push_back(key);
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            sections.push_back(section);
    }
    // Pairs are compared, not keys alone, so a key that is declared only under another section
    // counts as unknown here. NearestKey then finds it at distance 0, and home names the section
    // it belongs in.
    std::set<std::pair<std::string, std::string>> declared;
    for (const auto& [section, key] : known) declared.emplace(Lower(section), Lower(key));
    std::vector<Status> warnings;
    std::size_t unnamed = 0;
    for (const std::string& section : sections)
        for (const std::string& key : platform::ProfileKeys(text, section)) {
            if (declared.count({Lower(section), Lower(key)})) continue;
            // A file of thousands of unknown keys is summed up, not listed.
            if (warnings.size() >= MAX_NAMED_UNKNOWN_KEYS) {
                ++unnamed;
                continue;
            }
            const std::string nearest = NearestKey(key, keys);
            std::string home;
            for (const auto& [s, k] : known)
                if (k == nearest && Lower(s) != Lower(section)) home = " in [" + s + "]";
            warnings.push_back(Status::Failure(
                "setting " + Excerpt::Of(key) + " in [" + section + "] of " + file +
                    " is not one velloran knows and is ignored; did you mean " + nearest + home + "?",
                file));
        }
    if (unnamed > 0)
        warnings.push_back(Status::Failure(std::to_string(unnamed) + " more settings in " + file +
                                               " are not ones velloran knows and are ignored",
                                           file));
    return warnings;
}
