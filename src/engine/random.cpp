#include "engine/random.h"

#include <algorithm>

namespace jl {

namespace {
struct State {
    uint64_t s[4];
};

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

State seeded(uint64_t seed) {
    State st;
    // splitmix64 never yields four zero words in a row, so the state is never all zero.
    for (auto& w : st.s) w = splitmix64(seed);
    return st;
}

State& state() {
    static State st = seeded(0);
    return st;
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed(uint64_t s) { state() = seeded(s); }

uint64_t Random::next() {
    uint64_t* s = state().s;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

uint64_t Random::below(uint64_t bound) {
    if (bound == 0) return 0;
    // Reject the top sliver of the 64-bit range that would favour small results.
    uint64_t threshold = (0 - bound) % bound;  // = 2^64 mod bound
    for (;;) {
        uint64_t r = next();
        if (r >= threshold) return r % bound;
    }
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(below(span)));
}

float Random::value() {
    constexpr uint64_t kSteps = 1u << 24;  // every k / 2^24 is exact in a float
    return static_cast<float>(below(kSteps + 1)) / static_cast<float>(kSteps);
}

float Random::range(float a, float b) {
    float u = value();
    if (u == 1.0f) return b;
    float r = a + (b - a) * u;
    // Rounding of (b - a) may step just past an end.
    return std::clamp(r, std::min(a, b), std::max(a, b));
}

}  // namespace jl
