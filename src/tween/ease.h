// Easing curves for tweens, and their names as scene files store them.
#pragma once
#include <string_view>

namespace jl::tw {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr float kDefaultOvershoot = 1.70158f;  // back eases
inline constexpr float kDefaultAmplitude = 1.f;       // elastic eases
inline constexpr float kDefaultPeriodFraction = 0.3f; // elastic period, as a fraction of the duration

// Eased progress at time `t` of a curve lasting `duration` seconds: 0 at t <= 0, 1 at t >= duration
// (and 1 for a duration <= 0). Back and elastic overshoot outside 0..1 in between.
// `overshootOrAmplitude`:
//   back eases: the overshoot (the default 1.70158 is the classic 10% overshoot);
//   elastic eases: the amplitude; values below 1 act as 1, which is the tween library's default
//   (a tween with no amplitude set passes 1, not this parameter's default).
// `period`: elastic eases only, in seconds; 0 means 0.3 of the duration (in, out and in-out alike).
float evaluate(Ease ease, float t, float duration, float overshootOrAmplitude = kDefaultOvershoot,
               float period = 0.f);

// The enum member's own name ("OutQuad").
const char* easeName(Ease ease);
// Parses a member name, case-sensitive; false (and *out untouched) for anything else.
bool easeFromName(std::string_view name, Ease* out);

}  // namespace jl::tw
