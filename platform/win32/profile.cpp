// Profile functions on files through the Win32 private-profile calls.
#include "platform/win32/windows_api.h"

#include <vector>

#include "platform/files.h"
#include "platform/profile.h"

namespace platform {
namespace {

// Returned by the system for an absent key; no value of a settings file holds
// these control characters, so an absent key and an empty value stay apart.
constexpr char ABSENT[] = "\x01\x02velloran-absent\x02\x01";

// The key's value as the system reads it, or false when the key is absent.
// A name without a directory would refer to the Windows directory, so the
// path is made absolute first.
bool ReadValue(const std::string& section, const std::string& key, const std::string& path,
               std::string& value) {
    if (path.empty() || !FileExists(path) || IsDirectory(path)) return false;
    const std::string full = win32::FullPath(path);
    std::vector<char> buffer(4096);
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), ABSENT,
                                                 buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), full.c_str());
        // n == size - 1 means the value may have been cut short.
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 24)) {
            value.assign(buffer.data(), n);
            return value != ABSENT;
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path) {
    std::string value;
    return ReadValue(section, key, path, value) ? value : default_value;
}

// Reads the text through the system and converts it as decimal here, the same
// on every platform.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path) {
    std::string value;
    return ReadValue(section, key, path, value) ? ProfileParseInt(value) : default_value;
}

// The system call edits a copy beside the file, which then replaces the file
// in one step: a crash or a full disk never leaves a torn settings file.
Status WritePrivateProfileStrings(const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& entries,
                                  const std::string& path) {
    if (path.empty()) return Status::Failure("", path, "no file is named");
    if (const Status writable = IsWritableTarget(path); !writable) return writable;
    const std::string full = win32::FullPath(path);
    const std::string temporary = TemporaryPathFor(full);
    // The system's words for its last failure, taken before anything else can change them.
    const auto failed = [&path] { return Status::Failure("", path, win32::ErrorText(GetLastError())); };
    if (FileExists(full) && !CopyFileA(full.c_str(), temporary.c_str(), FALSE)) return failed();
    for (const auto& [key, value] : entries) {
        if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                        temporary.c_str())) {
            const Status why = failed();
            DeleteFileA(temporary.c_str());
            return why;
        }
    }
    // Make the system write out any copy of the file it holds in memory.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, temporary.c_str());
    return ReplaceFile(temporary, full);
}

}  // namespace platform
