// The application's profile functions: the private-profile functions of this
// platform on the application's profile file name.
#include "platform/profile.h"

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

}  // namespace platform
