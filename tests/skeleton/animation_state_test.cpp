/*
 * Drives an animation state step by step and checks the pose, the completion flag and the events
 * that come out. A test sets an animation on a track, moves time with update, and has apply write
 * the pose into a skeleton; bones are therefore read after apply, and events are taken after
 * update. The entry that setAnimation returns is the live one, so its time can be watched through
 * the pointer. Expected poses are the setup pose with the keyed value laid on it. Small inline
 * skeletons give round numbers, while the loaded character brings slots, skins and several tracks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/log.h"
#include "skeleton/animation_state.h"
#include "support/skeleton_test_util.h"

namespace jl {
namespace {

using test::loadCharacter;
using test::loadInline;

// One bone with setup rotation 5, position (1, 2), scale 2. "keys": rotate 0 -> 10 linear over
// [0, 1], 10 held (stepped) over [1, 2), 30 -> 40 linear over [2, 3]; translate (0,0) -> (10,-20)
// and scale x1 -> x3 over [0, 1]. "zero" has no keys and no duration.
const char* kTimelines = R"({
    "bones": [{"name": "b", "x": 1, "y": 2, "rotation": 5, "scaleX": 2, "scaleY": 2}],
    "animations": [
        {"name": "keys", "timelines": [
            {"type": "rotate", "bone": "b", "keys": [
                {"time": 0, "value": 0}, {"time": 1, "value": 10, "curve": "stepped"},
                {"time": 2, "value": 30}, {"time": 3, "value": 40}]},
            {"type": "translate", "bone": "b", "keys": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [10, -20]}]},
            {"type": "scale", "bone": "b", "keys": [{"time": 0, "value": [1, 1]}, {"time": 1, "value": [3, 1]}]}
        ]},
        {"name": "second", "duration": 1, "timelines": []},
        {"name": "zero"}
    ]
})";

// Skeleton and state are made from the same data, which apply requires: it refuses to pose a
// skeleton of other data.
struct Rig {
    explicit Rig(std::shared_ptr<const SkeletonData> d) : data(d), skel(d), state(d) {}
    std::shared_ptr<const SkeletonData> data;
    Skeleton skel;
    AnimationState state;
};

TEST(SkeletonAnimationState, LinearAndSteppedKeysAtHandComputedTimes) {
    // The rotation is the finished pose, the setup's 5 plus the keyed value. At 0.25 that is 5 +
    // 2.5 = 7.5; at 1.999 the stepped key still holds 10, giving 15; at 2.5 it is 5 + 35 = 40.
    struct Case { float time; float rotation; };
    // Non-looping: past the end the pose holds the last key.
    for (Case c : {Case{0, 5}, {0.25f, 7.5f}, {1, 15}, {1.5f, 15}, {1.999f, 15}, {2, 35}, {2.5f, 40}, {3, 45}, {7, 45}}) {
        // A new rig for each case, so that a single update from zero puts the track at exactly the
        // time listed.
        Rig r(loadInline(kTimelines));
        r.state.setAnimation(0, "keys", false);
        r.state.update(c.time);
        r.state.apply(r.skel);
        EXPECT_NEAR(r.skel.bones()[0].rotation, c.rotation, 1e-4f) << "at " << c.time;
    }
    Rig r(loadInline(kTimelines));
    r.state.setAnimation(0, "keys", false);
    // Halfway through the first second. Translation is added to the setup position, while scale
    // multiplies the setup scale: x is keyed at 2 here and gives 4, y is keyed at 1 and stays 2.
    r.state.update(0.5f);
    r.state.apply(r.skel);
    const Bone& b = r.skel.bones()[0];
    EXPECT_NEAR(b.x, 6, 1e-5f);   // 1 + 5
    EXPECT_NEAR(b.y, -8, 1e-5f);  // 2 - 10
    EXPECT_NEAR(b.scaleX, 4, 1e-5f);  // 2 * 2
    EXPECT_NEAR(b.scaleY, 2, 1e-5f);
}

TEST(SkeletonAnimationState, LoopingWrapsTheAnimationTime) {
    Rig r(loadInline(kTimelines));
    r.state.setAnimation(0, "keys", true);
    r.state.update(3.25f);  // duration 3: posed at 0.25
    r.state.apply(r.skel);
    EXPECT_NEAR(r.skel.bones()[0].rotation, 7.5f, 1e-4f);
    // Only the time used for posing wraps. The track time runs on past the duration, and that is
    // how a finished loop can be told from one still in its first pass.
    EXPECT_FLOAT_EQ(r.state.getCurrent(0)->trackTime(), 3.25f);
}

// Setting an animation does not use up any time. The entry stands at 0 until the next update, so
// its first frame can be shown, and the pointer returned is the same one the track gives out.
TEST(SkeletonAnimationState, EntryStartsAtZeroAndAdvancesInTheNextUpdate) {
    Rig r(loadCharacter());
    TrackEntry* e = r.state.setAnimation(0, "eat8", false);
    ASSERT_TRUE(e);
    EXPECT_EQ(r.state.getCurrent(0), e);
    EXPECT_EQ(e->animationName(), "eat8");
    EXPECT_FALSE(e->loop());
    EXPECT_EQ(e->trackTime(), 0);
    EXPECT_FALSE(e->isComplete());
    r.state.update(0.1f);
    EXPECT_FLOAT_EQ(e->trackTime(), 0.1f);
}

TEST(SkeletonAnimationState, SettingTrackZeroReplacesTheEntryAtOnce) {
    Rig r(loadCharacter());
    r.state.setAnimation(0, "ready_to_eat", true);
    r.state.update(0.5f);
    // Taken as a shared pointer because the next call drops the track's own hold on the entry.
    // Keeping it alive also makes the address comparison below mean something, as the new entry
    // cannot be given the old one's memory.
    std::shared_ptr<TrackEntry> old = r.state.current(0);
    TrackEntry* next = r.state.setAnimation(0, "eat8", false);
    ASSERT_TRUE(next);
    EXPECT_NE(next, old.get());
    EXPECT_EQ(r.state.getCurrent(0), next);
    EXPECT_EQ(next->trackTime(), 0);
    // A caller still holding the replaced entry reads it safely; it no longer advances.
    r.state.update(0.25f);
    EXPECT_EQ(old->animationName(), "ready_to_eat");
    EXPECT_FLOAT_EQ(old->trackTime(), 0.5f);
    EXPECT_FLOAT_EQ(next->trackTime(), 0.25f);
}

// The inner block destroys the state, the skeleton and the rig's hold on the data. Name and
// duration must still be readable afterwards, so the entry has to keep alive whatever it reads
// them from.
TEST(SkeletonAnimationState, HeldEntryOutlivesStateAndData) {
    std::shared_ptr<TrackEntry> held;
    {
        Rig r(loadCharacter());
        r.state.setAnimation(0, "happy", false);
        held = r.state.current(0);
    }
    EXPECT_EQ(held->animationName(), "happy");
    EXPECT_FLOAT_EQ(held->duration(), 1.0f);
}

TEST(SkeletonAnimationState, UnknownAnimationOrTrackWarnsAndKeepsTheTrack) {
    Rig r(loadCharacter());
    TrackEntry* e = r.state.setAnimation(0, "idle", true);
    // Capturing starts after the valid call. The three warnings counted below belong to the
    // unknown name, track -1 and track kMaxTracks, so valid tracks run from 0 to kMaxTracks - 1. A
    // refused call returns null and leaves the running entry in place.
    LogCapture log;
    EXPECT_EQ(r.state.setAnimation(0, "dance", false), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "dance"));
    EXPECT_EQ(r.state.getCurrent(0), e);
    EXPECT_EQ(r.state.setAnimation(-1, "idle", false), nullptr);
    EXPECT_EQ(r.state.setAnimation(AnimationState::kMaxTracks, "idle", false), nullptr);
    EXPECT_EQ(log.count(LogLevel::Warning), 3);
    EXPECT_EQ(r.state.getCurrent(1), nullptr);
    EXPECT_EQ(r.state.getCurrent(-1), nullptr);
}

// Quarters are exact in binary, so four of them add up to exactly 1 and the test sees the boundary
// itself: not complete at 0.75, complete at 1. Going on past the end does not clear it.
TEST(SkeletonAnimationState, NonLoopingCompletesExactlyAtItsDuration) {
    Rig r(loadInline(kTimelines));
    TrackEntry* e = r.state.setAnimation(0, "second", false);  // duration 1
    for (int i = 0; i < 3; ++i) {
        r.state.update(0.25f);
        EXPECT_FALSE(e->isComplete()) << "after " << (i + 1) << " quarter(s)";
    }
    r.state.update(0.25f);
    EXPECT_TRUE(e->isComplete());
    r.state.update(0.25f);
    EXPECT_TRUE(e->isComplete());
}

TEST(SkeletonAnimationState, LoopingCompletesAfterItsFirstLoopAndStaysComplete) {
    Rig r(loadInline(kTimelines));
    TrackEntry* e = r.state.setAnimation(0, "second", true);
    r.state.update(0.75f);
    EXPECT_FALSE(e->isComplete());
    r.state.update(0.25f);
    EXPECT_TRUE(e->isComplete());
    // At a track time of 1 the loop has wrapped to its start, yet the entry counts as complete.
    // Completion therefore cannot be read from the animation time, which is back at 0 here and at
    // 0.5 after the next step.
    EXPECT_EQ(e->animationTime(), 0);
    r.state.update(0.5f);
    EXPECT_TRUE(e->isComplete());
    EXPECT_FLOAT_EQ(e->animationTime(), 0.5f);
}

TEST(SkeletonAnimationState, Eat8CompletesOnTheSeventySecondFrameAt60Hz) {
    Rig r(loadCharacter());
    TrackEntry* e = r.state.setAnimation(0, "eat8", false);
    int frames = 0;
    // The bound keeps a missed completion from hanging the test. A sixtieth is not exact in
    // floating point, so 72 steps may add up to slightly less than 1.2; a strict comparison would
    // then need a 73rd frame.
    while (!e->isComplete() && frames < 1000) {
        r.state.update(1.0f / 60);
        ++frames;
    }
    EXPECT_EQ(frames, 72);  // 1.2 s; no frame lost to rounding
}

// With no duration there is nothing to wait for, so the entry is complete before any update. Code
// that waits for completion would otherwise wait forever.
TEST(SkeletonAnimationState, ZeroLengthAnimationIsCompleteAtOnce) {
    Rig r(loadInline(kTimelines));
    TrackEntry* e = r.state.setAnimation(0, "zero", false);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isComplete());
    r.state.update(1.0f / 60);
    r.state.apply(r.skel);  // nothing to pose, nothing to divide by
    EXPECT_TRUE(e->isComplete());
    EXPECT_EQ(e->animationTime(), 0);
}

// A NaN or an infinity added to the time once would stay in it for good, and a negative step would
// run the clock backwards, so all three must leave the time at 0.
TEST(SkeletonAnimationState, BadTimeStepsDoNotAdvance) {
    Rig r(loadInline(kTimelines));
    TrackEntry* e = r.state.setAnimation(0, "second", false);
    r.state.update(-1);
    r.state.update(std::nanf(""));
    r.state.update(INFINITY);
    EXPECT_EQ(e->trackTime(), 0);
}

TEST(SkeletonAnimationState, AnimationSwitchesAttachmentsInTheDrawList) {
    Rig r(loadCharacter());
    // Looks the mouth up by slot name in the current draw list and returns the region drawn for
    // it. A slot that draws nothing is missing from the list and gives "(hidden)", so a lost
    // attachment reads differently from a wrong one.
    auto mouthRegion = [&] {
        for (const DrawQuad& q : r.skel.drawList())
            if (r.skel.slots()[q.slot].data->name == "mouth") return q.region;
        return std::string("(hidden)");
    };
    EXPECT_EQ(mouthRegion(), "character/mouth_closed");
    r.state.setAnimation(0, "eat8", false);
    // No update comes before this, so the pose is that of time 0 and already shows the open mouth.
    // The two steps of 0.3 that follow look at 0.3, where it is closed, and 0.6, where it is open
    // again.
    r.state.apply(r.skel);
    EXPECT_EQ(mouthRegion(), "character/mouth_open");
    r.state.update(0.3f);  // the stepped switch to closed
    r.state.apply(r.skel);
    EXPECT_EQ(mouthRegion(), "character/mouth_closed");
    r.state.update(0.3f);
    r.state.apply(r.skel);
    EXPECT_EQ(mouthRegion(), "character/mouth_open");

    // The skin changes what the parts look like, not which attachment the animation shows.
    ASSERT_TRUE(r.skel.setSkin("skin1"));
    r.state.apply(r.skel);
    EXPECT_EQ(mouthRegion(), "character/mouth_open");
    EXPECT_EQ(r.skel.drawList()[1].region, "character/skin1/body");
}

TEST(SkeletonAnimationState, BlinkBeforeFirstKeyShowsSetupAttachment) {
    Rig r(loadCharacter());
    r.state.setAnimation(0, "idle", true);
    Slot* eyes = r.skel.findSlot("eyes");
    // Here dt is a step and not a time, and one rig runs through all cases: the track stands at
    // 0.5, 1.85, 1.95 and 2.05. The first lies before any eye key, where the setup attachment must
    // show.
    struct Case { float dt; const char* attachment; };
    for (Case c : {Case{0.5f, "eyes_open"}, {1.35f, "eyes_closed"}, {0.1f, "eyes_open"}, {0.1f, "eyes_open"}}) {
        r.state.update(c.dt);
        r.state.apply(r.skel);
        EXPECT_EQ(eyes->attachmentName, c.attachment) << "at " << r.state.getCurrent(0)->trackTime();
    }
}

// The arm goes from its setup of -20 to 15 and has to come back when the next animation does not
// key it. Values from an earlier apply must not linger, and the same holds for attachments and for
// a track that was cleared.
TEST(SkeletonAnimationState, ReplacedAnimationLeavesNoPoseBehind) {
    Rig r(loadCharacter());
    Bone* arm = r.skel.findBone("arm_r");
    r.state.setAnimation(0, "ready_to_eat", true);
    r.state.update(0.5f);
    r.state.apply(r.skel);
    EXPECT_NEAR(arm->rotation, 15, 1e-4f);  // -20 + 35
    EXPECT_EQ(r.skel.findSlot("mouth")->attachmentName, "mouth_open");

    r.state.setAnimation(0, "idle", true);  // keys neither the arm nor the mouth
    r.state.apply(r.skel);
    EXPECT_NEAR(arm->rotation, -20, 1e-4f);
    EXPECT_EQ(r.skel.findSlot("mouth")->attachmentName, "mouth_closed");

    // Placed above the idle animation, which does not key the arm, so the 40 comes from track 1
    // alone: -20 + 60. Clearing the track takes it away at the next apply.
    r.state.setAnimation(1, "happy", false);
    r.state.update(0.5f);
    r.state.apply(r.skel);
    EXPECT_NEAR(arm->rotation, 40, 1e-4f);
    r.state.clearTrack(1);
    r.state.apply(r.skel);
    EXPECT_NEAR(arm->rotation, -20, 1e-4f);
    EXPECT_EQ(r.state.getCurrent(1), nullptr);
}

TEST(SkeletonAnimationState, HigherTrackWinsWhereBothKey) {
    Rig r(loadCharacter());
    r.state.setAnimation(0, "ready_to_eat", true);
    r.state.setAnimation(1, "suprise", false);
    // Both tracks are at time 0. The result is the setup's -20 plus track 1's 90, with nothing
    // from track 0 added in.
    r.state.apply(r.skel);
    EXPECT_NEAR(r.skel.findBone("arm_r")->rotation, 70, 1e-4f);  // -20 + 90 from track 1
}

TEST(SkeletonAnimationState, RefusesASkeletonOfOtherData) {
    Rig r(loadCharacter());
    // Made from other data, so bone numbers in the animation would mean different bones here. The
    // refusal must warn and leave the setup rotation of 5 as it was.
    Skeleton other(loadInline(kTimelines));
    r.state.setAnimation(0, "eat8", false);
    LogCapture log;
    r.state.apply(other);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "cannot pose"));
    EXPECT_NEAR(other.bones()[0].rotation, 5, 1e-6f);
}

}  // namespace
}  // namespace jl

namespace jl {
namespace {

// "bite" (1 s): events at 0, 0.5 and 1; "once" has no duration and an event at 0.
const char* kEvents = R"({
    "bones": [{"name": "b"}],
    "animations": [
        {"name": "bite", "duration": 1, "timelines": [
            {"type": "event", "keys": [{"time": 0, "value": "start"}, {"time": 0.5, "value": "crunch"}, {"time": 1, "value": "end"}]}]},
        {"name": "once", "timelines": [{"type": "event", "keys": [{"time": 0, "value": "pop"}]}]}
    ]
})";

// Joins with single spaces and none at the front, so that a whole run of events can be compared as
// one readable text.
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& e : v) out += (out.empty() ? "" : " ") + e;
    return out;
}

TEST(SkeletonAnimationEvents, EachKeyFiresOncePerPassWhateverTheSteps) {
    struct Case {
        const char* anim;
        bool loop;
        std::vector<float> steps;
        const char* events;  // all the steps fired, in order
    };
    // A step fires the keys after its start up to and including its end, and the first step also
    // takes the key at 0. Two looping steps of 0.75 reach 1.5: the first fires start and crunch,
    // the second end, start and crunch. With steps of 1, the first ends on the boundary and fires
    // both end and the next pass's start, leaving crunch, end, start for the second.
    for (const Case& c : std::vector<Case>{
             {"bite", false, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}, "start crunch end"},
             {"bite", false, {0.5f, 0.5f, 1}, "start crunch end"},  // a step ending on a key fires it once
             {"bite", false, {5}, "start crunch end"},
             {"bite", true, {0.5f, 0.5f, 0.5f}, "start crunch end start crunch"},
             {"bite", true, {0.75f, 0.75f}, "start crunch end start crunch"},
             {"bite", true, {1, 1}, "start crunch end start crunch end start"},  // loop boundaries fire end then start
             {"bite", true, {100}, "start crunch end start crunch end start crunch end start"},  // a stall: the last passes only
             {"once", false, {0.1f, 0.1f}, "pop"},
         }) {
        Rig r(loadInline(kEvents));
        r.state.setAnimation(0, c.anim, c.loop);
        std::vector<std::string> all;
        // The queue is emptied after each step, and the pieces are strung together, so an event
        // fired twice or lost between two steps changes the text.
        for (float dt : c.steps) {
            r.state.update(dt);
            for (auto& e : r.state.takeEvents()) all.push_back(e);
        }
        EXPECT_EQ(joined(all), c.events) << c.anim << (c.loop ? " looping" : "") << " in " << c.steps.size() << " steps";
    }
}

// Taking the events hands them over, so a second call gets nothing. Setting the same animation
// again makes a new entry with its own progress: 0.1 into it, start fires once more although the
// old entry had already gone past it.
TEST(SkeletonAnimationEvents, AReplacedEntryStartsItsEventsAgainAndTakeEmptiesTheQueue) {
    Rig r(loadInline(kEvents));
    r.state.setAnimation(0, "bite", false);
    r.state.update(0.6f);
    EXPECT_EQ(joined(r.state.takeEvents()), "start crunch");
    EXPECT_TRUE(r.state.takeEvents().empty());
    r.state.setAnimation(0, "bite", false);
    r.state.update(0.1f);
    EXPECT_EQ(joined(r.state.takeEvents()), "start");
    r.state.update(0);  // no time, no events
    r.state.update(-1);
    EXPECT_TRUE(r.state.takeEvents().empty());
}

}  // namespace
}  // namespace jl
