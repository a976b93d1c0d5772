// Profile functions on files, over the text halves in profile_text.cpp.
#include "platform/files.h"
#include "platform/profile.h"

namespace platform {
namespace {
// Built on first use, so it is ready even for calls made while other static objects are being set
// up.
std::string& ProfileName() {
    static std::string name;
    return name;
}
}  // namespace

void SetProfileFileName(const std::string& path) { ProfileName() = path; }
const std::string& ProfileFileName() { return ProfileName(); }

// The default covers an unreadable file and a missing section or key; a key present with nothing
// after its = gives an empty string.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) return default_value;
    return ProfileLookup(text, section, key).value_or(default_value);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) return default_value;
    auto v = ProfileLookup(text, section, key);
    // The default stands in only for a missing section or key; a value that does not start with a
    // number parses as 0, and 12abc as 12.
    return v ? ProfileParseInt(*v) : default_value;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    std::string text;
    // A missing file starts as empty text, but one that exists and cannot be read stops the write,
    // since its other keys would be lost.
    if (FileExists(path) && !ReadFile(path, text)) return false;
    return WriteFileAtomically(path, ProfileUpdate(text, section, key, value));
}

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

}  // namespace platform
