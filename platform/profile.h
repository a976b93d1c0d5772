#pragma once
// Profile (INI) files with the semantics of private-profile files: section and
// key names match without regard to case, blanks around names and values are
// trimmed, LF, CR LF and CR-only line ends are all read, and a UTF-8
// byte-order mark at the start is skipped (and kept on a write). A write changes only the key's own
// line (or appends the key to its section, or the section to the file) and
// keeps every other byte; the file is replaced atomically.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace platform {

// The profile functions on a named file.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path);
int GetPrivateProfileInt(const std::string& section, const std::string& key, int default_value,
                         const std::string& path);
// A write that fails names the file (File()) and why, in the system's words
// (SystemError()); the file is then as it was.
Status WritePrivateProfileStrings(const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& entries,
                                  const std::string& path);
inline Status WritePrivateProfileString(const std::string& section, const std::string& key,
                                        const std::string& value, const std::string& path) {
    return WritePrivateProfileStrings(section, {{key, value}}, path);
}

// The text-level halves, for callers (and fuzzers) that hold the file's bytes.
// keep_quotes: the value as the line holds it, quotes around it kept.
std::optional<std::string> ProfileLookup(const std::string& text, const std::string& section,
                                         const std::string& key, bool keep_quotes = false);
std::vector<std::string> ProfileKeys(const std::string& text, const std::string& section);
// The lines of every section of that name (blank lines and ';' comments left
// out, blanks trimmed), each with its line number from 1, as the same line
// reader splits them; none when no such section exists.
struct ProfileLine {
    int number;
    std::string text;
};
std::optional<std::vector<ProfileLine>> ProfileSectionLines(const std::string& text,
                                                           const std::string& section);
// Every section header of the text in file order: the section's name (as
// written, blanks trimmed) with the header's line number from 1.
std::vector<ProfileLine> ProfileSections(const std::string& text);
std::string ProfileUpdate(const std::string& text, const std::string& section,
                          const std::string& key, const std::string& value);
// Integer reading of a profile value: blanks, optional sign, decimal digits.
int ProfileParseInt(const std::string& value);

}  // namespace platform
