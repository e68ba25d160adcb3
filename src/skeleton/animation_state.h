// Plays animations of one skeleton data on numbered tracks and poses skeletons with them.
//
// Timing: setAnimation puts a new entry at time 0 at once; update(dt) advances every current entry;
// apply(skeleton) poses the skeleton at each entry's time. Higher tracks are applied after lower
// ones, so they win where both key the same property. There is no cross-fade: replacing an entry
// switches at once, and properties that only the replaced animation keyed go back to the setup pose
// at the next apply (no leftover pose from the old animation).
//
// Completion: an entry has played through once when its track time reaches the animation's
// duration (trackTime >= duration). A looping entry keeps playing and stays complete from its first
// loop on. A zero-length animation is therefore complete as soon as it is set, before any update,
// as in mature runtimes: there is nothing left to play, and a caller waiting for completion must not
// wait forever.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

namespace jl {

class TrackEntry {
public:
    TrackEntry(std::shared_ptr<const Animation> animation, int track, bool loop);

    const std::string& animationName() const { return animation_->name; }
    const Animation& animation() const { return *animation_; }
    int trackIndex() const { return track_; }
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    float duration() const { return animation_->duration; }
    // Seconds since the entry was set (0 until the next update); keeps growing past the duration.
    float trackTime() const { return static_cast<float>(time_); }
    // The time the skeleton is posed at: wrapped for a looping entry, held at the end otherwise.
    float animationTime() const;
    // Has played through once: trackTime >= duration (see the file comment for looping and zero length).
    bool isComplete() const { return time_ >= animation_->duration; }

private:
    friend class AnimationState;
    // Shares ownership of the skeleton data, so an entry kept after the state is gone stays valid.
    std::shared_ptr<const Animation> animation_;
    int track_;
    bool loop_;
    double time_ = 0;  // double: long idle loops must not lose frame-sized steps
};

class AnimationState {
public:
    static constexpr int kMaxTracks = 16;  // track indices are 0..kMaxTracks-1

    explicit AnimationState(std::shared_ptr<const SkeletonData> data);

    const SkeletonData& data() const { return *data_; }

    // Replaces what the track plays at once and returns the new entry, at time 0. An unknown
    // animation name or a track out of range: warning, the track is unchanged, null.
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    // The entry now on the track, or null. The pointer stays valid while the entry is current;
    // hold current() to keep an entry alive beyond that.
    TrackEntry* getCurrent(int track) const;
    std::shared_ptr<TrackEntry> current(int track) const;

    void clearTrack(int track);  // its properties go back to the setup pose at the next apply
    void clearTracks();

    // Advances every current entry by dt seconds (negative or non-finite dt counts as 0), and
    // queues the event keys it passes: each once per pass, a key at 0 when the entry starts and
    // again at each loop, in track and time order.
    void update(float dt);
    // The events queued since the last call.
    std::vector<std::string> takeEvents();
    // Poses the skeleton; it must be built from this state's data (otherwise: warning, nothing).
    void apply(Skeleton& skeleton);

private:
    struct Track {
        std::shared_ptr<TrackEntry> entry;
        // Animations that were replaced or cleared since the last apply.
        std::vector<std::shared_ptr<const Animation>> released;
    };
    void release(Track& track);

    std::shared_ptr<const SkeletonData> data_;
    std::vector<Track> tracks_;
    std::vector<std::string> events_;
};

}  // namespace jl
