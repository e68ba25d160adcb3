// Less motion, for a child whom movement on screen upsets or distracts: the system's wish (the
// browser's prefers-reduced-motion, --reduce-motion), or the parents' drawer setting, which is kept
// under "ReduceMotion" and wins. Celebrations, button wobbles, flying coins and shakes then become
// short fades.
#pragma once

namespace jl {

inline constexpr const char* kReduceMotionKey = "ReduceMotion";
inline constexpr float kReducedFadeSeconds = 0.4f;  // how long a celebration's fade lasts instead

// The stored "ReduceMotion" (1: less motion, 0: full motion) when there is one, else the system's wish.
bool reduceMotion();

}  // namespace jl
