// Floating panels and the button bounce: relative floats, the fixed half-second switch-off, fades,
// find-or-create of the controller, and the squash and spring of a pressed button.
#include <gtest/gtest.h>

#include "tween/tweens.h"
#include "game/panels/UIButtonElasticBounce.h"
#include "game/panels/UIElementFloatController.h"
#include "game/panels/UIFloatController.h"
#include "support/workshop_test_util.h"

using namespace jl;

namespace {

// Runs the floating panel controllers and the button bounce against simulated time and input,
// comparing positions, scales, alpha and active flags before, during and after each tween. A float
// moves the panel 100 units from where it stands, over one second, while the controller's separate
// half-second timer switches it off on the way down. Showing and hiding take another path: with an
// AlphaGroup they fade, without one they switch at once. The cases that matter most are calls that
// overlap, where an earlier timer or tween could undo a later call.
class UIFloatControllerTest : public test::EngineTest {
protected:
    UIFloatController* ctrl = nullptr;
    Object* panel = nullptr;
    void SetUp() override {
        ctrl = with<UIFloatController>("Floats");
        panel = make("Panel");
        ctrl->uiElement = panel;
    }
    float y() const { return panel->rect().anchoredPosition().y; }
};

TEST_F(UIFloatControllerTest, FloatDownSwitchesOffAtHalfASecondWhileTheTweenRunsToOne) {
    ctrl->FloatDown();
    e.runSeconds(0.45);
    EXPECT_TRUE(panel->activeSelf());
    e.runSeconds(0.1);
    EXPECT_FALSE(panel->activeSelf());
    // The tween must carry on while the panel is inactive: 0.45 + 0.1 + 0.5 s is just past its one
    // second, and the full 100 units are covered.
    e.runSeconds(0.5);
    EXPECT_NEAR(y(), -100, 1e-3);
}

TEST_F(UIFloatControllerTest, FloatUpActivatesFirstAndRepeatedCallsAccumulate) {
    panel->setActive(false);
    ctrl->FloatUp();
    EXPECT_TRUE(panel->activeSelf());
    e.runSeconds(1.1);
    ctrl->FloatUp();
    e.runSeconds(1.1);
    // The second float starts from the 100 reached by the first, so the two add up to 200.
    EXPECT_NEAR(y(), 200, 1e-3);
}

TEST_F(UIFloatControllerTest, CallsInOneFrameAimFromTheSameY) {
    ctrl->FloatUp();
    ctrl->FloatUp();
    e.runSeconds(1.1);
    // Both calls read y as 0 and aim at 100, so together they move the panel once, not twice.
    EXPECT_NEAR(y(), 100, 1e-3);
    ctrl->FloatUp();
    e.runSeconds(0.5);
    ctrl->FloatUp();  // mid-way: aims 100 above where the panel is now, competing with the first
    e.runSeconds(1.1);
    // The float from 100 aims at 200. Halfway, the panel is already above 100, so the later call
    // aims above 200, and as it ends last its target wins.
    EXPECT_GT(y(), 200);
}

TEST_F(UIFloatControllerTest, DeactivationHitsWhateverUiElementPointsAtThen) {
    ctrl->FloatDown();
    Object* other = make("Other");
    // Swapped while the half-second timer runs. The timer looks the element up when it fires, so
    // it switches off the new one and leaves the floated panel on.
    ctrl->uiElement = other;
    e.runSeconds(0.6);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(other->activeSelf());
}

TEST_F(UIFloatControllerTest, ShowAndHideWithAnAlphaGroupFadeWithoutMoving) {
    auto* g = panel->addComponent<AlphaGroup>();
    panel->setActive(false);
    ctrl->ShowUI();
    EXPECT_TRUE(panel->activeSelf());
    // Alpha drops to 0 within the call, before a frame runs; otherwise the panel would flash at
    // its old alpha.
    EXPECT_EQ(g->alpha, 0);
    e.runSeconds(1.05);
    EXPECT_NEAR(g->alpha, 1, 1e-4);
    EXPECT_EQ(y(), 0);
    ctrl->HideUI();
    e.runSeconds(0.5);
    // Unlike FloatDown, a fading hide keeps the panel on at half a second and switches it off once
    // the one-second fade is over.
    EXPECT_TRUE(panel->activeSelf());
    e.runSeconds(0.55);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(UIFloatControllerTest, HideKilledEarlyStillHides) {
    panel->addComponent<AlphaGroup>();
    ctrl->HideUI();
    e.tick();
    // The hide is tied to the end of the tween, killed or completed. The panel is off right after
    // the kill, with no tick between, so other code that kills tweens on this group cannot leave
    // it half faded.
    tween::kill(panel->getComponent<AlphaGroup>());
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(UIFloatControllerTest, ShowDuringTheFadeOutStaysShown) {
    auto* g = panel->addComponent<AlphaGroup>();
    ctrl->HideUI();
    e.runSeconds(0.5);
    ctrl->ShowUI();
    // Runs past the moment the interrupted fade-out would have ended. As killing a fade-out hides
    // the panel, the show must win over that too.
    e.runSeconds(1.05);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_NEAR(g->alpha, 1, 1e-4);
    ctrl->HideUI();  // and the next hide still hides
    e.runSeconds(1.05);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(UIFloatControllerTest, HideWithoutAlphaGroupHidesAtOnce) {
    ctrl->HideUI();
    EXPECT_FALSE(panel->activeSelf());
    ctrl->ShowUI();
    EXPECT_TRUE(panel->activeSelf());
}

// A child closes a panel and opens it again at once, with buttons outside the panel (the controller
// sits elsewhere, so its wait outlives the hide).
TEST_F(UIFloatControllerTest, ShownAgainDuringTheHideWithoutAlphaGroupStaysShown) {
    Object* close = make("Close", nullptr, {300, 0});
    close->addComponent<Button>()->onClick.addListener([this] { ctrl->HideUI(); });
    Object* open = make("Open", nullptr, {-300, 0});
    open->addComponent<Button>()->onClick.addListener([this] { ctrl->ShowUI(); });
    auto tap = [this](Vec2 p) {
        e.input().queuePointerDown(p);
        // Press and release are queued together, so one tick delivers the whole tap.
        e.input().queuePointerUp(p);
        e.tick();
    };
    e.tick();
    // The gaps stay under half a second, so the show comes before a wait left by the hide would
    // end. The 1.1 s that follow give such a wait time to fire wrongly.
    for (float gap : {0.f, 0.2f, 0.45f}) {
        SCOPED_TRACE(gap);
        tap({300, 0});
        EXPECT_FALSE(panel->activeSelf());
        e.runSeconds(gap);
        tap({-300, 0});
        e.runSeconds(1.1);
        EXPECT_TRUE(panel->activeSelf());
    }
    tap({300, 0});  // and the next hide still hides, for good
    e.runSeconds(1.1);
    EXPECT_FALSE(panel->activeSelf());
}

TEST_F(UIFloatControllerTest, KeyHFloatsUp) {
    e.tick();
    e.input().queueKeyDown(Key::H);
    e.tick();
    e.input().queueKeyUp(Key::H);
    e.runSeconds(1.1);
    // Exactly 100: one press of the key gives one float.
    EXPECT_NEAR(y(), 100, 1e-3);
}

TEST_F(UIFloatControllerTest, InstanceFindsTheSceneOneOrCreatesAnEmptyOne) {
    EXPECT_EQ(UIFloatController::Instance().get(), ctrl);
    e.destroy(ctrl->gameObject());
    // The destroy takes effect at the end of the frame; without this tick the old controller could
    // still be found.
    e.tick();
    Ref<UIFloatController> made = UIFloatController::Instance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gameObject()->name(), "UIFloatController");
    EXPECT_FALSE(made->uiElement);
    // A created controller has no element, so all four calls must do nothing and log no error.
    made->FloatUp();
    made->FloatDown();
    made->ShowUI();
    made->HideUI();
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_EQ(UIFloatController::Instance().get(), made.get());
}

TEST(UIElementFloatControllerTest, SlidesWithoutSwitchingAndTheLastCreatedIsInstance) {
    // Declared before the engine, so it is destroyed after it.
    test::Fresh fresh;
    Engine e;
    Object* panel = e.createObject("Panel");
    panel->setActive(false);
    Object* host = e.createObject("Host");
    // Inactive while it is set up, so that the element is assigned before the controller wakes.
    host->setActive(false);
    auto* c = host->addComponent<UIElementFloatController>();
    c->uiElementObject = panel;
    host->setActive(true);
    EXPECT_EQ(UIElementFloatController::Instance().get(), c);
    c->FloatDown();
    e.runSeconds(1.1);
    EXPECT_NEAR(panel->rect().anchoredPosition().y, -100, 1e-3);
    // The slide reaches -100 with the panel inactive from start to end: this controller moves its
    // element without switching it on or off.
    EXPECT_FALSE(panel->activeSelf());
    auto* second = e.createObject("Second")->addComponent<UIElementFloatController>();
    EXPECT_EQ(UIElementFloatController::Instance().get(), second);
    second->FloatUp();  // no element: nothing
    e.tick();
}

class UIButtonElasticBounceTest : public test::EngineTest {};

TEST_F(UIButtonElasticBounceTest, SquashesToAbsoluteScalesAndSpringsBackToItsOwnRest) {
    Object* b = make("Button");
    b->rect().setLocalScale({2, 2, 2});
    b->addComponent<UIButtonElasticBounce>();
    e.tick();
    e.input().queuePointerDown({0, 0});
    e.runSeconds(0.2);
    // The squash goes to fixed scales, not to multiples of the rest scale: from 2 the x becomes
    // 0.8, not 1.6, and z is left at 2. On release the button returns to its own 2, not to 1.
    EXPECT_NEAR(b->rect().localScale().x, 0.8f, 1e-4);
    EXPECT_NEAR(b->rect().localScale().y, 1.2f, 1e-4);
    EXPECT_EQ(b->rect().localScale().z, 2);
    e.input().queuePointerUp({0, 0});
    e.runSeconds(0.35);
    EXPECT_NEAR(b->rect().localScale().x, 2, 1e-4);
    EXPECT_NEAR(b->rect().localScale().y, 2, 1e-4);
}

TEST_F(UIButtonElasticBounceTest, ReleaseMidSquashSpringsFromWhereItWas) {
    Object* b = make("Button");
    b->addComponent<UIButtonElasticBounce>();
    e.tick();
    e.input().queuePointerDown({0, 0});
    // Four frames are about 0.07 s, too short for the squash to finish, so x lies between its rest
    // of 1 and 0.8.
    e.runFrames(4);
    float partial = b->rect().localScale().x;
    EXPECT_GT(partial, 0.8f);
    EXPECT_LT(partial, 1.f);
    e.input().queuePointerUp({0, 0});
    e.tick();  // the up kills the squash: the spring starts at the partial scale
    EXPECT_NEAR(b->rect().localScale().x, partial, 1e-5);
    e.runSeconds(0.35);
    EXPECT_NEAR(b->rect().localScale().x, 1, 1e-4);
}

}  // namespace
