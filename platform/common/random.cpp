#include "platform/random.h"

#include <chrono>
#include <ctime>
#include <random>

namespace platform {
std::uint32_t TimeSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

std::uint32_t EntropySeed() {
    std::uint32_t seed = 0;
    // The device may throw; the seed then comes from the clock alone.
    try {
        std::random_device device;
        seed = static_cast<std::uint32_t>(device());
    } catch (...) {
    }
    // The clock mixed in, for a library whose device is no real source.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return seed ^ static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32);
}

}  // namespace platform
