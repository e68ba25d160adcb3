// The process's one random source: xoshiro256** seeded through splitmix64, implemented here so that a
// seed gives the same draws on every platform, compiler and standard library. Main thread only.
// Until seed() is called the source starts from a fixed seed (0); the front-end seeds it at start-up.
#pragma once

#include <cstdint>

namespace jl {

class Random {
public:
    static void seed(uint64_t seed);
    // Uniform in [minInclusive, maxExclusive); minInclusive when maxExclusive <= minInclusive.
    static int range(int minInclusive, int maxExclusive);
    // Uniform over the 2^24 + 1 values k / 2^24, k = 0 .. 2^24: both 0 and 1 can occur.
    static float value();
    // Uniform in [a, b] (or [b, a]), both ends included.
    static float range(float a, float b);
    // Uniform in [0, bound), unbiased; 0 when bound is 0.
    static uint64_t below(uint64_t bound);
    // The raw 64-bit draw.
    static uint64_t next();
};

}  // namespace jl
