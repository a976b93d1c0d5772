#pragma once
// The gameplay stage's own pseudo-random sequences: the platform's 15-bit
// generator, with a separate state for each purpose, so that placing entities never disturbs the growth of a
// layout and one purpose's draws never shift another's.
#include <cstdint>

#include "platform/random_generator.h"

class GameplayRandom {
   public:
    static constexpr int MAX = 32767;

    // purpose tells the streams of one seed apart ("exit", "spawns", ...).
    GameplayRandom(std::uint32_t seed, const char* purpose) {
        std::uint32_t h = 2166136261u;
        for (const char* p = purpose; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
        // Mixed, so that seeds one apart start far apart in the sequence.
        std::uint32_t x = seed ^ h;
        x ^= x >> 16;
        x *= 0x85ebca6bu;
        x ^= x >> 13;
        x *= 0xc2b2ae35u;
        x ^= x >> 16;
        random_.Seed(x);
    }
    virtual ~GameplayRandom() = default;

    int Next() { return random_.Next(); }
    // A draw from 0 to n - 1 (n from 1 to 32768).
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>((static_cast<long long>(Next()) * n) >> 15); }
    // A draw in [0, 1).
    double Unit() { return Next() / 32768.0; }

   private:
    platform::RandomGenerator random_;
};
