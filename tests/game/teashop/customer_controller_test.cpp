// The customer's walk in and out, the bubble, the reset and the heart meter; the Customer record.
#include "support/teashop_fixture.h"

#include "scene/reflect.h"

using namespace jl;
using namespace jl::test;

namespace {

// Checks the record of a customer's pictures, then the routines that move the customer's figure.
// The record is tested alone; the controller runs in a small tea shop whose figure starts 10 units
// from the counter, and time is advanced by hand so that position, rotation, bubble and heart
// height can be read in mid-walk. The walk in ends with the bubble shown; the walk out waits,
// hides it, leaves and resets the figure.
TEST(Customer, SetExpressionOutsideTheListKeepsTheLastChoice) {
    Customer c;
    c.expressions = {Sprite("happy"), Sprite("wait"), Sprite("sad")};
    struct Case {
        int index;
        const char* expected;
        bool error;
    } cases[] = {{-1, "wait", true}, {3, "wait", true}, {2, "sad", false}, {3, "sad", true}, {0, "happy", false}};
    // One Customer runs through the whole table, so the order counts: it starts at index 1, which
    // is why -1 yields "wait", and after 2 the refused 3 yields "sad".
    for (auto& k : cases) {
        LogCapture log;
        EXPECT_EQ(c.SetExpression(k.index).name, k.expected) << k.index;
        EXPECT_EQ(log.contains(LogLevel::Error, "Invalid expression index"), k.error) << k.index;
        EXPECT_EQ(c.GetCurrentExpression().name, k.expected);
    }
}

// The starting index is 1, so a single picture leaves it out of range, with no earlier valid
// choice to fall back on. Index 0 still works afterwards.
TEST(Customer, TooFewPicturesForTheStartingIndexGivesNoneAndAnError) {
    Customer c;
    c.expressions = {Sprite("only")};
    LogCapture log;
    EXPECT_FALSE(c.GetCurrentExpression());
    EXPECT_FALSE(c.SetExpression(5));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Invalid expression index"));
    EXPECT_EQ(c.SetExpression(0).name, "only");
}

struct CustomerControllerTest : ::testing::Test {
    TeaShop t{10, 4};  // 10 units to the counter: 5 s at speed 2
    CustomerController* w = t.walker;
    void SetUp() override {
        // Set before start, which records it as the initial rotation that the walk out must
        // restore.
        t.figure->rect().setLocalRotation(30);
        t.start();
    }
    float x() { return t.figure->rect().worldPosition().x; }
};

TEST_F(CustomerControllerTest, WalkInTakesDistanceOverSpeedThenShowsBubbleUpright) {
    EXPECT_FLOAT_EQ(readField(*w, "initialRotation")->get<float>(), 30);
    RoutineHandle h = w->startRoutine(w->MoveCustomerToTarget());
    double began = t.e.time();
    t.e.runSeconds(2.5);
    EXPECT_NEAR(x(), 5, 0.1);  // linear
    EXPECT_FALSE(t.bubble->activeSelf());
    EXPECT_NE(t.figure->rect().worldRotation(), 0.f);  // rocking
    ASSERT_TRUE(t.runUntil([&] { return h.isDone(); }));
    EXPECT_NEAR(t.e.time() - began, 5, 0.05);
    EXPECT_FLOAT_EQ(x(), 0);
    EXPECT_TRUE(t.bubble->activeSelf());
    EXPECT_FLOAT_EQ(t.figure->rect().worldRotation(), 0);  // upright, not the recorded 30
    t.e.runSeconds(1);
    EXPECT_FLOAT_EQ(t.figure->rect().worldRotation(), 0);  // the rocking is gone
}

TEST_F(CustomerControllerTest, RockingSwingsBetweenStartAndShakeAmount) {
    w->startRoutine(w->MoveCustomerToTarget());
    float lo = 1e9f, hi = -1e9f;
    // 150 ticks at 60 a second are 2.5 s, well inside the 5 s walk, so arrival can't straighten
    // the figure and pull the low mark to 0.
    for (int i = 0; i < 150; ++i) {
        t.e.tick();
        lo = std::min(lo, t.figure->rect().worldRotation());
        hi = std::max(hi, t.figure->rect().worldRotation());
    }
    EXPECT_NEAR(hi, 30, 0.5);
    EXPECT_NEAR(lo, 15, 0.5);
}

TEST_F(CustomerControllerTest, AlreadyAtTheCounterArrivesWithTheZeroLengthTween) {
    // Puts the counter where the figure stands: 0 units at speed 2 give a tween of 0 s.
    t.counter->rect().setAnchoredPosition({10, 0});
    RoutineHandle h = w->startRoutine(w->MoveCustomerToTarget());
    t.e.runFrames(2);
    EXPECT_TRUE(h.isDone());
    EXPECT_TRUE(t.bubble->activeSelf());
}

TEST_F(CustomerControllerTest, WalkOutWaitsTwoSecondsHidesBubbleAndResetsEverything) {
    w->startRoutine(w->MoveCustomerToTarget());
    ASSERT_TRUE(t.runUntil([&] { return t.bubble->activeSelf(); }));
    // A drain of 10 s is still running when the customer leaves, so the reset has to stop it as
    // well as restore the 40 by 60 size.
    w->StartHeartMaskAnimation(10);
    LogCapture log;
    RoutineHandle h = w->startRoutine(w->MoveCustomerOffScreen());
    t.e.runSeconds(1.9);
    EXPECT_TRUE(t.bubble->activeSelf());
    EXPECT_FLOAT_EQ(x(), 0);
    t.e.runSeconds(0.2);
    EXPECT_FALSE(t.bubble->activeSelf());
    EXPECT_LT(t.heart->rect().size().y, 60);
    ASSERT_TRUE(t.runUntil([&] { return h.isDone(); }, 5));
    EXPECT_TRUE(log.contains("Customer has left the screen!"));
    EXPECT_TRUE(log.contains("Customer has been reset to its initial position and state."));
    EXPECT_FLOAT_EQ(x(), 10);
    EXPECT_FLOAT_EQ(t.figure->rect().worldPosition().y, 50);
    EXPECT_FLOAT_EQ(t.figure->rect().worldRotation(), 30);
    EXPECT_FALSE(t.bubble->activeSelf());
    EXPECT_EQ(t.heart->rect().size(), (Vec2{40, 60}));
    t.e.runSeconds(1);
    EXPECT_EQ(t.heart->rect().size(), (Vec2{40, 60}));  // the drain was rewound and paused
}

TEST_F(CustomerControllerTest, HeartMaskDrainsToZeroKeepingItsWidth) {
    LogCapture log;
    w->StartHeartMaskAnimation(1);
    t.e.runSeconds(0.5);
    EXPECT_NEAR(t.heart->rect().size().y, 30, 1.5);
    t.e.runSeconds(0.6);
    EXPECT_EQ(t.heart->rect().size(), (Vec2{40, 0}));
    EXPECT_EQ(countLines(log, "Heart Mask height animation completed."), 1);
}

// Distance over speed would divide by zero here, so there is no walking time to wait for and the
// figure goes straight to the counter.
TEST_F(CustomerControllerTest, NonPositiveSpeedArrivesAtOnceWithAnError) {
    w->moveSpeed = 0;
    LogCapture log;
    RoutineHandle h = w->startRoutine(w->MoveCustomerToTarget());
    t.e.runFrames(2);
    EXPECT_TRUE(h.isDone());
    EXPECT_FLOAT_EQ(x(), 0);
    EXPECT_TRUE(log.contains(LogLevel::Error, "moveSpeed"));
}

TEST_F(CustomerControllerTest, MissingBubbleEndsTheWalkWithAnErrorNotACrash) {
    t.e.destroy(t.bubble);
    t.e.tick();
    LogCapture log;
    RoutineHandle h = w->startRoutine(w->MoveCustomerToTarget());
    // The fault ends the routine instead of leaving it hanging, so isDone() still turns true
    // within the limit of 10 s.
    ASSERT_TRUE(t.runUntil([&] { return h.isDone(); }, 10));
    EXPECT_TRUE(log.contains(LogLevel::Error, "NullReferenceException"));
}

}  // namespace
