#pragma once
// Outside text short enough for a message: the text itself when short, else
// its start and its length, so that a hostile file or argument of megabytes
// is not echoed whole.
#include <string>
#include <string_view>

class Excerpt {
public:
    static constexpr std::size_t MAX_SHOWN = 64;

    static std::string Of(std::string_view text) {
        if (text.size() <= MAX_SHOWN) return std::string(text);
        return std::string(text.substr(0, MAX_SHOWN)) + "... (" + std::to_string(text.size()) +
               " characters)";
    }
};
