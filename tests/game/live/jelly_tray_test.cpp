// The jelly tray: three taps tip the jelly out of its mould, the drop effect, the holder panel float,
// saving the holder's pictures, tray jellies' bites, the drag picture and the holder sprite setter.
#include <gtest/gtest.h>

#include "game/flow/GameManager.h"
#include "game/live/DragAndDropImage.h"
#include "game/live/JellyCtrl.h"
#include "game/live/JellyHolder.h"
#include "game/live/JellyHolderController.h"
#include "game/panels/UIFloatController.h"
#include "scene/reflect.h"
#include "support/workshop_test_util.h"

using namespace jl;

namespace {

// Follows a jelly picture from mould to tray: the holder panel reveals it and saves its sprites
// into a record, and a tray jelly shows the manager's record and steps through its eat frames;
// smaller tests cover dragging and replacing a picture. Objects are built in code, with fields set
// before the activation or tick that starts their components. Results are read from object state
// and captured log text, so message wording is part of what is tested. Animations advance with
// engine time, which lets a test stop halfway through a rise or fade.
class JellyHolderTest : public test::EngineTest {
protected:
    JellyHolder* holder = nullptr;
    Object* panel = nullptr;
    Object* mould = nullptr;
    Object* skel = nullptr;
    Object* target = nullptr;
    UIFloatController* floats = nullptr;
    Object* bar = nullptr;

