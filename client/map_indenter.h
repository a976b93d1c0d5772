#pragma once
// The indentation of a written map: key/value lines, brush braces and plane
// lines get blanks in front by their brace depth; nothing else of the text
// changes.
#include <string>
#include <string_view>

class MapIndenter {
public:
    // The text with the prefix of its depth in front of each line (each with
    // its line feed, the last one perhaps without).
    static std::string IndentText(const std::string& text);
    // The prefix of a line by its first character, depth running over the
    // whole text (the line's own brace counted first). Only a line's first
    // character counts, so a line that already begins with a blank is left
    // as it is.
    static std::string_view Prefix(int& depth, char first);
};
