#include "mapfile/map_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace {

// Powers of ten that a double holds exactly.
constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
static_assert(sizeof(POWERS_OF_TEN) / sizeof(POWERS_OF_TEN[0]) ==
              MapNumber::MAX_FAST_DIGITS + 1);

// [-]digits[.digits] with 1 to MAX_FAST_DIGITS digits in all, filling
// [begin, end). The digits as one integer m (below 10^15 < 2^53) and 10^k
// for k fraction digits are both exact doubles, so the one rounded division
// m / 10^k is the double nearest the decimal, ties to even: exactly what
// from_chars returns. False, touching nothing, for any other text.
bool ParsePlainDecimal(const char* begin, const char* end, double& value) {
    const bool negative = begin != end && *begin == '-';
    const char* p = begin + (negative ? 1 : 0);
    const char* const digits_begin = p;
    std::uint64_t digits = 0;
    // The whole part, then the fraction after a point; no more than
    // MAX_FAST_DIGITS digits in all.
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d >= 10) break;
        digits = digits * 10 + d;
    }
    std::size_t count = static_cast<std::size_t>(p - digits_begin);
    std::size_t fraction = 0;
    if (p != end) {
        if (*p != '.') return false;
        const char* const fraction_begin = ++p;
        for (; p != end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - '0';
            if (d >= 10) return false;
            digits = digits * 10 + d;
        }
        fraction = static_cast<std::size_t>(p - fraction_begin);
        count += fraction;
    }
    // Past the limit the digits may have overflowed: the caller's exact
    // conversion takes them.
    if (count == 0 || count > MapNumber::MAX_FAST_DIGITS) return false;
    double v = static_cast<double>(digits);
    if (fraction > 0) v /= POWERS_OF_TEN[fraction];
    value = negative ? -v : v;
    return true;
}

}  // namespace

bool MapNumber::Parse(std::string_view word, double& value) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    if (ParsePlainDecimal(begin, end, value)) return true;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}
