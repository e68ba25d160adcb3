// A curve of keyframes evaluated by cubic Hermite interpolation between neighbouring keys.
#pragma once

#include <initializer_list>
#include <vector>

namespace jl {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key (value per unit time)
    float outTangent = 0;  // slope leaving the key; an infinite tangent on either side of a segment
                           // holds the left key's value until the right key (a step)
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys are sorted by time; keys sharing a time are kept in order and make a jump.
    explicit AnimationCurve(std::vector<Keyframe> keys);
    AnimationCurve(std::initializer_list<Keyframe> keys) : AnimationCurve(std::vector<Keyframe>(keys)) {}

    // A straight line from (t0, v0) to (t1, v1); equal times give the single key (t0, v0).
    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    // Flat at both ends (zero tangents), an S between them; equal times give the single key (t0, v0).
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
    // `value` from t0 to t1 (and, held, everywhere).
    static AnimationCurve constant(float t0, float t1, float value);

    // 0 with no keys; the first / last key's value before / after them; NaN reads as the first key.
    float evaluate(float t) const;

    // Inserted in time order; returns its index, or -1 (nothing added) when a key has that time.
    int addKey(Keyframe key);
    int addKey(float time, float value) { return addKey(Keyframe{time, value, 0, 0}); }
    void removeKey(int index);  // ignored outside the list
    void clear() { keys_.clear(); }

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

private:
    std::vector<Keyframe> keys_;
};

}  // namespace jl
