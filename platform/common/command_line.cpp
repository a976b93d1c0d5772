// Command lines split into words the same way on every platform: blanks
// separate, double quotes group, nothing else is special.
#include "platform/process.h"

#include "platform/files.h"

namespace platform {

// A quote only toggles grouping and is dropped, so it may stand inside a word: a"b c"d gives the
// single word ab cd.
std::vector<std::string> SplitCommandLine(const std::string& command_line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : command_line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even when nothing follows, so that "" yields an empty word
            // instead of vanishing.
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
    // Ends the last word, which no blank closes. After an unclosed quote it holds the rest of the
    // line, blanks included.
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
    // The two are joined as they stand, so base_directory must end in a separator.
    if (base_directory.empty() || !IsRelativePath(program)) return program;
    const std::string there = base_directory + program;
    // A name with a separator is placed in base_directory whether or not a file is there; a bare
    // name only when a file is, and otherwise it stays bare.
    return HasSeparator(program) || (FileExists(there) && !IsDirectory(there)) ? there : program;
}

bool IsFile(const std::string& path) { return FileExists(path) && !IsDirectory(path); }
}  // namespace

// The whole value is tried as a file first, so an unquoted path with blanks works as long as no
// arguments follow it.
std::vector<std::string> ProgramWords(const std::string& value, const std::string& base_directory) {
    if (value.empty()) return {};
    const std::string whole = InBase(value, base_directory);
    if (IsFile(whole)) return {whole};
    std::vector<std::string> words;
    if (value[0] == '"') {
        const std::size_t close = value.find('"', 1);
        // An empty pair of quotes names no program and falls through to the plain split below.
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

std::string ProgramValueHint(const std::string& value, const std::string& base_directory) {
    std::size_t quotes = 0;
    for (char c : value) quotes += c == '"';
    if (quotes % 2 == 1)
        return "its double quote \" is not closed: quote the whole program path and nothing else, "
               "as in \"/games/Quake 2/tools/q2tool\" -bsp";
    // Balanced quotes, or a value that is a file as a whole, give no hint.
    if (quotes > 0 || IsFile(InBase(value, base_directory))) return "";
    // The longest part up to a blank that names a file: the program, whose
    // blank split it.
    for (std::size_t blank = value.rfind(' '); blank != std::string::npos && blank > 0;
         blank = value.rfind(' ', blank - 1)) {
        const std::string program = value.substr(0, blank);
        // A program without a blank was split rightly. With "/my tools/bsp -v", the cut before -v
        // leaves "/my tools/bsp", which earns the hint if it is a file.
        if (program.find(' ') != std::string::npos && IsFile(InBase(program, base_directory)))
            return "the program's path has a blank, so it was split there: quote the program, as in \"" +
                   program + "\"" + value.substr(blank);
    }
    return "";
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        // Empty words are quoted too, or SplitCommandLine would lose them.
        const bool quote = w.empty() || w.find_first_of(" \t") != std::string::npos;
        line += quote ? "\"" + w + "\"" : w;
    }
    return line;
}

}  // namespace platform
