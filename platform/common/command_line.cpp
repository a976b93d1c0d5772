// Command lines split into words the same way on every platform: blanks
// separate, double quotes group, nothing else is special.
#include "platform/process.h"

#include "platform/files.h"

namespace platform {

// A quote toggles grouping and is itself dropped, so a"b c"d gives the one word ab cd; a quote
// left open runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& command_line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : command_line) {
        if (c == '"') {
            quoted = !quoted;
            // Set even with no characters added, so that "" yields an empty word.
            in_word = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

namespace {
bool HasSeparator(const std::string& path) {
    for (char c : path)
        if (IsSeparator(c)) return true;
    return false;
}

// A program path as the value names it, taken in base_directory when relative.
std::string InBase(const std::string& program, const std::string& base_directory) {
    if (base_directory.empty() || !IsRelativePath(program)) return program;
    const std::string there = base_directory + program;
    // The two are joined as they stand, so base_directory must end in a separator. A bare name
    // such as tool stays as it is unless that file exists in the base; bin/tool is placed there
    // either way.
    return HasSeparator(program) || (FileExists(there) && !IsDirectory(there)) ? there : program;
}

bool IsFile(const std::string& path) { return FileExists(path) && !IsDirectory(path); }
}  // namespace

std::vector<std::string> ProgramWords(const std::string& value, const std::string& base_directory) {
    if (value.empty()) return {};
    const std::string whole = InBase(value, base_directory);
    // Tried before any splitting, so an unquoted path with blanks that names a file stays one word
    // without arguments.
    if (IsFile(whole)) return {whole};
    std::vector<std::string> words;
    if (value[0] == '"') {
        const std::size_t close = value.find('"', 1);
        // The closing quote ends the program even when no blank follows; an empty pair of quotes
        // falls through to the plain split.
        if (close != std::string::npos && close > 1) {
            words.push_back(InBase(value.substr(1, close - 1), base_directory));
            for (const std::string& w : SplitCommandLine(value.substr(close + 1)))
                words.push_back(w);
            return words;
        }
    }
    words = SplitCommandLine(value);
    if (!words.empty()) words[0] = InBase(words[0], base_directory);
    return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        // An empty word becomes "", which SplitCommandLine turns back into an empty word.
        const bool quote = w.empty() || w.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + w + "\"" : w;
    }
    return line;
}

}  // namespace platform
