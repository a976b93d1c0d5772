// Command lines split into words the same way on every platform: blanks
// separate, double quotes group, nothing else is special.
#include "platform/process.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : command_line) {
        if (c == '"') {
            quoted = !quoted;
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

}  // namespace platform
