// Private-profile functions on POSIX, over the text halves in profile_text.cpp.
#include "platform/files.h"
#include "platform/profile.h"

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path) {
    std::string text;
    // A file that can't be read gives the default, just as a missing key does, so the caller can't
    // tell the two apart.
    if (!ReadFile(path, text)) return default_value;
    return ProfileLookup(text, section, key).value_or(default_value);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
    std::string text;
    if (!ReadFile(path, text)) return default_value;
    auto v = ProfileLookup(text, section, key);
    // The default stands in only for a missing key; a value that is present goes to
    // ProfileParseInt whatever it holds.
    return v ? ProfileParseInt(*v) : default_value;
}

Status WritePrivateProfileStrings(const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& entries,
                                  const std::string& path) {
    std::string text;
    // A missing file starts as empty text. One that exists but can't be read stops here, before
    // the write could replace its contents.
    if (FileExists(path))
        if (Status read = ReadFile(path, text); !read) return read;
    // Each update works on the text the last one returned, and the file is written once, after all
    // of them.
    for (const auto& [key, value] : entries) text = ProfileUpdate(text, section, key, value);
    return WriteFileAtomically(path, text);
}

}  // namespace platform
