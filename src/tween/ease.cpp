// Penner-style easing curves on normalised time x in [0, 1].
#include "tween/ease.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace jl::tw {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = kPi / 2.f;
constexpr float kTwoPi = kPi * 2.f;

// Four parabolas, one per bounce, that meet at height 1. At x = 1/2.75 the first gives
// 7.5625/7.5625 = 1, and the second gives 0.25 + 0.75 = 1. The added constants are the low points
// between bounces.
float outBounce(float x) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (x < 1.f / d) return n * x * x;
    if (x < 2.f / d) { x -= 1.5f / d; return n * x * x + 0.75f; }
    if (x < 2.5f / d) { x -= 2.25f / d; return n * x * x + 0.9375f; }
    x -= 2.625f / d;
    return n * x * x + 0.984375f;
}

// Elastic in on x in [0, 1]; p is the period in units of the duration.
float inElastic(float x, float a, float p) {
    // The ends are returned exactly, because at x = 0 the formula below still has a factor of
    // 2^-10 rather than 0.
    if (x <= 0.f) return 0.f;
    if (x >= 1.f) return 1.f;
    float s;
    // s shifts the phase so that the curve arrives at 1: at x = 1 the result is a * sin(asin(1/a))
    // = 1. An amplitude below 1 would put asin out of its domain, so it is raised to 1, where the
    // shift is a quarter period.
    if (a < 1.f) { a = 1.f; s = p / 4.f; }
    else s = p / kTwoPi * std::asin(1.f / a);
    x -= 1.f;
    return -(a * std::exp2(10.f * x) * std::sin((x - s) * kTwoPi / p));
}

float outElastic(float x, float a, float p) { return 1.f - inElastic(1.f - x, a, p); }

float inOut(float x, float (*in)(float)) {
    return x < 0.5f ? in(2.f * x) / 2.f : 1.f - in(2.f - 2.f * x) / 2.f;
}

float inSine(float x) { return 1.f - std::cos(x * kHalfPi); }
float inQuad(float x) { return x * x; }
float inCubic(float x) { return x * x * x; }
float inQuart(float x) { return x * x * x * x; }
float inQuint(float x) { return x * x * x * x * x; }
float inExpo(float x) { return x <= 0.f ? 0.f : std::exp2(10.f * (x - 1.f)); }
float inCirc(float x) { return 1.f - std::sqrt(std::max(0.f, 1.f - x * x)); }
float inBounce(float x) { return 1.f - outBounce(1.f - x); }

// Turns an in curve end for end: with inQuad, x = 0.25 gives 1 - 0.5625 = 0.4375.
float out(float x, float (*in)(float)) { return 1.f - in(1.f - x); }

// Must stay in the order of the Ease enum, since easeName indexes it by value and easeFromName
// casts the index back.
constexpr const char* kNames[] = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InElastic", "OutElastic", "InOutElastic",
    "InBack", "OutBack", "InOutBack",
    "InBounce", "OutBounce", "InOutBounce",
};
// Checks the count only; two swapped names would still compile.
static_assert(std::size(kNames) == static_cast<size_t>(Ease::InOutBounce) + 1);

}  // namespace

float evaluate(Ease ease, float t, float duration, float overshootOrAmplitude, float period) {
    // Tested before t <= 0, so a zero duration is finished even at t = 0 and the division below
    // never sees 0.
    if (duration <= 0.f || t >= duration) return 1.f;
    if (t <= 0.f) return 0.f;
    const float x = t / duration;
    const float s = overshootOrAmplitude;
    // Elastic period in units of the duration.
    auto p = [&] { return period > 0.f ? period / duration : kDefaultPeriodFraction; };
    switch (ease) {
        case Ease::Linear: return x;
        case Ease::InSine: return inSine(x);
        case Ease::OutSine: return std::sin(x * kHalfPi);
        case Ease::InOutSine: return -(std::cos(kPi * x) - 1.f) / 2.f;
        case Ease::InQuad: return inQuad(x);
        case Ease::OutQuad: return out(x, inQuad);
        case Ease::InOutQuad: return inOut(x, inQuad);
        case Ease::InCubic: return inCubic(x);
        case Ease::OutCubic: return out(x, inCubic);
        case Ease::InOutCubic: return inOut(x, inCubic);
        case Ease::InQuart: return inQuart(x);
        case Ease::OutQuart: return out(x, inQuart);
        case Ease::InOutQuart: return inOut(x, inQuart);
        case Ease::InQuint: return inQuint(x);
        case Ease::OutQuint: return out(x, inQuint);
        case Ease::InOutQuint: return inOut(x, inQuint);
        case Ease::InExpo: return inExpo(x);
        case Ease::OutExpo: return out(x, inExpo);
        case Ease::InOutExpo: return inOut(x, inExpo);
        case Ease::InCirc: return inCirc(x);
        case Ease::OutCirc: return out(x, inCirc);
        case Ease::InOutCirc: return inOut(x, inCirc);
        case Ease::InElastic: return inElastic(x, s, p());
        case Ease::OutElastic: return outElastic(x, s, p());
        case Ease::InOutElastic:
            // Written out because inOut takes a one-argument curve. Each half runs at double
            // speed, so a period of 0.3 fills only 0.15 of the duration.
            return x < 0.5f ? inElastic(2.f * x, s, p()) / 2.f : 0.5f + outElastic(2.f * x - 1.f, s, p()) / 2.f;
        case Ease::InBack: return x * x * ((s + 1.f) * x - s);
        case Ease::OutBack: { const float y = x - 1.f; return 1.f + y * y * ((s + 1.f) * y + s); }
        case Ease::InOutBack: {
            // Each half has only half the height, so the overshoot is enlarged: 1.70158 becomes
            // about 2.595, which keeps the dip near 10% of the full range.
            const float k = s * 1.525f;
            if (x < 0.5f) { const float y = 2.f * x; return y * y * ((k + 1.f) * y - k) / 2.f; }
            const float y = 2.f * x - 2.f;
            return (y * y * ((k + 1.f) * y + k) + 2.f) / 2.f;
        }
        case Ease::InBounce: return inBounce(x);
        case Ease::OutBounce: return outBounce(x);
        case Ease::InOutBounce: return inOut(x, inBounce);
    }
    return x;
}

const char* easeName(Ease ease) {
    const auto i = static_cast<size_t>(ease);
    // A value outside the enum is named "Linear", matching the fallback at the end of evaluate.
    return i < std::size(kNames) ? kNames[i] : "Linear";
}

bool easeFromName(std::string_view name, Ease* out) {
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            if (out) *out = static_cast<Ease>(i);
            return true;
        }
    }
    return false;
}

}  // namespace jl::tw
