/*
 * Checks how AnimationCurve turns keyframes into values, and how its key list changes under edits.
 * Most tests build a curve from keys or a factory and pass it to expectSamples, which compares
 * evaluate() at chosen times with values worked out by hand. The last test edits a curve through
 * addKey, removeKey and clear, where the returned index and the key order matter.
 */
#include "engine/animation_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jl {
namespace {

struct Sample {
    float t, expected;
};

void expectSamples(const AnimationCurve& c, std::initializer_list<Sample> samples) {
    for (const auto& s : samples) EXPECT_NEAR(c.evaluate(s.t), s.expected, 1e-5f) << "t = " << s.t;
}

TEST(AnimationCurveEvaluate, EmptyAndSingleKey) {
    AnimationCurve empty;
    expectSamples(empty, {{-1, 0}, {0, 0}, {5, 0}});
    // The tangents of 3 must not extend the curve: at t = 10 it still reads 7.
    AnimationCurve one({Keyframe{2, 7, 3, 3}});
    expectSamples(one, {{-10, 7}, {2, 7}, {10, 7}});
}

TEST(AnimationCurveEvaluate, HoldsEndValuesOutsideTheKeys) {
    AnimationCurve c = AnimationCurve::linear(1, 2, 3, 6);
    expectSamples(c, {{-100, 2}, {1, 2}, {3, 6}, {100, 6}});
}

TEST(AnimationCurveEvaluate, Linear) {
    expectSamples(AnimationCurve::linear(0, 0, 2, 10), {{0.5f, 2.5f}, {1, 5}, {1.5f, 7.5f}});
    expectSamples(AnimationCurve::linear(0, 1, 1, 0), {{0.25f, 0.75f}});
}

TEST(AnimationCurveEvaluate, EaseInOutIsSmoothstep) {
    // Zero tangents: 3s^2 - 2s^3.
    expectSamples(AnimationCurve::easeInOut(0, 0, 1, 1), {{0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}});
    // At t = 2.5, s = (2.5 - 2) / 2 = 0.25, so the value is 10 + 10 * 0.15625 = 11.5625.
    expectSamples(AnimationCurve::easeInOut(2, 10, 4, 20), {{3, 15}, {2.5f, 11.5625f}});
}

TEST(AnimationCurveEvaluate, HermiteUsesTangentsScaledBySegmentLength) {
    // s = 0.5: h00 = 0.5, h10 = 0.125, h01 = 0.5, h11 = -0.125, dt = 2:
    // 0.5*2 + 0.125*2*3 + 0.5*4 + (-0.125)*2*(-1) = 1 + 0.75 + 2 + 0.25.
    AnimationCurve c({Keyframe{1, 2, 0, 3}, Keyframe{3, 4, -1, 0}});
    expectSamples(c, {{2, 4.0f}});
}

TEST(AnimationCurveEvaluate, PicksTheSegmentAroundT) {
    // Given out of order; sorted on construction. Tangents match the straight segments.
    AnimationCurve c({Keyframe{3, 0, -0.5f, 0}, Keyframe{0, 0, 0, 1}, Keyframe{1, 1, 1, -0.5f}});
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[0].time, 0);
    EXPECT_EQ(c.keys()[2].time, 3);
    expectSamples(c, {{0.5f, 0.5f}, {1, 1}, {2, 0.5f}, {2.5f, 0.25f}});
}

TEST(AnimationCurveEvaluate, InfiniteTangentSteps) {
    float inf = std::numeric_limits<float>::infinity();
    // One infinite tangent is enough to hold the segment at its left value until the next key's
    // own time.
    AnimationCurve c({Keyframe{0, 1, 0, inf}, Keyframe{1, 5, 0, 0}});
    expectSamples(c, {{0.5f, 1}, {0.999f, 1}, {1, 5}});
}

TEST(AnimationCurveEvaluate, KeysAtOneTimeMakeAJump) {
    // The constructor keeps both keys at time 1, and the later one in the list supplies the value
    // at exactly t = 1.
    AnimationCurve c({Keyframe{0, 0, 0, 0}, Keyframe{1, 1, 0, 0}, Keyframe{1, 3, 0, 0}, Keyframe{2, 3, 0, 0}});
    expectSamples(c, {{0.5f, 0.5f}, {1, 3}, {1.5f, 3}});
}

TEST(AnimationCurveEvaluate, NanReadsAsTheFirstKey) {
    EXPECT_EQ(AnimationCurve::linear(0, 4, 1, 8).evaluate(std::nanf("")), 4);
}

TEST(AnimationCurveHelpers, ConstantAndDegenerate) {
    expectSamples(AnimationCurve::constant(0, 1, 7), {{-1, 7}, {0.5f, 7}, {2, 7}});
    // Equal times would give a slope of 6 / 0, so a single key with the first value is left.
    AnimationCurve l = AnimationCurve::linear(1, 3, 1, 9);
    ASSERT_EQ(l.length(), 1);
    expectSamples(l, {{0, 3}, {2, 3}});
    EXPECT_EQ(AnimationCurve::easeInOut(1, 3, 1, 9).length(), 1);
}

TEST(AnimationCurveKeys, AddKeyKeepsOrderAndRefusesADuplicateTime) {
    AnimationCurve c;
    EXPECT_EQ(c.addKey(2, 20), 0);
    // The returned index is the sorted position, so this earlier key takes 0 and moves the key at
    // time 2 to index 1.
    EXPECT_EQ(c.addKey(0, 0), 0);
    EXPECT_EQ(c.addKey(1, 10), 1);
    EXPECT_EQ(c.addKey(1, 99), -1);
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[1].value, 10);
    // Indices outside the list are ignored.
    c.removeKey(7);
    c.removeKey(-1);
    EXPECT_EQ(c.length(), 3);
    c.removeKey(1);
    ASSERT_EQ(c.length(), 2);
    EXPECT_EQ(c.keys()[1].time, 2);
    c.clear();
    EXPECT_EQ(c.evaluate(1), 0);
}

}  // namespace
}  // namespace jl
