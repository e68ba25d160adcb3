/*
 * Advances animations on tracks and writes their sampled values into a Skeleton. setAnimation and
 * the clear calls move the outgoing animation to its track's released list; update moves the
 * clocks and queues events until takeEvents collects them; apply first undoes the released
 * animations and then poses the current ones. Only local bone values and slot attachments are
 * written, so the skeleton's updateWorldTransform has to run after apply before world positions
 * match the pose.
 */
#include "skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace jl {

namespace {

// Every value is computed from the setup pose, not from the bone's current one, so repeated calls
// do not add up: a setup rotation of 30 with a sample of 15 gives 45 each time. Rotation and
// translation are offsets to the setup values, scale is a factor. On a property keyed by several
// tracks the last call therefore wins outright.
void poseBones(const Animation& anim, float t, std::vector<Bone>& bones) {
    for (const auto& tl : anim.rotate) {
        Bone& b = bones[tl.target];
        b.rotation = b.data->rotation + tl.sample(t);
    }
    for (const auto& tl : anim.translate) {
        Bone& b = bones[tl.target];
        Vec2 v = tl.sample(t);
        b.x = b.data->x + v.x;
        b.y = b.data->y + v.y;
    }
    for (const auto& tl : anim.scale) {
        Bone& b = bones[tl.target];
        Vec2 v = tl.sample(t);
        b.scaleX = b.data->scaleX * v.x;
        b.scaleY = b.data->scaleY * v.y;
    }
}

// An attachment key without a value empties the slot, which is what the empty name stands for.
// Each timeline needs at least one key, as the first one is read unchecked.
void poseSlots(const Animation& anim, float t, Skeleton& skeleton) {
    static const std::string kNone;
    for (const auto& tl : anim.attachment) {
        // Before the first key the slot shows its setup attachment, as an attachment key is a switch.
        if (t < tl.keys.front().time) {
            skeleton.setSlotAttachment(tl.target, skeleton.slots()[tl.target].data->attachment.value_or(kNone));
            continue;
        }
        const AttachmentKeyValue& v = tl.sample(t);
        skeleton.setSlotAttachment(tl.target, v ? *v : kNone);
    }
}

// Back to the setup pose for everything the animation keys.
void resetKeyed(const Animation& anim, Skeleton& skeleton) {
    // Touches only what the animation has timelines for, so values set by other code on other
    // bones and slots survive.
    auto& bones = skeleton.bones();
    for (const auto& tl : anim.rotate) bones[tl.target].rotation = bones[tl.target].data->rotation;
    for (const auto& tl : anim.translate) {
        bones[tl.target].x = bones[tl.target].data->x;
        bones[tl.target].y = bones[tl.target].data->y;
    }
    for (const auto& tl : anim.scale) {
        bones[tl.target].scaleX = bones[tl.target].data->scaleX;
        bones[tl.target].scaleY = bones[tl.target].data->scaleY;
    }
    for (const auto& tl : anim.attachment)
        skeleton.setSlotAttachment(tl.target, skeleton.slots()[tl.target].data->attachment.value_or(std::string()));
}

}  // namespace

// ---- TrackEntry ----

TrackEntry::TrackEntry(std::shared_ptr<const Animation> animation, int track, bool loop)
    : animation_(std::move(animation)), track_(track), loop_(loop) {}

// With a duration of 1 and a track time of 2.5, a looping entry gives 0.5 and any other gives 1. A
// looping entry exactly at its duration is back at 0. The early return keeps fmod from dividing by
// zero, which would give NaN.
float TrackEntry::animationTime() const {
    double d = animation_->duration;
    if (d <= 0) return 0;
    if (loop_) return static_cast<float>(std::fmod(time_, d));
    return static_cast<float>(std::min(time_, d));
}

// ---- AnimationState ----

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
    // Null is replaced by empty data, so the other methods can use data_ without a check.
    if (!data_) {
        Log::warning("AnimationState: no skeleton data; nothing can play");
        data_ = SkeletonData::empty();
    }
}

