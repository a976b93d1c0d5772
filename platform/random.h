#pragma once
// The process-wide pseudo-random generator: 15-bit draws from a fixed linear
// congruential sequence, the same on every platform for one seed.
#include <cstdint>

namespace platform {

constexpr int RANDOM_MAX = 32767;

void SeedRandom(std::uint32_t seed);
int Random();  // 0 .. RANDOM_MAX

// Current time in whole seconds.
std::uint32_t TimeSeconds();
// A seed drawn from the system's entropy source, different from run to run
// even within one second.
std::uint32_t EntropySeed();

}  // namespace platform
