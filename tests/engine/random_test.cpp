/*
 * Checks the shared random source for exact output, repeatable streams, range limits and even
 * spread. All draws advance one process-wide state, so a test that expects particular values seeds
 * first and then draws in a fixed order. Integer ranges leave out their upper end, while value and
 * the float ranges can return both ends.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace jl {
namespace {

// Leaves the process-wide source as a fresh default would be, whatever a test drew.
struct RandomSource : ::testing::Test {
    void TearDown() override { Random::seed(0); }
};

TEST_F(RandomSource, MatchesTheReferenceGenerator) {
    // xoshiro256** over splitmix64(seed), from an independent implementation.
    Random::seed(0);
    EXPECT_EQ(Random::next(), 0x99ec5f36cb75f2b4ull);
    EXPECT_EQ(Random::next(), 0xbf6e1f784956452aull);
    EXPECT_EQ(Random::next(), 0x1a5f849d4933e6e0ull);
    Random::seed(42);
    EXPECT_EQ(Random::next(), 0x15780b2e0c2ec716ull);
    EXPECT_EQ(Random::next(), 0x6104d9866d113a7eull);
}

TEST_F(RandomSource, SameSeedSameDraws) {
    // Reseeds on every call and mixes the three kinds of draw, so equal lists also show that each
    // kind uses up the stream in the same way every time.
    auto draws = [](uint64_t seed) {
        Random::seed(seed);
        std::vector<float> out;
        for (int i = 0; i < 20; ++i) {
            out.push_back(static_cast<float>(Random::range(0, 1000)));
            out.push_back(Random::value());
            out.push_back(Random::range(-5.f, 5.f));
        }
        return out;
    };
    EXPECT_EQ(draws(7), draws(7));
    EXPECT_NE(draws(7), draws(8));
}

TEST_F(RandomSource, IntRangeBounds) {
    // An empty or reversed integer range returns its first argument.
    EXPECT_EQ(Random::range(5, 5), 5);
    EXPECT_EQ(Random::range(5, 2), 5);
    EXPECT_EQ(Random::range(-3, -2), -3);
    Random::seed(1);
    // One slot for each value from -3 to 3, with v + 3 as the index.
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 2000; ++i) {
        int v = Random::range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        ++seen[v + 3];
    }
    for (int s : seen) EXPECT_GT(s, 0);
    for (int i = 0; i < 1000; ++i) {
        // The width of this range is 4294967295, too large for an int, so it cannot be computed in
        // signed arithmetic.
        int v = Random::range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
    }
}

TEST_F(RandomSource, IntRangeIsRoughlyUniform) {
    Random::seed(2024);
    constexpr int kN = 10, kDraws = 100000;
    int counts[kN] = {};
    for (int i = 0; i < kDraws; ++i) ++counts[Random::range(0, kN)];
    // One bucket's standard deviation is about 95; 5% is five of them.
    for (int c : counts) EXPECT_NEAR(c, kDraws / kN, kDraws / kN / 20);
}

TEST_F(RandomSource, ValueStaysInTheUnitIntervalAndReachesBothEnds) {
    Random::seed(3);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        float v = Random::value();
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
        sum += v;
    }
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
    // Seeds whose first draw is the top and the bottom step.
    Random::seed(74288162);
    EXPECT_EQ(Random::value(), 1.0f);
    Random::seed(19211250);
    EXPECT_EQ(Random::value(), 0.0f);
}

TEST_F(RandomSource, FloatRangeIncludesBothEnds) {
    Random::seed(74288162);
    // Compared exactly: rounding must neither miss the end nor step past it.
    EXPECT_EQ(Random::range(0.1f, 0.7f), 0.7f);
    Random::seed(19211250);
    EXPECT_EQ(Random::range(0.1f, 0.7f), 0.1f);
    Random::seed(74288162);
    // The top step gives the second argument even when it is the smaller one.
    EXPECT_EQ(Random::range(3.f, -2.f), -2.f) << "reversed ends";
    Random::seed(5);
    for (int i = 0; i < 10000; ++i) {
        float v = Random::range(-2.5f, 1e-3f);
        ASSERT_GE(v, -2.5f);
        ASSERT_LE(v, 1e-3f);
        float w = Random::range(3.f, -2.f);
        ASSERT_GE(w, -2.f);
        ASSERT_LE(w, 3.f);
    }
    EXPECT_EQ(Random::range(4.f, 4.f), 4.f);
}

TEST_F(RandomSource, BelowZeroIsZero) { EXPECT_EQ(Random::below(0), 0u); }

}  // namespace
}  // namespace jl