TrackEntry* AnimationState::setAnimation(int track, const std::string& name, bool loop) {
    if (track < 0 || track >= kMaxTracks) {
        Log::warning(format("AnimationState '{0}': track {1} is out of range", data_->name(), track));
        return nullptr;
    }
    const Animation* anim = data_->findAnimation(name);
    if (!anim) {
        Log::warning(format("AnimationState '{0}': no animation named '{1}'", data_->name(), name));
        return nullptr;
    }
    // Grows only, and leaves unused lower tracks without an entry. The reference to the track is
    // taken afterwards, since resizing may move the tracks.
    if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(track + 1);
    Track& t = tracks_[track];
    release(t);
    // Aliasing pointer: the entry keeps the whole data alive.
    t.entry = std::make_shared<TrackEntry>(std::shared_ptr<const Animation>(data_, anim), track, loop);
    return t.entry.get();
}

TrackEntry* AnimationState::getCurrent(int track) const { return current(track).get(); }

std::shared_ptr<TrackEntry> AnimationState::current(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
    return tracks_[track].entry;
}

// Remembers the animation so that the next apply can undo its pose. An animation already listed is
// not added again, so switching back and forth between applies does not lengthen the list. The
// push comes before the reset because `anim` refers into the entry.
void AnimationState::release(Track& track) {
    if (!track.entry) return;
    const auto& anim = track.entry->animation_;
    bool listed = std::any_of(track.released.begin(), track.released.end(),
                              [&](const auto& a) { return a.get() == anim.get(); });
    if (!listed) track.released.push_back(anim);
    track.entry.reset();
}

void AnimationState::clearTrack(int track) {
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return;
    release(tracks_[track]);
}

void AnimationState::clearTracks() {
    for (Track& t : tracks_) release(t);
}

namespace {

// The events of `anim` whose time lies in the played span (from, to] of one pass, and a key at 0
// when the pass starts inside this step (the entry's start, or a new loop).
void eventsIn(const Animation& anim, double from, double to, bool passStarts, std::vector<std::string>& out) {
    // The open start keeps a key on a step boundary from playing twice: with steps 0 to 0.5 and
    // 0.5 to 1, a key at 0.5 belongs to the first step only.
    for (const auto& e : anim.events)
        if ((e.time > from || (passStarts && e.time == 0)) && e.time <= to) out.push_back(e.value);
}

}  // namespace

void AnimationState::update(float dt) {
    // Written as a negation so that NaN is turned away as well.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    for (Track& t : tracks_) {
        if (!t.entry) continue;
        TrackEntry& e = *t.entry;
        double from = e.time_, to = e.time_ + dt, d = e.animation_->duration;
        e.time_ = to;
        if (e.animation_->events.empty()) continue;
        if (!e.loop_ || d <= 0) {
            // The span is cut at the duration, and once past it nothing more plays. `from == 0`
            // lets a zero-length animation, looping or not, play its keys at 0 in the first
            // update.
            if (from < d || from == 0) eventsIn(*e.animation_, from, std::min(to, std::max(d, 0.0)), from == 0, events_);
            continue;
        }
        // With d = 1, a step from 0.9 to 2.2 covers passes 0 to 2 and plays (0.9, 1], then 0 to 1,
        // then 0 to 0.2. A step ending exactly at 2 already plays pass 2's key at 0; the next step
        // has pass == started there and does not repeat it.
        auto started = static_cast<long long>(std::floor(from / d)), last = static_cast<long long>(std::floor(to / d));
        // A stall of many passes plays the events of the last few, not of every pass.
        for (long long pass = std::max(started, last - 3); pass <= last; ++pass) {
            double start = static_cast<double>(pass) * d;
            eventsIn(*e.animation_, std::max(from - start, 0.0), std::min(to - start, d), pass > started || from == 0, events_);
        }
    }
}

std::vector<std::string> AnimationState::takeEvents() {
    std::vector<std::string> out;
    out.swap(events_);
    return out;
}

void AnimationState::apply(Skeleton& skeleton) {
    // Compares identity, not content: timeline targets are used as unchecked indices into the
    // skeleton's bones and slots.
    if (&skeleton.data() != data_.get()) {
        Log::warning(format("AnimationState '{0}': cannot pose a skeleton of '{1}'", data_->name(),
                            skeleton.data().name()));
        return;
    }
    for (Track& t : tracks_) {
        // All resets finish before any track is posed. In a single loop, a reset for track 1 could
        // wipe out what track 0 had just posed.
        for (const auto& anim : t.released) resetKeyed(*anim, skeleton);
        t.released.clear();
    }
    for (Track& t : tracks_) {
        if (!t.entry) continue;
        const Animation& anim = *t.entry->animation_;
        float time = t.entry->animationTime();
        poseBones(anim, time, skeleton.bones());
        poseSlots(anim, time, skeleton);
    }
}

}  // namespace jl
