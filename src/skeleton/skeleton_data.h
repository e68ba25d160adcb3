// Skeleton data: the immutable description of a skeletal asset (bones, slots, skins, animations)
// and its loader for our JSON format. One SkeletonData is shared by every skeleton built from it.
//
// Format (every section optional; unknown keys are ignored; order of arrays is meaningful):
//   {
//     "name": "character",                       // default: the file name without extension
//     "bones": [ {"name": "root"},
//                {"name": "head", "parent": "root", "x": 0, "y": 40, "rotation": 0,
//                 "scaleX": 1, "scaleY": 1} ],   // a parent must come earlier in the array
//     "slots": [ {"name": "head", "bone": "head", "attachment": "head",    // or null
//                 "color": [1, 1, 1, 1]} ],       // array order is the draw order (back first)
//     "skins": [ {"name": "default", "attachments": [
//                  {"slot": "head", "name": "head", "region": "character/head",   // region: default name
//                   "x": 0, "y": 0, "rotation": 0, "scaleX": 1, "scaleY": 1,
//                   "width": 80, "height": 90} ]} ],
//     "animations": [ {"name": "eat8", "duration": 1.2,   // default: the last key time
//                      "timelines": [
//                        {"type": "rotate", "bone": "head", "keys": [
//                           {"time": 0, "value": 0}, {"time": 0.6, "value": -15, "curve": "stepped"}]},
//                        {"type": "translate", "bone": "head", "keys": [{"time": 0, "value": [0, 5]}]},
//                        {"type": "scale", "bone": "head", "keys": [{"time": 0, "value": [1, 1.1]}]},
//                        {"type": "attachment", "slot": "mouth", "keys": [{"time": 0.3, "value": "open"}]},
//                        {"type": "event", "keys": [{"time": 0.5, "value": "sfx_bite"}]}
//                      ]} ]
//   }
// Angles are degrees, counter-clockwise, y up. Timeline values are relative to the setup pose:
// rotate and translate add to it, scale multiplies it. "curve" is "linear" (default) or "stepped"
// and shapes the span from that key to the next; attachment keys are always stepped (null hides).
// Event keys fire once each time playback passes their time (a sound clip's name, played by the view).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace jl {

struct BoneData {
    std::string name;
    int index = 0;
    int parent = -1;  // index of an earlier bone, -1 for a root
    float x = 0, y = 0;
    float rotation = 0;  // degrees
    float scaleX = 1, scaleY = 1;
};

struct SlotData {
    std::string name;
    int index = 0;  // also the draw order
    int bone = 0;
    std::optional<std::string> attachment;  // setup attachment name; empty = nothing shown
    Color color;                            // = white
};

// A textured quad centred on its offset, in its bone's space.
struct Attachment {
    std::string name;
    std::string region;  // sprite asset name
    float x = 0, y = 0;
    float rotation = 0;  // degrees
    float scaleX = 1, scaleY = 1;
    float width = 0, height = 0;
};

class Skin {
public:
    const std::string& name() const { return name_; }
    // The skin's attachment of that name for the slot, or null.
    const Attachment* attachment(int slotIndex, std::string_view name) const;
    // All attachments of a slot (empty for a slot the skin leaves out).
    const std::vector<Attachment>& slotAttachments(int slotIndex) const;

private:
    friend class SkeletonDataLoader;
    std::string name_;
    std::vector<std::vector<Attachment>> perSlot_;  // indexed by slot
};

enum class Curve { Linear, Stepped };

template <class V>
struct TimelineKey {
    float time = 0;
    V value{};
    Curve curve = Curve::Linear;  // shapes the span to the next key
};

template <class V>
struct Timeline {
    int target = 0;  // bone index (rotate, translate, scale) or slot index (attachment)
    std::vector<TimelineKey<V>> keys;  // never empty, times non-decreasing

    // The value at `time`: held before the first key and after the last one.
    V sample(float time) const;
};

using AttachmentKeyValue = std::optional<std::string>;

struct Animation {
    std::string name;
    float duration = 0;  // seconds
    std::vector<Timeline<float>> rotate;     // degrees added to the setup rotation
    std::vector<Timeline<Vec2>> translate;   // added to the setup position
    std::vector<Timeline<Vec2>> scale;       // multiplies the setup scale
    std::vector<Timeline<AttachmentKeyValue>> attachment;
    std::vector<TimelineKey<std::string>> events;  // in time order
};

class SkeletonData {
public:
    // Both return null and set *error (if given) to "<file>: <element>: <problem>" on any malformed
    // or inconsistent input; they never throw.
    static std::shared_ptr<const SkeletonData> loadFile(const std::string& path, std::string* error);
    static std::shared_ptr<const SkeletonData> loadJson(const std::string& text,
                                                        const std::string& nameForErrors,
                                                        std::string* error);
    // A shared data with nothing in it (stands in for missing data).
    static const std::shared_ptr<const SkeletonData>& empty();

    const std::string& name() const { return name_; }
    const std::vector<BoneData>& bones() const { return bones_; }
    const std::vector<SlotData>& slots() const { return slots_; }
    const std::vector<Skin>& skins() const { return skins_; }  // in data order
    const std::vector<Animation>& animations() const { return animations_; }

    const BoneData* findBone(std::string_view name) const;
    const SlotData* findSlot(std::string_view name) const;
    const Skin* findSkin(std::string_view name) const;
    const Skin* defaultSkin() const;  // the skin named "default", or null
    const Animation* findAnimation(std::string_view name) const;

private:
    friend class SkeletonDataLoader;
    std::string name_;
    std::vector<BoneData> bones_;
    std::vector<SlotData> slots_;
    std::vector<Skin> skins_;
    std::vector<Animation> animations_;
};

// ---- template definitions ----

namespace detail {
inline float mixValue(float a, float b, float t) { return lerp(a, b, t); }
inline Vec2 mixValue(Vec2 a, Vec2 b, float t) { return lerp(a, b, t); }
template <class V>
V mixValue(const V& a, const V&, float) { return a; }  // non-numeric values only step
}  // namespace detail

template <class V>
V Timeline<V>::sample(float time) const {
    if (keys.empty()) return V{};
    if (time < keys.front().time) return keys.front().value;
    // The last key at or before `time`.
    size_t lo = 0, hi = keys.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (keys[mid].time <= time) lo = mid; else hi = mid;
    }
    const TimelineKey<V>& k = keys[lo];
    if (lo + 1 == keys.size() || k.curve == Curve::Stepped) return k.value;
    const TimelineKey<V>& n = keys[lo + 1];
    float span = n.time - k.time;
    if (span <= 0) return n.value;
    return detail::mixValue(k.value, n.value, (time - k.time) / span);
}

}  // namespace jl
