/*
 * Runs a tween manager on a clock set by hand and checks values, callback order and lifetimes
 * after exact numbers of frames. A typical test makes tweens on local floats, calls step() once at
 * time 0 so the start value is read, then moves on by frames of 0.25 s. Callbacks add names to a
 * shared list, which is compared as a whole, so a missing, extra or misplaced call fails. The
 * tests go from single tweens to sequences, then to targets destroyed on the way and callbacks
 * that kill, make or throw.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"
#include "tween/tween.h"

namespace jl::tw {
namespace {

// A headless frame loop: frame() advances the game clock by a fixed step, then runs the tween step.
// Tweens made before the first frame() belong to frame 0; call mgr.step() for its step.
class TweenTest : public ::testing::Test {
protected:
    // Declared before the manager, whose clock function reads it, so it is initialised first and
    // outlives the manager.
    double clock = 0;
    // A quarter second is exact in binary, so the expected values below can be worked out without
    // rounding.
    double dt = 0.25;
    long frameNo = 0;
    TweenManager mgr{[this] { return clock; }};
    std::vector<std::string> calls;

    void frame() {
        ++frameNo;
        // Multiplied from the frame number and not summed, so rounding does not build up over many
        // frames. The clock must move before step(), which reads it.
        clock = static_cast<double>(frameNo) * dt;
        mgr.step();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Linear, so a value is simply start + (end - start) * time / duration. The tween keeps the
    // raw pointer, so the float must live as long as the tween runs. Without a target argument the
    // tween cannot be found by key.
    TweenHandle tween(float* v, float end, float duration, Target target = {}) {
        return mgr.to<float>(target, [v] { return *v; }, [v](const float& x) { *v = x; }, end, duration)
            .setEase(Ease::Linear);
    }
    // The name is copied into the callback, so it stays valid after the caller's string is gone;
    // the list itself is reached through the fixture.
    std::function<void()> record(std::string what) {
        return [this, what] { calls.push_back(what); };
    }
    // start / complete / kill recorders under one name
    template <class H>
    void recordAll(H& h, const std::string& name) {
        h.onStart(record(name + ".start")).onComplete(record(name + ".complete")).onKill(record(name + ".kill"));
    }
};

using Calls = std::vector<std::string>;

// A target that can be destroyed: the setter writes through a raw pointer, so a write after the
// destruction is a use-after-free that ASan reports. (Not make_shared: its storage would outlive
// the value while a weak reference remains.)
struct Doomed {
    std::shared_ptr<float> value{new float(0.f)};
    float* raw = value.get();
    // Pairs the address, which serves as the key, with the owning pointer, through which the
    // manager can tell that the value is gone. After destroy() the raw address stays in the
    // getters and setters, so only that check keeps them from being used.
    Target target() const { return {raw, value}; }
    void destroy() { value.reset(); }
};

TEST_F(TweenTest, StartValueIsReadAtTheFirstStepNotAtCreation) {
    float v = 0;
    tween(&v, 20, 1);
    // The start becomes 10, so half a second later the value is 10 + (20 - 10) * 0.5 = 15. Had 0
    // been read at creation, it would be 10.
    v = 10;  // changed after the tween was made, before its first step
    mgr.step();
    EXPECT_FLOAT_EQ(v, 10);  // the first step reads and does not advance
    frames(2);
    EXPECT_FLOAT_EQ(v, 15);
    frames(2);
    EXPECT_FLOAT_EQ(v, 20);
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    float v = 0;
    mgr.to<float>({}, [&] { return v; }, [&](const float& x) { v = x; }, 1.f, 1.f);
    mgr.step();
    frames(2);
    // No setEase() here. OutQuad at half time is 1 - 0.5 * 0.5 = 0.75, where a linear tween would
    // give 0.5.
    EXPECT_FLOAT_EQ(v, 0.75f);
}

struct CompletionCase {
    const char* name;
    float delay, duration;
    int loops;
    long frame;  // first frame whose game time reaches delay + loops * duration, at 60 per second
};

TEST_F(TweenTest, CompletesInTheFirstFrameThatReachesItsEnd) {
    // The frame is the end time times 60: 0.5 + 1 seconds gives 90, three loops of 0.2 give 36.
    // The float 0.2 lies slightly above the true value, and that rounding must not push the end to
    // frame 37.
    const CompletionCase cases[] = {
        {"one second", 0.f, 1.f, 1, 60},
        {"with delay", 0.5f, 1.f, 1, 90},
        {"three loops", 0.f, 0.2f, 3, 36},
        {"zero duration", 0.f, 0.f, 1, 0},
        {"zero duration after delay", 0.25f, 0.f, 1, 15},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A manager of its own for each case, so nothing is left over from the one before. The
        // clock is set back to 0 before the tween is made, because its time counts from then.
        TweenManager m([this] { return clock; });
        dt = 1.0 / 60.0;
        frameNo = 0;
        clock = 0;
        float v = 0;
        // Stays at -1 until on-complete runs. The case without delay or duration completes in the
        // step at frame 0, so the loop below is not entered for it.
        long completedAt = -1;
        m.to<float>({}, [&] { return v; }, [&](const float& x) { v = x; }, 5.f, c.duration)
            .setDelay(c.delay)
            .setLoops(c.loops)
            .onComplete([&] { completedAt = frameNo; });
        m.step();
        // The limit of 200 lies well above the latest expected frame, 90, and ends the loop if a
        // tween does not complete.
        while (completedAt < 0 && frameNo < 200) {
            ++frameNo;
            clock = static_cast<double>(frameNo) * dt;
            m.step();
        }
        EXPECT_EQ(completedAt, c.frame);
        EXPECT_FLOAT_EQ(v, 5.f);
        EXPECT_EQ(m.count(), 0);
    }
}

// Start, complete and kill all come in the first step. The handle still answers isComplete() with
// true after the tween is gone, which is how a finished tween differs from one that was merely
// killed.
TEST_F(TweenTest, ZeroDurationSetsTheEndValueAtOnce) {
    float v = 1;
    auto h = tween(&v, 7, 0);
    recordAll(h, "t");
    mgr.step();
    EXPECT_FLOAT_EQ(v, 7);
    EXPECT_EQ(calls, (Calls{"t.start", "t.complete", "t.kill"}));
    EXPECT_FALSE(h.isActive());
    EXPECT_TRUE(h.isComplete());
}

TEST_F(TweenTest, MadeAfterTheStepRunsFromItsMakingTime) {
    // Frame 0's step is spent before the tween exists. Its first step then comes 0.25 s after its
    // making and both reads the start and advances: 0.25 / 0.5 is half way.
    mgr.step();
    float v = 0;
    tween(&v, 1, 0.5f);  // made at time 0, after frame 0's step
    EXPECT_FLOAT_EQ(v, 0);
    frame();  // its first step, at 0.25
    EXPECT_FLOAT_EQ(v, 0.5f);
    frame();
    EXPECT_FLOAT_EQ(v, 1);
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, NothingIsWrittenDuringTheDelay) {
    float v = 0;
    auto h = tween(&v, 1, 1).setDelay(0.5f);
    h.onStart(record("start"));
    mgr.step();
    // The start value 0 was read in the step before this write. When the delay ends at 0.5 the
    // tween writes that 0 over the 3, and elapsed() counts from there, without the delay.
    v = 3;  // someone else drives the value during the delay
    frame();
    EXPECT_FLOAT_EQ(v, 3);
    EXPECT_TRUE(calls.empty());
    frame();  // 0.5: starts, from the value read at the first step
    EXPECT_EQ(calls, (Calls{"start"}));
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_FLOAT_EQ(h.elapsed(), 0);
    frames(2);
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FLOAT_EQ(h.elapsed(), 0.5f);
}

TEST_F(TweenTest, TweensAdvanceInTheOrderTheyWereMade) {
    float v = 0;
    tween(&v, 10, 1);
    tween(&v, -10, 1);  // made later, so it writes last
    mgr.step();
    frame();
    // Both tweens read 0 as their start. At 0.25 the first writes 2.5 and the second then writes
    // -2.5 over it.
    EXPECT_FLOAT_EQ(v, -2.5f);
}

TEST_F(TweenTest, VectorsAndColoursAndRelativeEnds) {
    Vec3 p{1, 2, 3};
    Color c{0, 0, 0, 1};
    // With setRelative() the end is an offset from the start: (1, 2, 3) + (2, 0, 0) = (3, 2, 3),
    // so x is 2 half way. The colour's end is absolute, and its alpha runs from 1 down to 0.
    mgr.to<Vec3>({}, [&] { return p; }, [&](const Vec3& x) { p = x; }, Vec3{2, 0, 0}, 1.f)
        .setEase(Ease::Linear)
        .setRelative();
    mgr.to<Color>({}, [&] { return c; }, [&](const Color& x) { c = x; }, Color{1, 0.5f, 0, 0}, 1.f)
        .setEase(Ease::Linear);
    mgr.step();
    frames(2);
    EXPECT_EQ(p, (Vec3{2, 2, 3}));
    EXPECT_EQ(c, (Color{0.5f, 0.25f, 0, 0.5f}));
    frames(2);
    EXPECT_EQ(p, (Vec3{3, 2, 3}));
}

TEST_F(TweenTest, YoyoForEverRocksBackAndForth) {
    float angle = 0;
    // One swing takes 0.5 s, two frames, and InOutSine is at exactly half after the first: 15 of
    // 30. Twelve frames make six swings, which ends back at 0.
    auto h = mgr.to<float>({}, [&] { return angle; }, [&](const float& x) { angle = x; }, 30.f, 0.5f)
                 .setEase(Ease::InOutSine)
                 .setLoops(-1, LoopType::Yoyo);
    mgr.step();
    // 0.25 s per frame: mid, top, mid, bottom, ... for ever
    const float expected[] = {15, 30, 15, 0, 15, 30, 15, 0, 15, 30, 15, 0};
    for (float e : expected) {
        frame();
        EXPECT_NEAR(angle, e, 1e-4f) << "at " << clock;
    }
    EXPECT_TRUE(h.isActive());
    EXPECT_FALSE(h.isComplete());
    h.kill();
    EXPECT_NEAR(angle, 0, 1e-4f);  // killed without completing: stays where it is
}

TEST_F(TweenTest, RestartLoopsJumpBack) {
    float v = 0;
    int completes = 0;
    // On-complete belongs to the whole tween and not to a loop, so three loops count as one
    // completion. Only the last loop shows its end value 1; at the other two ends the value is
    // already the next loop's start.
    tween(&v, 1, 0.5f).setLoops(3).onComplete([&] { ++completes; });
    mgr.step();
    const float expected[] = {0.5f, 0, 0.5f, 0, 0.5f, 1};  // at 0.5 s a loop ends and the next begins
    for (float e : expected) {
        frame();
        EXPECT_FLOAT_EQ(v, e) << "at " << clock;
    }
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, KillWithoutCompletingKeepsTheValue) {
    float v = 0;
    auto h = tween(&v, 1, 1);
    recordAll(h, "t");
    mgr.step();
    frame();
    h.kill();
    EXPECT_FLOAT_EQ(v, 0.25f);
    // A plain kill runs on-kill but not on-complete, and the four frames after it must neither
    // write the value nor add a call.
    EXPECT_EQ(calls, (Calls{"t.start", "t.kill"}));
    EXPECT_FALSE(h.isActive());
    EXPECT_FALSE(h.isComplete());
    frames(4);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, KillCompletingSetsTheEndThenCompletesThenKills) {
    float v = 0;
    auto h = tween(&v, 1, 1);
    // The callback puts the value into its text, which proves that the end value is written before
    // on-complete runs.
    h.onComplete([&] { calls.push_back("complete at " + std::to_string(v)); }).onKill(record("kill"));
    mgr.step();
    frame();
    h.kill(true);
    EXPECT_EQ(calls, (Calls{"complete at 1.000000", "kill"}));
    EXPECT_TRUE(h.isComplete());
    h.kill(true);  // gone: no-op
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(TweenTest, KillCompletingBeforeTheFirstStepReadsTheStartFirst) {
    float v = 4;
    auto h = tween(&v, 1, 1).setLoops(2, LoopType::Yoyo);
    // No step has run, so kill(true) has to read the start value 4 itself. Without that, an even
    // number of yoyo loops would have no value to return to.
    h.kill(true);
    EXPECT_FLOAT_EQ(v, 4);  // two yoyo loops end where they began
    float w = 0;
    tween(&w, 9, 1).setLoops(-1, LoopType::Yoyo).kill(true);
    EXPECT_FLOAT_EQ(w, 9);  // endless loops complete to the end value
}

TEST_F(TweenTest, CallbacksRunExactlyOnce) {
    float v = 0;
    // The delay of 0.25 and three loops of 0.25 end at 1.0, the fourth frame. The other six frames
    // and the two kills afterwards must add no calls. An odd number of yoyo loops finishes at the
    // end value.
    auto h = tween(&v, 1, 0.25f).setLoops(3, LoopType::Yoyo).setDelay(0.25f);
    recordAll(h, "t");
    mgr.step();
    frames(10);
    EXPECT_EQ(calls, (Calls{"t.start", "t.complete", "t.kill"}));
    EXPECT_FLOAT_EQ(v, 1);
    h.kill();
    h.kill(true);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(TweenTest, PauseFreezesAndPlayResumes) {
    float v = 0;
    auto h = tween(&v, 1, 1);
    mgr.step();
    frame();
    h.pause();
    EXPECT_TRUE(h.isActive());
    EXPECT_FALSE(h.isPlaying());
    // One second passes on the clock, as long as the whole tween, but paused time is not counted:
    // the frame after play() goes on from 0.25 to 0.5.
    frames(4);
    EXPECT_FLOAT_EQ(v, 0.25f);
    h.play();
    EXPECT_TRUE(h.isPlaying());
    frame();
    EXPECT_FLOAT_EQ(v, 0.5f);
    frames(2);
    EXPECT_FALSE(h.isActive());
}

TEST_F(TweenTest, RewindTargetGoesBackToTheStartWithDelayAndPauses) {
    // Only the address of this int is used, as the target's key; its value has no part in the
    // test.
    int key = 0;
    float v = 0, other = 0;
    auto h = tween(&v, 1, 1, {&key}).setDelay(0.5f);
    tween(&other, 1, 1);
    mgr.step();
    frames(4);  // 0.5 s into the tween
    EXPECT_FLOAT_EQ(v, 0.5f);
    // Writes the start value back at once and leaves the tween paused at the start of its delay.
    // The return value counts the tweens rewound, here 1, as the other one has no such key.
    EXPECT_EQ(mgr.rewindTarget(&key), 1);
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_TRUE(h.isActive());
    EXPECT_FALSE(h.isPlaying());
    frames(2);
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_FLOAT_EQ(other, 1);  // other targets are not touched
    // Shows that the start value is not read again: after the second delay the tween writes its
    // remembered 0, not this 0.75.
    v = 0.75f;
    h.play();
    frame();  // the delay again: nothing written
    EXPECT_FLOAT_EQ(v, 0.75f);
    frame();  // starts again from the start value it read the first time
    EXPECT_FLOAT_EQ(v, 0);
    frame();
    EXPECT_FLOAT_EQ(v, 0.25f);
}

TEST_F(TweenTest, KillTargetCountsSequencesHoldingItsTweens) {
    int key = 0, otherKey = 0;
    float a = 0, b = 0, c = 0;
    auto seq = mgr.sequence();
    // The two items have different keys, yet a match on the second one ends the whole sequence.
    // That is why the first item stops at 0.25 too, although its own key was not asked for.
    seq.append(tween(&a, 1, 1, {&otherKey})).append(tween(&b, 1, 1, {&key}));
    auto alone = tween(&c, 1, 1, {&key});
    auto spared = tween(&c, 1, 1, {&otherKey});
    recordAll(seq, "seq");
    alone.onComplete(record("alone.complete")).onKill(record("alone.kill"));
    mgr.step();
    frame();
    // Counts the sequence once and the lone tween once. The tween under the other key is the one
    // still counted at the end.
    EXPECT_EQ(mgr.killTarget(&key), 2);
    EXPECT_FALSE(seq.isActive());
    EXPECT_FALSE(alone.isActive());
    EXPECT_TRUE(spared.isActive());
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_EQ(calls, (Calls{"seq.start", "seq.kill", "alone.kill"}));
    EXPECT_EQ(mgr.count(), 1);
}

TEST_F(TweenTest, KillTargetCompletingSetsEveryEndValue) {
    int key = 0;
    float a = 0, b = 0;
    // Here the key belongs to the sequence and its items have none. Completing it sets the second
    // item's end value 2 as well, although that item's turn would only come after 1 s.
    auto seq = mgr.sequence({&key});
    seq.append(tween(&a, 1, 1)).append(tween(&b, 2, 1));
    recordAll(seq, "seq");
    mgr.step();
    EXPECT_EQ(mgr.killTarget(&key, true), 1);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 2);
    EXPECT_EQ(calls, (Calls{"seq.start", "seq.complete", "seq.kill"}));
    EXPECT_EQ(mgr.killTarget(nullptr), 0);
}

TEST_F(TweenTest, KillAllAndCount) {
    float a = 0, b = 0;
    tween(&a, 1, 1).onKill(record("a"));
    tween(&b, 1, 1).onKill(record("b"));
    EXPECT_EQ(mgr.count(), 2);
    // Called before any step, so both tweens read their start, are set to their end and are
    // removed in this one call, in the order they were made.
    mgr.killAll(true);
    EXPECT_EQ(mgr.count(), 0);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_EQ(calls, (Calls{"a", "b"}));
}

TEST_F(TweenTest, HandlesStaySafeAfterTheirTweenIsGone) {
    // A handle that was never tied to a tween: its setters do nothing and still return a handle,
    // so a whole chain may be called on it.
    TweenHandle none;
    none.kill(true);
    none.setEase(Ease::InBack).setDelay(1).pause().play();
    EXPECT_FALSE(none.isActive());
    EXPECT_EQ(none.elapsed(), 0.f);

    // Declared outside the block so that both handles outlive the manager and the float the tween
    // writes to. The calls after the block must find that out without reaching for either.
    TweenHandle h;
    SequenceHandle s;
    {
        TweenManager m([] { return 0.0; });
        float v = 0;
        h = m.to<float>({}, [&] { return v; }, [&](const float& x) { v = x; }, 1.f, 1.f);
        s = m.sequence();
        EXPECT_TRUE(h.isActive());
    }
    h.kill(true);
    h.onKill([] {}).play();
    s.append(h).appendInterval(1).appendCallback([] {});
    EXPECT_FALSE(h.isActive());
    EXPECT_FALSE(s.isPlaying());
}

// --- sequences

TEST_F(TweenTest, JoinRunsAlongsideAppendRunsAfter) {
    float a = 0, b = 0, c = 0;
    auto seq = mgr.sequence();
    // The joined tween starts with the one before it, at 0, and ends at 0.5. The appended one
    // starts at 1.0, after the longer of the two, so the sequence lasts 1.5 s, six frames.
    seq.append(tween(&a, 1, 1)).join(tween(&b, 1, 0.5f)).append(tween(&c, 1, 0.5f));
    mgr.step();
    frame();  // 0.25
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_FLOAT_EQ(c, 0);
    frames(3);  // 1.0: the appended one starts after the longest so far
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(c, 0);
    frame();
    EXPECT_FLOAT_EQ(c, 0.5f);
    EXPECT_TRUE(seq.isActive());
    frame();
    EXPECT_FLOAT_EQ(c, 1);
    EXPECT_FALSE(seq.isActive());
    EXPECT_TRUE(seq.isComplete());
}

TEST_F(TweenTest, IntervalDelaysTheNextItem) {
    float a = 0, b = 0;
    auto seq = mgr.sequence();
    // The items lie at 0 to 0.5 and 1.0 to 1.5, with the interval between. At 1.25 the second is
    // half way, and on-complete waits for 1.5.
    seq.append(tween(&a, 1, 0.5f)).appendInterval(0.5f).append(tween(&b, 1, 0.5f));
    seq.onComplete(record("complete"));
    mgr.step();
    frames(3);  // 0.75: in the interval
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 0);
    frames(2);  // 1.25
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_TRUE(calls.empty());
    frame();  // 1.5 = 0.5 + 0.5 + 0.5
    EXPECT_EQ(calls, (Calls{"complete"}));
}

TEST_F(TweenTest, SequenceItemReadsItsStartWhenReached) {
    float v = 0;
    auto seq = mgr.sequence();
    seq.append(tween(&v, 10, 0.5f)).append(tween(&v, -10, 0.5f)).setLoops(2);
    mgr.step();
    // The second item starts from 10, where the first left it; the second loop restarts from the
    // first item's start value, read once.
    const float expected[] = {5, 10, 0, 0, 5, 10, 0, -10};
    for (float e : expected) {
        frame();
        EXPECT_FLOAT_EQ(v, e) << "at " << clock;
    }
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, SequenceCallbacksAndItemCallbacks) {
    float v = 0;
    auto seq = mgr.sequence();
    auto item = tween(&v, 1, 0.5f);
    recordAll(item, "item");
    recordAll(seq, "seq");
    seq.appendCallback(record("cb0")).append(item).appendCallback(record("cb1"));
    mgr.step();
    // The first step, at time 0, already runs the callback placed at 0 and starts the item after
    // it, with the sequence's own on-start ahead of both.
    EXPECT_EQ(calls, (Calls{"seq.start", "cb0", "item.start"}));
    calls.clear();
    frames(2);
    // The item completes at its own end, but its on-kill waits until the sequence is done and runs
    // just before the sequence's. Cleanup placed in an item's on-kill therefore runs late.
    EXPECT_EQ(calls, (Calls{"item.complete", "cb1", "seq.complete", "item.kill", "seq.kill"}));
    EXPECT_TRUE(item.isComplete());
}

TEST_F(TweenTest, ItemKillRunsWhenASequenceOfOneCompletes) {
    float h = 100;
    auto seq = mgr.sequence();
    auto shrink = tween(&h, 0, 0.5f);
    shrink.onKill(record("item.kill"));
    seq.append(shrink);
    // Sequences run without this call too; playing one that is already running must not disturb
    // it.
    seq.play();
    mgr.step();
    frames(2);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_EQ(calls, (Calls{"item.kill"}));
}

TEST_F(TweenTest, YoyoSequencePlaysBackwards) {
    float a = 0, b = 0;
    auto seq = mgr.sequence();
    seq.append(tween(&a, 1, 0.5f)).append(tween(&b, 1, 0.5f)).setLoops(2, LoopType::Yoyo);
    mgr.step();
    frames(4);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 1);
    // At 1.25 the sequence is 0.25 into its way back, at position 0.75, which is half way through
    // the second item. At 1.75 the position is 0.25, half way through the first.
    frame();  // back through the second item first
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 0.5f);
    frames(2);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0);
    frame();
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FALSE(seq.isActive());
}

TEST_F(TweenTest, ItemsAreOwnedBySequence) {
    float v = 0;
    auto item = tween(&v, 1, 1);
    auto seq = mgr.sequence();
    seq.append(item);
    // Appending moves the tween from the manager's own list into the sequence, which steps it from
    // then on and decides about pausing.
    EXPECT_EQ(mgr.count(), 1);  // only the sequence is at the top level
    item.pause();               // has no effect on an item
    mgr.step();
    frame();
    EXPECT_FLOAT_EQ(v, 0.25f);
    // Captured only from here on, so the two errors counted are those of the two refused appends:
    // an item that already has a sequence, and a sequence that has already started.
    LogCapture log;
    auto other = mgr.sequence();
    other.append(item);  // already in a sequence
    seq.append(tween(&v, 1, 1));  // seq has started
    EXPECT_EQ(log.count(LogLevel::Error), 2);
}

TEST_F(TweenTest, KillingAnItemLeavesTheRestOfTheSequence) {
    float a = 0, b = 0;
    auto seq = mgr.sequence();
    auto first = tween(&a, 1, 1);
    seq.append(first).join(tween(&b, 1, 1));
    first.onKill(record("first.kill"));
    mgr.step();
    frame();
    // The killed item stays at 0.25 while its neighbour goes on to its end at 1.0. Its on-kill is
    // not run a second time when the sequence finishes.
    first.kill();
    frame();
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    frames(2);
    EXPECT_FALSE(seq.isActive());
    EXPECT_EQ(calls, (Calls{"first.kill"}));
}

TEST_F(TweenTest, RewindTargetRewindsASequenceHoldingItsTween) {
    int mask = 0;
    float height = 100;
    auto seq = mgr.sequence();
    seq.append(tween(&height, 0, 1, {&mask}));
    mgr.step();
    frames(2);
    EXPECT_FLOAT_EQ(height, 50);
    // The key is on the item, but the sequence as a whole is rewound and paused and counts as 1.
    // The height returns to 100 at once, and after play() two frames bring it to 50 again.
    EXPECT_EQ(mgr.rewindTarget(&mask), 1);
    EXPECT_FLOAT_EQ(height, 100);
    EXPECT_FALSE(seq.isPlaying());
    frames(3);
    EXPECT_FLOAT_EQ(height, 100);
    seq.play();
    frames(2);
    EXPECT_FLOAT_EQ(height, 50);
}

TEST_F(TweenTest, SequencesNest) {
    float a = 0, b = 0;
    auto inner = mgr.sequence();
    inner.append(tween(&b, 1, 0.5f)).setLoops(2);
    auto outer = mgr.sequence();
    // The inner sequence takes part with both its loops, 1 s in all, so it fills 0.5 to 1.5 of the
    // outer one. At 1.25 it is half way through its second loop.
    outer.append(tween(&a, 1, 0.5f)).append(inner);
    outer.onComplete(record("outer.complete"));
    mgr.step();
    frames(2);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_FLOAT_EQ(b, 0);
    frame();
    EXPECT_FLOAT_EQ(b, 0.5f);
    frames(2);  // the inner sequence's second loop
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_TRUE(calls.empty());
    frame();
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_EQ(calls, (Calls{"outer.complete"}));
}

TEST_F(TweenTest, KillTargetCompletingAnEndlessRockSetsItsEndValue) {
    int key = 0;
    float angle = 0;
    tween(&angle, 30, 0.5f, {&key}).setLoops(-1, LoopType::Yoyo).onComplete(record("complete"));
    mgr.step();
    frames(3);  // on the way back
    EXPECT_FLOAT_EQ(angle, 15);
    // Endless loops have no last one to take a final value from, so completing writes the plain
    // end value 30, whichever way the swing was going at the time.
    mgr.killTarget(&key, true);
    EXPECT_FLOAT_EQ(angle, 30);
    EXPECT_EQ(calls, (Calls{"complete"}));
}

// --- destroyed targets

TEST_F(TweenTest, TargetDestroyedMidFlightIsKilledQuietly) {
    Doomed d;
    float* raw = d.raw;
    // The raw pointer is captured by value and does not notice the destruction, so the manager
    // must check the target before it calls the getter or setter.
    auto h = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 1.f, 1.f);
    recordAll(h, "t");
    mgr.step();
    frame();
    d.destroy();
    // Four more frames would carry the tween past its end at 1.0. On-kill without on-complete
    // shows that it was dropped and not finished.
    frames(4);
    EXPECT_EQ(calls, (Calls{"t.start", "t.kill"}));
    EXPECT_FALSE(h.isActive());
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, TargetDestroyedBeforeTheFirstStepIsNeverRead) {
    Doomed d;
    float* raw = d.raw;
    auto h = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 1.f, 1.f);
    h.onKill(record("kill"));
    // Destroyed before the start value is read, so the first step must drop the tween without
    // calling the getter. On-kill still runs, which lets its owner clean up.
    d.destroy();
    mgr.step();
    EXPECT_EQ(calls, (Calls{"kill"}));
}

TEST_F(TweenTest, TargetDestroyedMidSequence) {
    Doomed d;
    float* raw = d.raw;
    float other = 0;
    auto seq = mgr.sequence();
    auto first = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 1.f, 0.5f);
    auto second = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 0.f, 0.5f);
    auto alongside = tween(&other, 1, 1);
    // insert() takes a time within the sequence, so this tween starts at 0 beside the first item
    // and does not wait for the other two.
    seq.append(first).append(second).insert(0, alongside);
    recordAll(seq, "seq");
    first.onKill(record("first.kill"));
    second.onKill(record("second.kill"));
    alongside.onKill(record("alongside.kill"));
    mgr.step();
    frames(3);  // inside the second item
    d.destroy();
    frames(4);
    // One lost target ends the whole sequence. The items' on-kill calls come in the order they
    // were added, the finished first item included, and the sequence's own comes last.
    EXPECT_EQ(calls, (Calls{"seq.start", "first.kill", "second.kill", "alongside.kill", "seq.kill"}));
    EXPECT_FLOAT_EQ(other, 0.75f);  // killed with the sequence, left where it was
    EXPECT_EQ(mgr.count(), 0);
}

TEST_F(TweenTest, TargetDestroyedInsideItsOwnCallback) {
    {
        Doomed d;
        float* raw = d.raw;
        auto h = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 1.f, 1.f);
        // The target was alive when the step began and goes away in the middle of it, so a check
        // at the start of the step is not enough; it is needed again after on-start.
        h.onStart([&] { d.destroy(); }).onKill(record("start-destroyed.kill"));
        mgr.step();  // the write right after on-start must not happen
        frames(4);
    }
    {
        Doomed d;
        float* raw = d.raw;
        auto seq = mgr.sequence();
        auto first = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 1.f, 0.5f);
        auto second = mgr.to<float>(d.target(), [raw] { return *raw; }, [raw](const float& x) { *raw = x; }, 0.f, 0.5f);
        // At 0.5 the first item completes and the second is due in the same step. Its getter would
        // read the value that was just destroyed, so the target is checked again for each item.
        first.onComplete([&] { d.destroy(); });
        seq.append(first).append(second).onKill(record("seq.kill"));
        mgr.step();
        frames(4);  // the second item must not read the gone target
    }
    EXPECT_EQ(calls, (Calls{"start-destroyed.kill", "seq.kill"}));
    EXPECT_EQ(mgr.count(), 0);
}

// --- callbacks that change the manager

TEST_F(TweenTest, CallbacksMayKillAndMakeTweens) {
    float a = 0, b = 0, c = 0;
    TweenHandle later;
    auto first = tween(&a, 1, 0.25f);
    auto second = tween(&b, 1, 1);
    // Changes the manager's tweens while it is stepping through them: one is removed, one is
    // added, and the running one kills itself.
    first.onComplete([&] {
        second.kill();                      // not yet stepped this frame
        later = tween(&c, 1, 0.25f);        // steps from the next frame
        first.kill();                       // itself, from its own on-complete
    });
    first.onKill(record("first.kill"));
    second.onKill(record("second.kill"));
    mgr.step();
    frame();
    EXPECT_FLOAT_EQ(b, 0);
    EXPECT_FLOAT_EQ(c, 0);
    // The second tween is killed from inside the first one's on-complete, so its on-kill comes
    // first. The first kills itself there and is then removed as finished, yet its on-kill is
    // recorded once.
    EXPECT_EQ(calls, (Calls{"second.kill", "first.kill"}));
    frame();
    EXPECT_FLOAT_EQ(c, 1);
    EXPECT_FALSE(later.isActive());
}

TEST_F(TweenTest, CallbacksMayKillByTargetAndKillAll) {
    int key = 0;
    float a = 0, b = 0;
    auto self = tween(&a, 1, 1, {&key});
    // Each tween ends itself from its own on-start, one by key and one with killAll(). Both go in
    // the same step, and neither may be killed twice or write a value afterwards.
    self.onStart([&] { mgr.killTarget(&key); }).onKill(record("self.kill"));
    tween(&b, 1, 1).onStart([&] { mgr.killAll(); }).onKill(record("other.kill"));
    mgr.step();
    EXPECT_EQ(calls, (Calls{"self.kill", "other.kill"}));
    EXPECT_EQ(mgr.count(), 0);
    frame();
    EXPECT_FLOAT_EQ(a, 0);
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndTheStepGoesOn) {
    LogCapture log;
    float a = 0, b = 0;
    // The exception must not leave the manager's step: it is logged, this tween still gets its
    // on-kill, and the next tween completes in the same frame.
    tween(&a, 1, 0.25f).onComplete([] { throw std::runtime_error("boom"); }).onKill(record("a.kill"));
    tween(&b, 1, 0.25f).onComplete(record("b.complete"));
    mgr.step();
    frame();
    EXPECT_TRUE(log.contains(LogLevel::Error, "boom"));
    EXPECT_EQ(calls, (Calls{"a.kill", "b.complete"}));
    EXPECT_FLOAT_EQ(b, 1);
}

TEST_F(TweenTest, ThrowingSetterKillsOnlyItsTween) {
    LogCapture log;
    float b = 0;
    // The setter throws at its first write, in the step at time 0. Exactly one error after two
    // steps shows that the tween was removed and not tried again, while the other tween moves on
    // to 0.25.
    auto bad = mgr.to<float>({}, [] { return 0.f; }, [](const float&) { throw std::runtime_error("no"); }, 1.f, 1.f);
    bad.onKill(record("bad.kill"));
    tween(&b, 1, 1);
    mgr.step();
    frame();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_EQ(calls, (Calls{"bad.kill"}));
    EXPECT_FLOAT_EQ(b, 0.25f);
}

}  // namespace
}  // namespace jl::tw
