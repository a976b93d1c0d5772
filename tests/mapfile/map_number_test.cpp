// Numbers as the free-form map reader takes them: the direct conversion of
// plain decimals must give the very double (sign of zero included) that the
// general reading gives, and refuse what it refuses.
#include "mapfile/map_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

namespace {

// The reading every word went through before the direct conversion.
bool Reference(std::string_view word, double& value) {
    const char* begin = word.data();
    const char* end = word.data() + word.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

std::uint64_t Bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

void ExpectSameAsReference(const std::string& word) {
    double expected = 0, got = 0;
    const bool expected_ok = Reference(word, expected);
    const bool got_ok = MapNumber::Parse(word, got);
    ASSERT_EQ(got_ok, expected_ok) << "'" << word << "'";
    if (expected_ok) {
        ASSERT_EQ(Bits(got), Bits(expected)) << "'" << word << "' gave " << got;
    }
}

TEST(MapNumber, AgreesWithTheGeneralReadingOnEdgeCases) {
    for (const char* word :
         {"0", "-0", "+0", "-0.0", "007", "256", "-1024", "+-5", "--5", "++5", "-", "+", "",
          ".", "-.", "5.", ".5", "-.5", "1.5.2", "0.1", "0.3", "2.675", "-123.456",
          "999999999999999", "9999999999999999", "1234567890.12345", "1234567890.123456",
          "0.000000000000001", "0.0000000000000001", "9007199254740993", "1e3", "1E-2",
          "0x10", "12abc", "inf", "-nan", "nan", "1e400", "4.9e-324", " 1", "1 ", "\t2"})
        ExpectSameAsReference(word);
}

TEST(MapNumber, AgreesWithTheGeneralReadingOnRandomDecimals) {
    std::mt19937_64 random(31);
    const std::string alphabet = "0123456789";
    for (int i = 0; i < 200000; ++i) {
        std::string word;
        if (random() % 4 == 0) word += '-';
        const int digits = 1 + static_cast<int>(random() % 17);
        const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) word += '.';
            word += alphabet[random() % alphabet.size()];
        }
        if (point == digits) word += '.';
        ExpectSameAsReference(word);
    }
}

}  // namespace
