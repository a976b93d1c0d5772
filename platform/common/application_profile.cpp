// The application's profile functions: the private-profile functions of this
// platform on the application's profile file name.
#include "platform/profile.h"

#include "platform/files.h"

namespace platform {
namespace {
std::string& ProfileName() {
    static std::string name;
    return name;
}
}  // namespace

void SetProfileFileName(const std::string& path) { ProfileName() = path; }
const std::string& ProfileFileName() { return ProfileName(); }

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& default_value) {
    return GetPrivateProfileString(section, key, default_value, ProfileName());
}
int GetProfileInt(const std::string& section, const std::string& key, int default_value) {
    return GetPrivateProfileInt(section, key, default_value, ProfileName());
}
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value) {
    return WritePrivateProfileString(section, key, value, ProfileName());
}
bool WriteProfileInt(const std::string& section, const std::string& key, int value) {
    return WriteProfileString(section, key, std::to_string(value));
}

// Read from the file's text; where this platform's own reader gives a value
// that is not the raw one without its enclosing quotes, the platform's value
// stands, so that both readers never disagree on what a key holds.
std::string GetProfileRawString(const std::string& section, const std::string& key,
                                const std::string& default_value) {
    const std::string value = GetProfileString(section, key, default_value);
    std::string text;
    if (!ReadFile(ProfileName(), text)) return value;
    const std::optional<std::string> raw = ProfileLookup(text, section, key, true);
    if (!raw) return value;
    const std::string& r = *raw;
    const bool enclosed = r.size() >= 2 && (r[0] == '"' || r[0] == '\'') && r.back() == r[0];
    return (enclosed ? r.substr(1, r.size() - 2) : r) == value ? r : value;
}

std::vector<std::string> GetProfileKeys(const std::string& section) {
    std::string text;
    if (!ReadFile(ProfileName(), text)) return {};
    return ProfileKeys(text, section);
}

bool WriteProfileStrings(const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    return WritePrivateProfileStrings(section, entries, ProfileName());
}

}  // namespace platform
