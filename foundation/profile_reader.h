#pragma once
// How the programs read the values of their settings files: the form of a
// whole or decimal number, atof's reading of a decimal, and the warnings for
// keys no table declares.
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

class ProfileReader {
public:
    virtual ~ProfileReader() = default;

    // Optional sign, then decimal digits, and nothing else.
    static bool IsWholeNumber(const std::string& text);
    // Optional sign, digits with an optional fraction (or a fraction alone),
    // an optional exponent, and nothing else ("0.60", ".5", "1e-1"; not "0,6").
    static bool IsDecimal(const std::string& text);
    // The value of the longest decimal prefix after leading blanks, 0 when
    // there is none, as atof reads it.
    static double DecimalPrefix(const std::string& text);

    // The known key nearest to key in spelling (fewest letters added,
    // dropped or changed; the first such in the list).
    static std::string NearestKey(const std::string& key, const std::vector<std::string>& known);
    // Past this many, the unknown keys are counted in one last warning.
    static constexpr std::size_t MAX_NAMED_UNKNOWN_KEYS = 10;
    // One warning for each key in a section of a settings file's text that
    // no table entry declares (names compared without regard to case); file
    // names it in the warning; known holds (section, key) pairs, and every
    // section named there is looked through. The nearest known key is named,
    // with its section when it belongs in another. After MAX_NAMED_UNKNOWN_KEYS
    // warnings, one more counts the rest. Each warning's Message() is the
    // whole line, and its File() is file.
    static std::vector<Status> UnknownKeyWarnings(
        const std::string& text, const std::string& file,
        const std::vector<std::pair<std::string, std::string>>& known);
    // One warning for each header, in a settings file's text, of a section
    // named in known that an earlier header already opened: only the first
    // section of a name is read, so the settings under a repeat are ignored.
    // Each names the file and the line, and the line of the first; after
    // MAX_NAMED_UNKNOWN_KEYS, one more counts the rest. Each warning's
    // Message() is the whole line; File() is file, and Line() the repeat's.
    static std::vector<Status> RepeatedSectionWarnings(
        const std::string& text, const std::string& file,
        const std::vector<std::pair<std::string, std::string>>& known);
};