    void SetUp() override {
        // No field links the holder to this controller, so it has to exist in the engine by the
        // time the third tap floats the panel.
        floats = with<UIFloatController>("Floats");
        bar = make("Bar");
        bar->setActive(false);
        floats->uiElement = bar;
        panel = make("Holder");
        panel->setActive(false);
        holder = panel->addComponent<JellyHolder>();
        Object* jelly = make("Jelly", panel, {0, 10});
        holder->Jelly = jelly->addComponent<Image>();
        holder->Blink = make("Blink", panel)->addComponent<Image>();
        holder->Topping = make("Topping", panel)->addComponent<Image>();
        mould = make("Mould", panel, {300, 300});
        skel = make("Skeleton", panel);
        // Mould and target start apart, (300, 300) against (5, 40), so equal positions after
        // startup prove a move.
        target = make("Target", panel, {5, 40});
        holder->JellyMolde = mould;
        holder->skeleton = skel;
        holder->targetObject = target;
    }
    // Fires the click event directly, with no pointer, hit test or passing of time, so three taps
    // can fall in one frame. The panel must have started first, as that is when the mould gets its
    // listener.
    void tap() { EventListener::get(mould)->onClick.invoke(); }
};

TEST_F(JellyHolderTest, StartHidesTheJellyAndStandsTheMouldUpsideDownOnTheTarget) {
    panel->setActive(true);
    e.tick();
    EXPECT_FALSE(holder->Jelly->gameObject()->activeSelf());
    EXPECT_EQ(mould->rect().worldPosition(), target->rect().worldPosition());
    EXPECT_EQ(mould->rect().worldRotation(), 180);
    EXPECT_NE(mould->getComponent<EventListener>(), nullptr);
}

TEST_F(JellyHolderTest, TwoTapsOnlyCountTheThirdRevealsRisesFadesAndFloatsThePanel) {
    panel->setActive(true);
    e.tick();
    tap();
    tap();
    EXPECT_TRUE(mould->activeSelf());
    EXPECT_TRUE(log.contains("食物点击次数: 1"));
    EXPECT_TRUE(log.contains("食物点击次数: 2"));
    tap();
    EXPECT_TRUE(log.contains("点击了三次，隐藏 Image!"));
    EXPECT_FALSE(mould->activeSelf());
    EXPECT_FALSE(skel->activeSelf());
    EXPECT_TRUE(holder->Jelly->gameObject()->activeSelf());
    EXPECT_EQ(holder->Jelly->color.a, 0);
    EXPECT_TRUE(bar->activeSelf());  // the bar the workshop floated down comes back
    // The controller already points at the panel here, yet the bar still ends 100 up: a float that
    // has begun keeps its own object and distance when the controller is given new ones.
    EXPECT_EQ(floats->uiElement.get(), panel);
    EXPECT_EQ(floats->floatDistance, 200);
    e.runSeconds(0.31);
    EXPECT_NEAR(holder->Jelly->color.a, 1, 1e-4);
    e.runSeconds(0.7);
    EXPECT_TRUE(log.contains("果冻动画完成，果冻已经落到目标位置！"));
    // The panel rose 200 units; the jelly ends 130 above where it stood at start (in the panel's rise).
    EXPECT_NEAR(panel->rect().anchoredPosition().y, 200, 1e-3);
    EXPECT_NEAR(bar->rect().anchoredPosition().y, 100, 1e-3);
}

TEST_F(JellyHolderTest, JellyRisesOneHundredThirtyOverMoveDuration) {
    floats->floatDuration = 0;  // the panel jumps at once, so the rise can be read on its own
    panel->setActive(true);
    e.tick();
    for (int i = 0; i < 3; ++i) tap();
    // The panel stands at 0 here, so the rise must end at 140. Measured inside the panel, which
    // jumps 200, it would end at 10 + 130 + 200 = 340.
    float origin = 10;  // the jelly's world y at start
    double t0 = e.time();
    e.runSeconds(0.25);
    float mid = holder->Jelly->gameObject()->rect().worldPosition().y;
    EXPECT_GT(mid, origin);
    EXPECT_LT(mid, origin + 130);
    while (!log.contains("果冻动画完成，果冻已经落到目标位置！") && e.time() - t0 < 2) e.tick();
    // The message is looked for once per tick, so its time may be up to one frame off 0.5 s.
    EXPECT_NEAR(e.time() - t0, 0.5, 1.0 / 60 + 1e-6);
    // The rise is in world Y: it ends 130 above the start although the panel moved under it.
    EXPECT_NEAR(holder->Jelly->gameObject()->rect().worldPosition().y, origin + 130, 1e-3);
}

TEST_F(JellyHolderTest, MissingMouldOrTargetLogsAndCannotBeTapped) {
    // Cleared before activation because startup makes these checks. The fixture's own mould
    // pointer still reaches the object, to confirm that it got no listener.
    holder->JellyMolde = nullptr;
    holder->targetObject = nullptr;
    panel->setActive(true);
    e.tick();
    EXPECT_TRUE(log.contains(LogLevel::Error, "JellyMolde is not assigned!"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "targetObject is not assigned!"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "foodJelly 对象未设置!"));
    EXPECT_EQ(mould->getComponent<EventListener>(), nullptr);
}

TEST_F(JellyHolderTest, SaveKeepsTheEarlierEatFramesAndTheShownSprites) {
    auto frames = std::make_shared<std::vector<Sprite>>(std::vector<Sprite>{"e0", "e1"});
    holder->jellyData->eatAnimationSprites = frames;
    holder->Jelly->sprite = "jelly";
    holder->Blink->sprite = "blink";
    holder->Topping->sprite = "topping";
    // Holding the old record keeps it alive, so a new one cannot reuse its address and the
    // inequality below really means a new object.
    auto before = holder->jellyData;
    holder->SaveCurrentImagesToData();
    EXPECT_NE(holder->jellyData, before);
    EXPECT_EQ(holder->jellyData->JellySprite.name, "jelly");
    EXPECT_EQ(holder->jellyData->BlinkSprite.name, "blink");
    EXPECT_EQ(holder->jellyData->ToppingSprite.name, "topping");
    // Old and new record share one frame list, so a change made through one shows in the other. A
    // null list, tried next, is replaced by an empty one.
    EXPECT_EQ(holder->jellyData->eatAnimationSprites.get(), frames.get());
    EXPECT_TRUE(log.contains("保存当前图像到 JellyHolderData 完成！"));
    holder->jellyData->eatAnimationSprites = nullptr;
    holder->SaveCurrentImagesToData();
    ASSERT_TRUE(holder->jellyData->eatAnimationSprites);
    EXPECT_TRUE(holder->jellyData->eatAnimationSprites->empty());
}

class JellyCtrlTest : public test::EngineTest {
protected:
    // The record goes into the manager before the tick, because the tray jelly takes its pictures
    // from it at startup.
    JellyCtrl* jelly(std::vector<Sprite> frames) {
        auto* gm = with<GameManager>("Manager");
        gm->jellyData = std::make_shared<JellyHolderData>(
            "J", "B", "T", std::make_shared<std::vector<Sprite>>(std::move(frames)));
        Object* o = make("TrayJelly");
        auto* c = o->addComponent<JellyCtrl>();
        c->Jelly = make("J", o)->addComponent<Image>();
        c->Blink = make("B", o)->addComponent<Image>();
        c->Topping = make("T", o)->addComponent<Image>();
        e.tick();
        return c;
    }
};

// The count goes up first and then picks the frame: bite 1 shows s1 and bite 2 shows s2. The third
// bite hides the object, and a fourth is ignored without a log line.
TEST_F(JellyCtrlTest, ShowsTheManagersRecordAndStepsThroughBitesThenGoes) {
    JellyCtrl* c = jelly({"s0", "s1", "s2", "s3"});
    EXPECT_EQ(c->Jelly->sprite.name, "J");
    EXPECT_EQ(c->Blink->sprite.name, "B");
    EXPECT_EQ(c->Topping->sprite.name, "T");
    c->InteractWithJelly();
    EXPECT_EQ(c->Jelly->sprite.name, "s1");
    c->InteractWithJelly();
    EXPECT_EQ(c->Jelly->sprite.name, "s2");
    c->InteractWithJelly();
    EXPECT_FALSE(c->gameObject()->activeSelf());
    EXPECT_TRUE(log.contains("Jelly has been deactivated after 3 interactions."));
    log.clear();
    c->InteractWithJelly();
    EXPECT_TRUE(log.lines().empty());
}

// The bites ask for indices 1, 2 and 3. Three frames end at index 2, so just the third bite warns;
// with an empty list each of the three warns. A missing frame does not stop the count.
TEST_F(JellyCtrlTest, FewerFramesThanBitesWarnsAndStillGoesOnTheThird) {
    struct Case { std::vector<Sprite> frames; int warnings; };
    for (auto& cs : {Case{{"s0", "s1", "s2"}, 1}, Case{{}, 3}}) {
        test::Fresh fresh;
        LogCapture lc;
        Engine en;
        Object* o = en.createObject("Manager");
        auto* gm = o->addComponent<GameManager>();
        gm->jellyData = std::make_shared<JellyHolderData>("J", "B", "T", std::make_shared<std::vector<Sprite>>(cs.frames));
        Object* t = en.createObject("TrayJelly");
        auto* c = t->addComponent<JellyCtrl>();
        c->Jelly = en.createObject("J", t)->addComponent<Image>();
        c->Blink = en.createObject("B", t)->addComponent<Image>();
        c->Topping = en.createObject("T", t)->addComponent<Image>();
        en.tick();
        for (int i = 0; i < 3; ++i) c->InteractWithJelly();
        EXPECT_EQ(lc.count(LogLevel::Warning), cs.warnings);
        EXPECT_FALSE(t->activeSelf());
        if (cs.warnings == 1) {
            EXPECT_TRUE(lc.contains("interactionCount (3) exceeds eatAnimationSprites.Length (3)."));
        }
    }
}

class DragAndDropImageTest : public test::EngineTest {};

// The tray stands at world x 100, so a pointer at (150, 20) puts the picture at world x 150 but
// anchored x 50. The second drag begins at anchored (50, 20), and it must return there, not to the
// original (0, 0).
TEST_F(DragAndDropImageTest, FollowsThePointerAndReturnsToThisDragsStart) {
    Object* parent = make("Tray", nullptr, {100, 0}, {800, 600});
    Object* pic = make("Pic", parent, {0, 0}, {50, 50});
    auto* d = pic->addComponent<DragAndDropImage>();
    e.tick();
    e.input().queuePointerDown({100, 0});
    e.tick();
    e.input().queuePointerMove({150, 20});
    e.tick();
    EXPECT_NEAR(pic->rect().worldPosition().x, 150, 1e-3);
    EXPECT_NEAR(pic->rect().worldPosition().y, 20, 1e-3);
    e.input().queuePointerUp({150, 20});
    e.tick();
    EXPECT_NEAR(pic->rect().anchoredPosition().x, 50, 1e-3);  // stays where dropped
    // Switched on between two drags, so the flag has to be read during a drag and not fixed at
    // startup.
    d->IsReturn = true;
    e.input().queuePointerDown({150, 20});
    e.tick();
    e.input().queuePointerMove({300, 100});
    e.tick();
    e.input().queuePointerUp({300, 100});
    e.tick();
    EXPECT_NEAR(pic->rect().anchoredPosition().x, 50, 1e-3);  // back to where this drag began
    EXPECT_NEAR(pic->rect().anchoredPosition().y, 20, 1e-3);
}

TEST(JellyHolderControllerTest, PutsItsSpriteOrLogsAMissingHolder) {
    test::Fresh fresh;
    LogCapture lc;
    Engine e;
    Object* h = e.createObject("Holder");
    auto* holder = h->addComponent<JellyHolder>();
    holder->Jelly = e.createObject("Jelly", h)->addComponent<Image>();
    auto* c = e.createObject("Setter")->addComponent<JellyHolderController>();
    c->jellyImage = "new";
    // The handler is looked up by its text name in the type table, so its registration is tested
    // along with its effect. No tick runs here: the call must work before startup.
    const OpInfo* op = typeInfo("JellyHolderController")->op("OnObjectClickJelly");
    ASSERT_NE(op, nullptr);
    ReadContext ctx;
    op->call(*c, nullptr, ctx);
    EXPECT_TRUE(lc.contains(LogLevel::Error, "JellyHolder is not assigned!"));
    c->jellyHolder = holder;
    op->call(*c, nullptr, ctx);
    EXPECT_EQ(holder->Jelly->sprite.name, "new");
    EXPECT_TRUE(lc.contains("图片赋值！！！！"));
}

}  // namespace
