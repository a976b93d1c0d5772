// The pseudo-random generator yields one fixed sequence per seed.
#include "platform/random_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Seeds a new generator and collects its first n numbers, so that the tests can compare whole
// sequences with fixed values; a separate long run checks the range.
std::vector<int> Draws(std::uint32_t seed, int n) {
    platform::RandomGenerator random(seed);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(random.Next());
    return out;
}

TEST(Random, FixedSequenceForASeed) {
    EXPECT_EQ(Draws(1, 5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
    EXPECT_EQ(Draws(12345, 3), (std::vector<int>{7584, 19164, 25795}));
    // Two generators with the same seed must agree, so neither may depend on earlier draws.
    EXPECT_EQ(Draws(1, 5), Draws(1, 5));
}

TEST(Random, DrawsStayWithinFifteenBits) {
    platform::RandomGenerator random(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const int r = random.Next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, platform::RANDOM_MAX);
    }
}

}  // namespace
