#pragma once
// Seeds for the pseudo-random generator (RandomGenerator holds the sequence).
#include <cstdint>

namespace platform {

constexpr int RANDOM_MAX = 32767;

// Current time in whole seconds.
std::uint32_t TimeSeconds();
// A seed drawn from the system's entropy source, different from run to run
// even within one second.
std::uint32_t EntropySeed();

}  // namespace platform
