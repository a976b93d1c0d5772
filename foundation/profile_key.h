#pragma once
// One key of a settings file, declared once: its section and name, the kind
// of value, its default, the comment lines the default file writes before
// it, the member that holds it and the range a number must lie in. A table
// of these drives loading, the write-back, the default file and the checks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

enum class ProfileValue {
    Directory,  // a directory, relative to the settings file's; ends in a separator once loaded
    Program,    // a program with optional arguments, kept exactly as written
    Text,
    Integer,    // a whole number
    Decimal,    // a decimal number, read as atof reads it
};

class Config;
struct FoundrySummary;

struct ProfileKey {
    // The member that holds the value, in the object that owns the file;
    // none for a key the file keeps that nothing reads any more.
    using Member = std::variant<std::string Config::*, std::int32_t Config::*, float Config::*,
                                std::string FoundrySummary::*, std::int32_t FoundrySummary::*,
                                float FoundrySummary::*, std::monostate>;

    const char* section;
    const char* key;
    ProfileValue type;
    Member member;
    // The value's text when the file lacks the key; d is the settings file's
    // directory, ending in a separator.
    using Default = std::string (*)(const std::string&);
    Default absent = nullptr;
    // Comment lines the default file writes before the key; "%s" stands for its value.
    std::vector<std::string> comment = {};
    // Lines the default file writes before the section's header, when this key opens it.
    std::vector<std::string> preamble = {};
    // The value the default file writes; null: the value loaded without a file.
    const char* written = nullptr;
    // A number's range (none when least > most) and, optionally, its wording
    // in a refusal ("a fraction from 0 to 1"); by default "from LEAST to MOST".
    double least = 1, most = 0;
    const char* range = nullptr;
    // Whether the default file writes the key (a section the user adds by
    // hand, such as [gameplay], is declared but not written).
    bool in_default_file = true;

    bool HasRange() const { return least <= most; }

    // The member's value as the default file writes it: text as it is,
    // integers in decimal, decimals with six places.
    template <class Owner>
    std::string ValueText(const Owner& owner) const {
        if (std::holds_alternative<std::monostate>(member)) return std::string();
        if (auto* s = std::get_if<std::string Owner::*>(&member)) return owner.**s;
        if (auto* i = std::get_if<std::int32_t Owner::*>(&member))
            return std::to_string(owner.**i);
        char text[64];
        std::snprintf(text, sizeof text, "%f",
                      static_cast<double>(owner.*std::get<float Owner::*>(member)));
        return text;
    }
};

// The lines of the commented default file of a table, with the owner's
// values (or each key's written value).
template <class Owner>
std::vector<std::string> DefaultFileLines(const std::vector<ProfileKey>& keys,
                                          const Owner& owner) {
    const auto substitute = [](const std::string& line, const std::string& value) {
        const std::size_t at = line.find("%s");
        return at == std::string::npos ? line : line.substr(0, at) + value + line.substr(at + 2);
    };
    std::vector<std::string> lines;
    std::string section;
    for (const ProfileKey& k : keys) {
        if (!k.in_default_file) continue;
        const std::string value = k.written ? std::string(k.written) : k.ValueText(owner);
        if (section != k.section) {
            section = k.section;
            lines.insert(lines.end(), k.preamble.begin(), k.preamble.end());
            lines.push_back("[" + section + "]");
        }
        for (const std::string& c : k.comment) lines.push_back(substitute(c, value));
        lines.push_back(std::string(k.key) + "=" + value);
    }
    return lines;
}
