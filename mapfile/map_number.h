#pragma once
// Reads a word of map text as a number, as the free-form map reader takes
// them: a decimal filling the whole word, with an optional leading '+';
// infinities and NaN are refused.
//
// Plain decimals (an optional '-', at most MAX_FAST_DIGITS digits with an
// optional fraction) are converted directly, which most words in a map are;
// everything else goes to std::from_chars. Both give the same double.
#include <cstddef>
#include <string_view>

class MapNumber {
   public:
    // Digits in all (before and after the point) the direct conversion takes.
    static constexpr std::size_t MAX_FAST_DIGITS = 15;

    virtual ~MapNumber() = default;

    // False when the word is not such a number; value is then unspecified.
    static bool Parse(std::string_view word, double& value);
};
