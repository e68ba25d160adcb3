// Pouring and cooling: the pour's two-second step change, the fan's spin, the cooling run with its
// pause and reset rules, the corner touch test, and the countdown button.
#include "game/workshop/MakeJellyBtn.h"
#include "scene/reflect.h"
#include "support/workshop_build.h"

using namespace jl;

namespace {

// Here the pour and the cooling run are played through with queued pointer input and engine time,
// each stage being shown by hand instead of reached through the earlier steps. Holding the fan
// over the food spins its blades and builds up cooling progress; releasing it or moving it away
// decides whether that progress survives. Both stages report completion by changing the
// controller's current step. The touch test and the countdown button are checked on small scenes
// of their own.
class WaterPouringControllerTest : public test::WorkshopTest {};

TEST_F(WaterPouringControllerTest, PourShowsBottleAndAnimationAndCoolsTwoSecondsLater) {
    water->setActive(true);
    e.tick();
    click(pourBtn);
    EXPECT_FALSE(pourBtn->activeSelf());
    EXPECT_TRUE(pour->Bottle->activeSelf());
    EXPECT_TRUE(pour->sleleton->activeSelf());
    // The waits of 1.95 s and 2.05 s in all straddle the two-second delay. The step is still 选盘子
    // before it because only the stage was shown, not its step.
    e.runSeconds(1.95);
    EXPECT_EQ(mj->currentStep, Step::选盘子);
    e.runSeconds(0.1);
    EXPECT_EQ(mj->currentStep, Step::冷却);
}

TEST_F(WaterPouringControllerTest, ASecondPressStartsNothing) {
    water->setActive(true);
    e.tick();
    click(pourBtn);
    e.runSeconds(1);
    // The first press hid the button, so it is shown again to be pressable. It then stays visible,
    // which shows that the second press is ignored before the hiding is reached.
    pourBtn->setActive(true);
    click(pourBtn);
    EXPECT_TRUE(pourBtn->activeSelf());
    e.runSeconds(1.05);
    EXPECT_EQ(countLines("当前步骤已更改为: 冷却"), 1);
}

class FanAndFoodInteractionTest : public test::WorkshopTest {
protected:
    void SetUp() override {
        WorkshopTest::SetUp();
        fanStage->setActive(true);
        e.tick();
    }
    float progress() const { return readField(*cooling, "currentCoolingTime")->get<float>(); }
};

TEST_F(FanAndFoodInteractionTest, FiveSecondsOfFanningCompleteAndMoveToDecorate) {
    grabFanOverFood();
    EXPECT_TRUE(FanBladeRotation::Instance()->IsRotating());
    EXPECT_TRUE(slider->gameObject()->activeSelf());
    // 4.9 s is just short of the five-second cooling time, and the next 0.15 s brings the total to
    // about 5.05 s.
    e.runSeconds(4.9);
    EXPECT_TRUE(fanObj->activeSelf());
    e.runSeconds(0.15);
    EXPECT_FALSE(fanObj->activeSelf());
    EXPECT_TRUE(holderObj->activeSelf());
    EXPECT_EQ(mj->currentStep, Step::装饰);
    EXPECT_FLOAT_EQ(slider->value(), 1);
    EXPECT_TRUE(log.contains("Cooling complete! Proceeding to next step..."));
    // Once cool the bar is gone, and a finger still holding the fan over the jelly brings back no
    // empty bar (its run starts, as ever, but shows nothing).
    EXPECT_FALSE(slider->gameObject()->activeSelf());
    e.runSeconds(0.5);
    EXPECT_EQ(countLines("Cooling started..."), 2);
    EXPECT_FALSE(slider->gameObject()->activeSelf());
}

TEST_F(FanAndFoodInteractionTest, ReleasingPausesAndHoldingAgainCompletesTheRest) {
    grabFanOverFood();
    e.runSeconds(3);
    // The finger lifts where it was holding, so the fan still overlaps the food. That makes this a
    // pause, which keeps the progress, unlike moving away, which resets it.
    e.input().queuePointerUp({-150, -150});
    e.tick();
    EXPECT_FALSE(FanBladeRotation::Instance()->IsRotating());
    float kept = progress();
    e.runSeconds(10);
    EXPECT_EQ(progress(), kept);
    EXPECT_EQ(mj->currentStep, Step::选盘子);
    e.input().queuePointerDown({-150, -150}, fanObj);
    e.tick();
    // If 3 s were kept, this waits 1.9 s and stops at 4.9 s; the following 0.15 s crosses five.
    e.runSeconds(5 - kept - 0.1);
    EXPECT_NE(mj->currentStep, Step::装饰);
    e.runSeconds(0.15);
    EXPECT_EQ(mj->currentStep, Step::装饰);
}

TEST_F(FanAndFoodInteractionTest, MovingOffTheJellyRestartsAtZero) {
    grabFanOverFood();
    e.runSeconds(3);
    e.input().queuePointerMove({-600, 0});
    e.tick();
    EXPECT_TRUE(log.contains("Cooling finished."));
    e.input().queuePointerMove({-150, -150});
    e.tick();
    EXPECT_LT(progress(), 0.05f);
    // Had the first 3 s survived, 2 s more would finish the run. After 4.5 s it is still going,
    // and 5.1 s completes it.
    e.runSeconds(4.5);
    EXPECT_EQ(mj->currentStep, Step::选盘子);
    e.runSeconds(0.6);
    EXPECT_EQ(mj->currentStep, Step::装饰);
}

TEST_F(FanAndFoodInteractionTest, WithoutARegisteredFanCoolingNeverStarts) {
    // Only the component is destroyed. The fan object itself stays over the food for 6 s, longer
    // than a full cooling run.
    e.destroy(fanObj->getComponent<FanBladeRotation>());
    fanObj->rect().setAnchoredPosition({-150, -150});
    e.runSeconds(6);
    EXPECT_FALSE(log.contains("Cooling started..."));
}

TEST_F(FanAndFoodInteractionTest, ZeroCoolingTimeCompletesOnTheFirstFanningFrame) {
    // With a time of zero, a plain progress-to-time ratio would divide by zero, yet the slider
    // must still end at 1.
    cooling->coolingTime = 0;
    grabFanOverFood();
    EXPECT_EQ(mj->currentStep, Step::装饰);
    EXPECT_FLOAT_EQ(slider->value(), 1);
}

TEST(FanAndFoodInteractionTouchTest, CornersOfTheFoodInsideTheFanCountEdgesIncluded) {
    test::Fresh fresh;
    Engine e;
    // Only food corners within the fan count, not overlap as such. A fan at (-150, -150) sized 200
    // spans -250 to -50 on both axes and holds the corner (-100, -100). The 50-wide fan at the
    // origin reaches only 25 each way, so it holds none.
    struct Case { Vec2 fanPos, fanSize; bool touching; };
    // Food: 200 x 200 at the origin, corners at +-100.
    for (Case c : {Case{{-150, -150}, {200, 200}, true}, Case{{0, 0}, {50, 50}, false},  // fan wholly inside
                   Case{{-200, 0}, {200, 400}, true},                                     // corner on the edge
                   Case{{-400, 0}, {100, 100}, false}}) {
        Object* fan = e.createObject("Fan");
        fan->rect().setAnchoredPosition(c.fanPos);
        fan->rect().setSizeDelta(c.fanSize);
        Object* food = e.createObject("Food");
        food->rect().setSizeDelta({200, 200});
        EXPECT_EQ(FanAndFoodInteraction::IsTouching(fan->rect(), food->rect()), c.touching) << c.fanPos.x;
    }
}

class FanBladeRotationTest : public test::WorkshopTest {};

TEST_F(FanBladeRotationTest, SpinsCounterClockwiseWhileHeldAndADuplicateRemovesItself) {
    fanStage->setActive(true);
    e.tick();
    Object* blade = fanObj->findChild("Blade");
    e.input().queuePointerDown(fanObj->rect().worldPosition().xy(), fanObj);
    // 61 frames at 5 degrees each give the 305 expected below.
    e.runFrames(61);  // the down frame spins too
    EXPECT_NEAR(blade->rect().localRotation(), 300 + 5, 1e-2);
    EXPECT_TRUE(log.contains("Fan blades started rotating"));
    e.input().queuePointerUp(fanObj->rect().worldPosition().xy());
    e.tick();
    float stopped = blade->rect().localRotation();
    e.runFrames(10);
    EXPECT_EQ(blade->rect().localRotation(), stopped);
    EXPECT_TRUE(log.contains("Fan blades stopped rotating"));
    Ref<Object> second = make("Fan2", fanStage);
    second->addComponent<FanBladeRotation>();
    e.tick();
    EXPECT_FALSE(second);
    EXPECT_EQ(FanBladeRotation::Instance().get(), fanObj->getComponent<FanBladeRotation>());
}

TEST(MakeJellyBtnTest, CountsDownThreeSecondsThenBecomesPressable) {
    test::Fresh fresh;
    Engine e;
    Object* o = e.createObject("MakeJelly");
    auto* img = o->addComponent<Image>();
    auto* b = o->addComponent<Button>();
    auto* m = o->addComponent<MakeJellyBtn>();
    Object* label = e.createObject("Label", o);
    m->text = label->addComponent<Text>();
    m->text->text = "3";
    m->sprite = "go";
    m->frame = e.createObject("Frame", o);
    // The frame starts hidden so that its appearance at the end can be put down to the countdown.
    m->frame->setActive(false);
    e.tick();
    EXPECT_FALSE(b->interactable);
    e.runSeconds(1.0);
    EXPECT_EQ(m->text->text, "2");
    e.runSeconds(1.0);
    EXPECT_EQ(m->text->text, "1");
    EXPECT_FALSE(b->interactable);
    e.runSeconds(1.0);
    EXPECT_EQ(m->text->text, "0");
    EXPECT_FALSE(label->activeSelf());
    EXPECT_TRUE(b->interactable);
    EXPECT_TRUE(m->frame->activeSelf());
    EXPECT_EQ(img->sprite.name, "go");
}

}  // namespace
