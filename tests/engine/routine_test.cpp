// Timed routines and delayed calls on game time.
#include <gtest/gtest.h>

#include "engine/engine.h"

using namespace jl;

namespace {

// Test component whose routines write to `log` on the way, mostly with the frame number they
// resumed on, so a test can read back both the order and the timing of resumption.
class Host : public Component {
    JL_COMPONENT(Host)
public:
    std::vector<std::string> log;
    // `tag` is taken by value because the routine reads it again after its wait; a reference to
    // the caller's temporary would dangle by then.
    Routine waitThenMark(float s, std::string tag) {
        log.push_back(tag + ":begin");
        co_await WaitSeconds{s};
        log.push_back(tag + ":" + std::to_string(Engine::current().frameCount()));
    }
    Routine frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await WaitFrame{};
            // named first: g++ 12 -O2 falsely warns on "text" + std::to_string(...) (-Wrestrict, GCC PR105651)
            std::string frame = std::to_string(Engine::current().frameCount());
            log.push_back("f" + frame);
        }
    }
    Routine waitFor(RoutineHandle other) {
        co_await WaitRoutine{other};
        log.push_back("released:" + std::to_string(Engine::current().frameCount()));
    }
    // The condition keeps the pointer across frames, so the caller's bool has to outlive the wait.
    Routine until(bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        log.push_back("until:" + std::to_string(Engine::current().frameCount()));
    }
    // Using the empty Ref throws inside the routine after one frame's wait, so neither push below
    // leaves an entry.
    Routine faulty() {
        co_await WaitFrame{};
        Ref<Host> none;
        none->log.push_back("never");
        log.push_back("after fault");
    }
};

// Members are built in declaration order: the engine has to come first, and Obj sits under Root so
// that a test can deactivate an ancestor instead of the object itself.
struct RoutineTest : ::testing::Test {
    Engine e;
    Object* root = e.createObject("Root");
    Object* obj = e.createObject("Obj", root);
    Host* h = obj->addComponent<Host>();
};

TEST_F(RoutineTest, RunsAtOnceUpToFirstWaitAndResumesOnTheDueFrame) {
    e.tick();  // frame 1, t = 1/60
    h->startRoutine(h->waitThenMark(0.5f, "a"));
    // No tick has run since the start, so this entry was written inside startRoutine itself.
    EXPECT_EQ(h->log, (std::vector<std::string>{"a:begin"}));
    // Began at frame 1: due at t >= 1/60 + 0.5, i.e. frame 31.
    e.runFrames(29);
    // Frame 30 is at 30/60 s, one frame short of the due time of 31/60 s.
    EXPECT_EQ(h->log.size(), 1u);
    e.tick();
    EXPECT_EQ(h->log.back(), "a:31");
}

TEST_F(RoutineTest, WaitFrameResumesEachNextFrameAndNeverInTheSameFrame) {
    h->startRoutine(h->frames(3));
    // Started at frame 0, the three waits end on frames 1, 2 and 3; the fourth frame would expose
    // an extra resumption.
    e.runFrames(4);
    EXPECT_EQ(h->log, (std::vector<std::string>{"f1", "f2", "f3"}));
}

TEST_F(RoutineTest, EndedByAncestorDeactivationNotByDisablingComponent) {
    auto r = h->startRoutine(h->frames(100));
    e.runFrames(2);
    h->setEnabled(false);
    e.runFrames(2);
    // Two entries from before the disabling and two from after it.
    EXPECT_EQ(h->log.size(), 4u);  // disabling the component does not stop it
    EXPECT_FALSE(r.isDone());
    root->setActive(false);
    // Checked without a tick in between: deactivation ends the routine at once, not on the next
    // frame.
    EXPECT_TRUE(r.isDone());
    root->setActive(true);  // not resumed on reactivation
    e.runFrames(3);
    EXPECT_EQ(h->log.size(), 4u);
}

TEST_F(RoutineTest, StartingOnInactiveObjectStartsNothingAndLogsError) {
    LogCapture log;
    obj->setActive(false);
    auto r = h->startRoutine(h->frames(1));
    EXPECT_TRUE(r.isDone());
    EXPECT_TRUE(log.contains(LogLevel::Error, "inactive"));
    e.runFrames(2);
    EXPECT_TRUE(h->log.empty());
}

TEST_F(RoutineTest, StoppedRoutineReleasesItsWaiters) {
    auto long_ = h->startRoutine(h->frames(1000));
    h->startRoutine(h->waitFor(long_));
    e.runFrames(3);
    h->stopRoutine(long_);
    e.tick();
    // The stop falls between frames 3 and 4, and the waiter resumes in the very next frame, as if
    // the awaited routine had finished.
    EXPECT_EQ(h->log.back(), "released:4");
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrameAndFaultEndsOnlyThatRoutine) {
    LogCapture log;
    bool flag = false;
    h->startRoutine(h->until(&flag));
    h->startRoutine(h->faulty());
    e.runFrames(2);
    flag = true;
    e.tick();
    // The fault comes on frame 1, yet the other routine is still checked on later frames and sees
    // the flag on frame 3. The exact match also shows that the faulty routine logged nothing.
    EXPECT_EQ(h->log, (std::vector<std::string>{"until:3"}));
    EXPECT_TRUE(log.contains(LogLevel::Error, "NullReferenceException"));
}

