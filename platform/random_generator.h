#pragma once
// A pseudo-random generator: 15-bit draws from a fixed linear congruential
// sequence, the same on every platform for one seed. Each user holds its own,
// so no draw of one part of a program shifts another's.
#include <cstdint>

#include "platform/random.h"

namespace platform {

class RandomGenerator {
public:
    explicit RandomGenerator(std::uint32_t seed = 1) : state_(seed) {}
    virtual ~RandomGenerator() = default;

    void Seed(std::uint32_t seed) { state_ = seed; }
    // 0 .. RANDOM_MAX
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_;
};

}  // namespace platform
