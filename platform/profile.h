#pragma once
// Profile (INI) files with the semantics of private-profile files: section and
// key names match without regard to case, blanks around names and values are
// trimmed, LF, CR LF and CR-only line ends are all read, and a UTF-8
// byte-order mark at the start is skipped (and kept on a write). A write changes only the key's own
// line (or appends the key to its section, or the section to the file) and
// keeps every other byte; the file is replaced atomically.
#include <optional>
#include <string>

namespace platform {

// The application's profile file name: the file the Get/WriteProfile* calls act on.
void SetProfileFileName(const std::string& path);
const std::string& ProfileFileName();

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& default_value);
int GetProfileInt(const std::string& section, const std::string& key, int default_value);
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value);
bool WriteProfileInt(const std::string& section, const std::string& key, int value);

// The same on a named file.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path);
int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path);
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

// The text-level halves, for callers (and fuzzers) that hold the file's bytes.
std::optional<std::string> ProfileLookup(const std::string& text, const std::string& section,
                                         const std::string& key);
std::string ProfileUpdate(const std::string& text, const std::string& section,
                          const std::string& key, const std::string& value);
// Integer reading of a profile value: blanks, optional sign, decimal digits.
int ProfileParseInt(const std::string& value);

}  // namespace platform