// A wait condition that throws on a frame's check ends its routine, which never resumes, and no
// other: whatever it throws, a std::exception or not.
TEST_F(RoutineTest, AWaitConditionThatThrowsEndsOnlyItsRoutine) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        const char* logged;
    };
    const Case cases[] = {
        {"a std::exception", [] { throw std::runtime_error("no tray"); }, "Exception: no tray (Host on /Root/Obj, routine condition)"},
        {"a number", [] { throw 3; }, "Exception: an unknown exception (Host on /Root/Obj, routine condition)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h->log.clear();
        LogCapture log;
        int checks = 0;
        bool flag = false;
        // The captures live in the closure, not in the coroutine frame, so the lambda must be a
        // named local that outlives the ticks below; a temporary would be gone at the first
        // resumption.
        auto broken = [&]() -> Routine {
            co_await WaitUntil{[&] {
                if (++checks == 1) return false;  // the check as it is awaited; the frames' checks throw
                c.thrower();
                return true;
            }};
            h->log.push_back("broken resumed");
        };
        auto r = h->startRoutine(broken());
        h->startRoutine(h->until(&flag));
        e.tick();
        e.tick();
        flag = true;
        e.tick();
        EXPECT_TRUE(log.contains(LogLevel::Error, c.logged));
        // One check at the await and one on the first tick, which throws; the two later ticks add
        // none.
        EXPECT_EQ(checks, 2) << "checked again after it threw";
        EXPECT_TRUE(r.isDone());
        ASSERT_EQ(h->log.size(), 1u);
        // Compares the prefix alone, since the engine's frame count runs on between cases: the
        // first ends on frame 3, the second on frame 6.
        EXPECT_EQ(h->log[0].rfind("until:", 0), 0u);
    }
}

TEST_F(RoutineTest, DestroyingTheComponentEndsItsRoutines) {
    auto r = h->startRoutine(h->frames(100));
    e.destroy(obj);
    e.tick();
    // Read through the handle after the tick, because destruction takes effect at the end of a
    // frame and the component is gone by then.
    EXPECT_TRUE(r.isDone());
    e.runFrames(2);
}

TEST(DelayedCalls, FireWhileInactiveZeroDelayInSameFrameAndEndWithComponent) {
    Engine e;
    Object* o = e.createObject("O");
    auto* h = o->addComponent<Host>();
    std::vector<long long> fired, repeats;
    e.tick();
    h->invoke("later", [&] { fired.push_back(e.frameCount()); }, 0.5f);
    // Unlike a routine, a pending delayed call survives deactivation: made on frame 1, it still
    // fires on frame 31.
    o->setActive(false);
    e.runFrames(40);
    EXPECT_EQ(fired, (std::vector<long long>{31}));
    h->invoke("now", [&] { fired.push_back(e.frameCount()); }, 0.f);
    // A zero delay queues the call instead of running it inside invoke; it fires in the next tick,
    // frame 42.
    EXPECT_TRUE(h->isInvoking("now"));
    e.tick();
    EXPECT_EQ(fired.back(), 42);
    h->invokeRepeating("rep", [&] { repeats.push_back(e.frameCount()); }, 0.f, 0.25f);
    // Runs to frame 73. Were the interval counted from the first firing on frame 43, the later
    // ones would land on 58 and 73 instead of 57 and 72.
    e.runFrames(31);
    // Made at frame 42 (t = 0.7): the schedule runs from there, 0.95 and 1.2 s.
    EXPECT_EQ(repeats, (std::vector<long long>{43, 57, 72}));
    h->cancelInvoke("rep");
    e.runFrames(20);
    EXPECT_EQ(repeats.size(), 3u);
    h->invokeRepeating("rep", [&] { repeats.push_back(e.frameCount()); }, 0.f, 0.25f);
    e.destroy(o);
    e.runFrames(20);
    EXPECT_EQ(repeats.size(), 4u);  // fired once in the frame whose end destroyed it
}

}  // namespace

namespace {
// g++ 12 destroyed a lambda temporary with a shared-pointer capture twice inside co_await; a named
// condition keeps the count right (ASan would also catch the double release).
class SharedWaiter : public Component {
    JL_COMPONENT(SharedWaiter)
public:
    Routine waitOn(std::shared_ptr<bool> flag) {
        // The closure holds its own reference to the flag next to the parameter's, so the count
        // stays above one while the routine waits.
        auto cond = [flag] { return *flag; };
        co_await WaitUntil(cond);
    }
};

TEST(RoutineAwaitables, NamedConditionWithSharedCaptureKeepsTheCountRight) {
    Engine e;
    auto* w = e.createObject("W")->addComponent<SharedWaiter>();
    auto flag = std::make_shared<bool>(false);
    w->startRoutine(w->waitOn(flag));
    e.runFrames(2);
    *flag = true;
    e.runFrames(2);
    // Read while the engine is still alive: a finished routine must already have released its
    // frame and condition, leaving the test's own pointer as the sole owner.
    EXPECT_EQ(flag.use_count(), 1);
}
}  // namespace
