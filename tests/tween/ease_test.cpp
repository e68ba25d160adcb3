/*
 * Checks the easing function at the start, middle and end of its curves, outside them, and with
 * changed elastic and back parameters, and checks that ease names can be parsed back. One table
 * with a row per ease drives three of the four tests; the parameter test picks its own eases. The
 * arguments of evaluate() are ease, time, duration, then amplitude or overshoot, then period.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tween/ease.h"

namespace jl::tw {
namespace {

// The In and Out values of a family add up to 1, because one curve is the other turned about its
// middle. InBack at 0.5 is 0.25 * (2.70158 * 0.5 - 1.70158) = -0.0876975, so OutBack is 1.0876975.
struct EaseCase {
    Ease ease;
    float atHalf;  // value at t = 0.5 of a 1 s curve, worked out by hand
};

// Back: s = 1.70158; elastic: amplitude 1, period 0.3 (the tween defaults).
constexpr EaseCase kCases[] = {
    {Ease::Linear, 0.5f},
    {Ease::InSine, 0.2928932f},    {Ease::OutSine, 0.7071068f},    {Ease::InOutSine, 0.5f},
    {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},         {Ease::InOutQuad, 0.5f},
    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},       {Ease::InOutCubic, 0.5f},
    {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},      {Ease::InOutQuart, 0.5f},
    {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},     {Ease::InOutQuint, 0.5f},
    {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},      {Ease::InOutExpo, 0.5f},
    {Ease::InCirc, 0.1339746f},    {Ease::OutCirc, 0.8660254f},    {Ease::InOutCirc, 0.5f},
    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},  {Ease::InOutElastic, 0.5f},
    {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},    {Ease::InOutBack, 0.5f},
    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},   {Ease::InOutBounce, 0.5f},
};

// The fourth argument of evaluate() is an amplitude for the elastic eases and an overshoot for the
// back ones, so the table's values hold only with the matching number.
float amplitudeFor(Ease e) {
    return (e == Ease::InElastic || e == Ease::OutElastic || e == Ease::InOutElastic) ? 1.f : kDefaultOvershoot;
}

TEST(TweenEase, HandValuesAtStartMiddleAndEnd) {
    // Relies on the enumerators counting up from 0 with InOutBounce last. An ease added before it
    // stops the build until the table has a row for it.
    static_assert(std::size(kCases) == static_cast<size_t>(Ease::InOutBounce) + 1, "one row per ease");
    for (const EaseCase& c : kCases) {
        SCOPED_TRACE(easeName(c.ease));
        const float a = amplitudeFor(c.ease);
        EXPECT_FLOAT_EQ(evaluate(c.ease, 0.f, 1.f, a), 0.f);
        EXPECT_NEAR(evaluate(c.ease, 0.5f, 1.f, a), c.atHalf, 1e-5f);
        EXPECT_FLOAT_EQ(evaluate(c.ease, 1.f, 1.f, a), 1.f);
        // Time is relative to the duration, the elastic period included.
        EXPECT_NEAR(evaluate(c.ease, 1.f, 2.f, a), c.atHalf, 1e-5f);
    }
}

TEST(TweenEase, OutsideTheCurveHoldsItsEnds) {
    for (const EaseCase& c : kCases) {
        SCOPED_TRACE(easeName(c.ease));
        // Compared exactly, since the ends are held values and not results of the curve.
        EXPECT_EQ(evaluate(c.ease, -0.5f, 1.f), 0.f);
        EXPECT_EQ(evaluate(c.ease, 1.5f, 1.f), 1.f);
        EXPECT_EQ(evaluate(c.ease, 0.f, 0.f), 1.f);  // a zero-length curve is already done
    }
}

TEST(TweenEase, ElasticParameters) {
    // Period 0 means 0.3 of the duration.
    EXPECT_FLOAT_EQ(evaluate(Ease::OutElastic, 0.7f, 2.f, 1.f, 0.f), evaluate(Ease::OutElastic, 0.7f, 2.f, 1.f, 0.6f));
    // An amplitude below 1 acts as 1; a larger one swings further.
    EXPECT_FLOAT_EQ(evaluate(Ease::OutElastic, 0.1f, 1.f, 0.2f), evaluate(Ease::OutElastic, 0.1f, 1.f, 1.f));
    // Samples 1001 evenly spaced times and keeps the highest value. That is close enough to
    // compare two amplitudes, though not an exact maximum.
    auto peak = [](float amplitude) {
        float best = 0;
        for (int i = 0; i <= 1000; ++i) best = std::max(best, evaluate(Ease::OutElastic, i / 1000.f, 1.f, amplitude));
        return best;
    };
    EXPECT_GT(peak(2.f), peak(1.f));
    // The overshoot of back is a parameter: 0 never leaves 0..1.
    EXPECT_GE(evaluate(Ease::InBack, 0.3f, 1.f, 0.f), 0.f);
}

TEST(TweenEase, NamesRoundTrip) {
    for (const EaseCase& c : kCases) {
        Ease parsed = Ease::Linear;
        ASSERT_TRUE(easeFromName(easeName(c.ease), &parsed)) << easeName(c.ease);
        EXPECT_EQ(parsed, c.ease);
    }
    EXPECT_STREQ(easeName(Ease::OutQuad), "OutQuad");
    // A failed parse must leave the output alone, so it starts from a value that the check at the
    // end can recognise. Names match in full and by case.
    Ease untouched = Ease::InBack;
    EXPECT_FALSE(easeFromName("outQuad", &untouched));
    EXPECT_FALSE(easeFromName("", &untouched));
    EXPECT_FALSE(easeFromName("OutQuadX", &untouched));
    EXPECT_EQ(untouched, Ease::InBack);
}

}  // namespace
}  // namespace jl::tw
