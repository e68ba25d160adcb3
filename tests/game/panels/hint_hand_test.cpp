// The helping hand: when it shows (after the idle time, again after every touch or change of step),
// what it points at (the first step whose conditions hold and whose target a finger can reach), how
// it moves (tap, drag path, the target's pulse, which is given back), and, in the game's own scenes
// played through the driver's taps, the hand at every step of the workshop and the show.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "game/flow/GameManager.h"
#include "platform/headless/driver.h"
#include "scene/reflect.h"
#include "scene/scene_file.h"
#include "game/panels/CelebrationEffect.h"
#include "game/panels/HintHand.h"
#include "game/live/RequestPopupJelly.h"
#include "game/workshop/BottomButtonHandler.h"
#include "game/workshop/MakeJellyController.h"

namespace jl {
namespace {

// Two buttons left and right, a drop area at the top, a button that can cover another, and the hand;
// each test gives it its steps.
class HintHandTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        canvas = e.createObject("Canvas");
        canvas->rect().setSizeDelta({1920, 1080});
        left = button("Left", {-400, 0});
        right = button("Right", {400, 0});
        drop = e.createObject("Drop", canvas);
        drop->rect().setAnchoredPosition({0, 400});
        cover = button("Cover", {-400, 0});
        cover->rect().setSizeDelta({300, 300});
        cover->setActive(false);
        Object* h = e.createObject("Hint", canvas);
        hint = h->addComponent<HintHand>();
        handObj = e.createObject("Hand", h);
        handObj->addComponent<Image>();
        hint->hand = handObj;
    }
    Object* button(const char* name, Vec2 at) {
        Object* o = e.createObject(name, canvas);
        o->rect().setAnchoredPosition(at);
        o->addComponent<Image>();
        o->addComponent<Button>();
        return o;
    }
    static HintCondition fieldIs(Component* c, const char* field, const char* value, bool negate = false) {
        HintCondition k;
        k.component = c;
        k.field = field;
        k.is = value;
        k.negate = negate;
        return k;
    }
    static HintStep tap(const char* name, std::vector<Object*> targets, std::vector<HintCondition> when = {}) {
        HintStep s;
        s.name = name;
        s.when = std::move(when);
        for (Object* t : targets) s.target.push_back(t);
        return s;
    }
    std::string shown() const { return readField(*hint, "shownStep")->get<std::string>(); }
    bool showing() const { return readField(*hint, "showing")->get<bool>(); }
    Object* shownTarget() const {
        auto v = readField(*hint, "shownTarget");
        return v->is_null() ? nullptr : e.findByPath((*v)["object"].get<std::string>());
    }
    void touchEmpty() {
        e.input().queuePointerDown({0, -450});
        e.input().queuePointerUp({0, -450});
        e.tick();
    }

    Engine e;
    Object *canvas, *left, *right, *drop, *cover, *handObj;
    HintHand* hint;
};

TEST_F(HintHandTest, ShowsAfterTheIdleTimeRepeatsWhileIdleAndStopsAtTheFirstTouch) {
    hint->steps = {tap("right", {right})};
    e.runSeconds(3.9);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(handObj->activeSelf());
    e.runSeconds(0.2);
    EXPECT_EQ(shown(), "right");
    EXPECT_EQ(shownTarget(), right);
    EXPECT_TRUE(handObj->activeSelf());
    e.runSeconds(20);  // many cycles: still there
    EXPECT_TRUE(showing());

    // A touch anywhere, even one quicker than a frame, sends it away; the wait starts again.
    touchEmpty();
    EXPECT_FALSE(showing());
    EXPECT_FALSE(handObj->activeSelf());
    e.runSeconds(3.9);
    EXPECT_FALSE(showing());
    e.runSeconds(0.2);
    EXPECT_TRUE(showing());

    // A finger held down (a drag under way) keeps it away however long it stays.
    e.input().queuePointerDown({0, -450});
    e.runSeconds(10);
    EXPECT_FALSE(showing());
    e.input().queuePointerUp({0, -450});
    e.runSeconds(4.1);
    EXPECT_TRUE(showing());
}

TEST_F(HintHandTest, TheFirstStepWhoseConditionsHoldAndWhoseTargetCanBeTouchedIsShown) {
    Button* rightButton = right->getComponent<Button>();
    HintCondition leftShown;
    leftShown.object = left;
    leftShown.field = "active";
    leftShown.is = "true";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* expected;  // "" for no hand
    };
    const Case cases[] = {
        {"conditions hold: the first step", [] {}, "first"},
        {"a field that differs", [&] { rightButton->interactable = false; }, "second"},
        {"the first target hidden", [&] { right->setActive(false); }, "second"},
        {"the first target covered by another button", [&] {
             cover->rect().setAnchoredPosition({400, 0});
             cover->setActive(true);
         }, "second"},
        {"no step applies", [&] {
             right->setActive(false);
             left->setActive(false);
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rightButton->interactable = true;
        right->setActive(true);
        left->setActive(true);
        cover->setActive(false);
        // "first": right, while its button is interactable; "second": left (shown), or right again.
        hint->steps = {tap("first", {right}, {fieldIs(rightButton, "interactable", "true")}),
                       tap("second", {left, right}, {leftShown})};
        c.arrange();
        touchEmpty();
        e.runSeconds(4.1);
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(HintHandTest, NegatedConditionsChildTargetsAndAMisspeltFieldLogged) {
    Object* bar = e.createObject("Bar", canvas);
    bar->rect().setAnchoredPosition({0, -300});
    Object* item = e.createObject("Item", bar);
    item->addComponent<Button>();
    HintStep pick = tap("pick", {bar}, {fieldIs(right->getComponent<Button>(), "interactable", "false", true)});
    pick.child = 0;
    hint->steps = {tap("typo", {right}, {fieldIs(right->getComponent<Button>(), "interactible", "true")}), pick};
    LogCapture log;
    e.runSeconds(4.1);
    EXPECT_EQ(shown(), "pick");
    EXPECT_EQ(shownTarget(), item);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Button.interactible"));
}

TEST_F(HintHandTest, AChangeOfStepStartsTheWaitAgain) {
    Button* rightButton = right->getComponent<Button>();
    hint->steps = {tap("first", {right}, {fieldIs(rightButton, "interactable", "true")}), tap("second", {left})};
    e.runSeconds(3);
    rightButton->interactable = false;  // the game moved on without a touch
    e.runSeconds(3);
    EXPECT_FALSE(showing());
    e.runSeconds(1.1);
    EXPECT_EQ(shown(), "second");
    // A step's own wait (after a mistake the hand comes sooner).
    hint->steps[1].idleSeconds = 0.5f;
    touchEmpty();
    e.runSeconds(0.6);
    EXPECT_EQ(shown(), "second");
}

TEST_F(HintHandTest, WhatChangesWithoutATouchIsSeenWithinAFractionOfASecond) {
    // What a finger can reach is looked up again now and then, not every frame: a change the game
    // makes on its own moves the hand on soon, and the hand never stays on what has gone.
    hint->steps = {tap("first", {right}), tap("second", {left})};
    e.runSeconds(4.1);
    ASSERT_EQ(shown(), "first");
    struct Case {
        const char* what;
        std::function<void()> change, undo;
        double within;  // seconds
    };
    const Case cases[] = {
        {"the target hidden", [&] { right->setActive(false); }, [&] { right->setActive(true); }, 1.0 / 60},
        {"the target made untouchable", [&] { right->getComponent<Button>()->interactable = false; },
         [&] { right->getComponent<Button>()->interactable = true; }, 1.0 / 60},
        {"the target covered", [&] {
             cover->rect().setAnchoredPosition({400, 0});
             cover->setActive(true);
         }, [&] { cover->setActive(false); }, 0.25},
        {"the target destroyed", [&] { e.destroy(right); }, nullptr, 2.0 / 60},  // last: it does not come back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        e.runSeconds(c.within);
        EXPECT_FALSE(showing());  // the game moved on: the wait starts again
        e.runSeconds(4.1);
        EXPECT_EQ(shown(), "second");
        if (!c.undo) continue;
        c.undo();
        touchEmpty();
        e.runSeconds(4.1);
        EXPECT_EQ(shown(), "first");
    }
}

TEST_F(HintHandTest, ATapPressesOnTheTargetAndTheTargetPulsesThenGetsItsScaleBack) {
    right->rect().setLocalScale({1.5f, 1.5f, 1});
    hint->steps = {tap("right", {right})};
    e.runSeconds(4.02);
    // Mid-cycle the hand is on the target, pressed, and the target is at the top of its pulse.
    e.runSeconds(hint->cycleSeconds * 0.5);
    Vec3 at = handObj->rect().worldPosition();
    EXPECT_NEAR(at.x, 400, 1);
    EXPECT_NEAR(at.y, 0, 1);
    EXPECT_GT(right->rect().localScale().x, 1.5f * 1.05f);
    EXPECT_LT(handObj->rect().localScale().x, 1);
    touchEmpty();
    EXPECT_FLOAT_EQ(right->rect().localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(right->rect().localScale().y, 1.5f);
}

TEST_F(HintHandTest, ADragCarriesTheHandFromTheTargetToTheDropArea) {
    HintStep s = tap("drag", {right});
    s.dropOn = {drop};
    hint->steps = {s};
    e.runSeconds(4.02);
    EXPECT_EQ(shownTarget(), right);
    float cycle = hint->cycleSeconds;
    Vec3 start = handObj->rect().worldPosition();
    EXPECT_NEAR(start.x, 400, 1);
    EXPECT_NEAR(start.y, 0, 1);
    e.runSeconds(cycle * 0.8);
    Vec3 end = handObj->rect().worldPosition();
    EXPECT_NEAR(end.x, 0, 1);
    EXPECT_NEAR(end.y, 400, 1);
    // and again from the start on the next cycle
    e.runSeconds(cycle * 0.25);
    EXPECT_GT(handObj->rect().worldPosition().x, 300);
    // no drop area shown: the step does not apply
    drop->setActive(false);
    e.runSeconds(4.1);
    EXPECT_FALSE(showing());
}

// The fan is held over the jelly: a held drag keeps its press down over the drop before letting go.
TEST_F(HintHandTest, AHeldDragKeepsThePressDownOverTheDropAreaForItsHoldTime) {
    HintStep s = tap("fan", {right});
    s.dropOn = {drop};
    s.holdSeconds = 1.5f;
    hint->steps = {s};
    e.runSeconds(4.02);
    float cycle = hint->cycleSeconds;
    e.runSeconds(cycle * 0.8);  // carried over
    for (int i = 0; i < 3; ++i) {
        Vec3 at = handObj->rect().worldPosition();
        EXPECT_NEAR(at.x, 0, 1) << i;
        EXPECT_NEAR(at.y, 400, 1) << i;
        EXPECT_NEAR(handObj->rect().localScale().x, 0.85f, 1e-3) << i;  // pressed
        EXPECT_FLOAT_EQ(handObj->getComponent<Image>()->color.a, 1) << i;
        e.runSeconds(0.45);
    }
    e.runSeconds(cycle * 0.35);  // let go and faded: the next showing starts from the fan again
    EXPECT_GT(handObj->rect().worldPosition().x, 300);
}

// The picture hangs below and to the right of the fingertip; near the bottom or the right edge it
// is mirrored so that all of it stays on the canvas.
TEST_F(HintHandTest, NearAnEdgeTheHandIsMirroredAndStaysWhollyOnTheCanvas) {
    handObj->rect().setPivot({0.375f, 0.96f});
    handObj->rect().setSizeDelta({128, 160});
    struct Case {
        Vec2 at;
        Vec2 side;
    } cases[] = {
        {{0, 0}, {1, 1}},       // the middle: as drawn
        {{0, -480}, {1, -1}},   // the bottom tray: turned up
        {{900, 0}, {-1, 1}},    // the right edge: mirrored sideways
        {{900, -480}, {-1, -1}},
    };
    for (auto& c : cases) {
        right->rect().setAnchoredPosition(c.at);
        right->rect().setSizeDelta({100, 100});
        hint->steps = {tap("edge", {right})};
        touchEmpty();
        for (int f = 0; f < 60 * 6; ++f) {
            e.tick();
            if (!showing()) continue;
            for (auto& v : handObj->rect().worldCorners()) {
                ASSERT_GE(v.x, -960.5f) << c.at.x << "," << c.at.y << " frame " << f;
                ASSERT_LE(v.x, 960.5f) << c.at.x << "," << c.at.y << " frame " << f;
                ASSERT_GE(v.y, -540.5f) << c.at.x << "," << c.at.y << " frame " << f;
                ASSERT_LE(v.y, 540.5f) << c.at.x << "," << c.at.y << " frame " << f;
            }
        }
        ASSERT_TRUE(showing()) << c.at.x << "," << c.at.y;
        auto side = readField(*hint, "handSide");
        EXPECT_EQ(*side, (Json{c.side.x, c.side.y})) << c.at.x << "," << c.at.y;
    }
}

// ---------------------------------------------------------------- the game's scenes

class GameHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        Random::seed(1);
        installMessageDispatcher(e);
        std::vector<std::string> errors;
        ASSERT_TRUE(registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors));
        driver = std::make_unique<Driver>(e, out);
    }
    void start(const char* scene) {
        std::string error;
        ASSERT_TRUE(driver->start(scene, &error)) << error;
    }
    void run(const std::string& script) {
        ASSERT_EQ(driver->runScript(script), 0) << out.str();
    }
    HintHand* hint() const { return hand_ ? hand_ : e.findAny<HintHand>(); }
    Object* at(const std::string& path) const { return e.findByPath(path); }
    // A finger on an empty spot.
    void tapEmpty() { run("tap 100,400"); }
    // After a touch, left alone for the idle time, the hand shows `step` on `target`.
    void expectHint(const char* step, Object* target, Object* drop = nullptr) {
        SCOPED_TRACE(step);
        tapEmpty();
        EXPECT_FALSE(readField(*hint(), "showing")->get<bool>());
        run("wait 3.9");
        EXPECT_FALSE(readField(*hint(), "showing")->get<bool>());
        run("wait 0.2");
        EXPECT_EQ(readField(*hint(), "shownStep")->get<std::string>(), step);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ((*readField(*hint(), "shownTarget"))["object"], target->path());
        EXPECT_EQ(e.findByPath((*readField(*hint(), "shownTarget"))["object"].get<std::string>()), target);
        if (drop) {
            EXPECT_EQ((*readField(*hint(), "shownDrop"))["object"], drop->path());
        }
        EXPECT_TRUE(hint()->hand->activeInHierarchy());
        expectHandOnScreen();
    }
    // Over two whole showings the hand's picture stays on the canvas, frame by frame (it is mirrored
    // near an edge: the bottom tray, the right-hand buttons).
    void expectHandOnScreen() {
        Object* h = hint()->hand.get();
        auto rc = h->root()->rect().worldCorners();
        for (int f = 0; f < 2 * 60 * 5 && h->activeInHierarchy(); ++f) {
            for (auto& c : h->rect().worldCorners()) {
                ASSERT_GE(c.x, rc[0].x - 0.5f) << "frame " << f;
                ASSERT_LE(c.x, rc[2].x + 0.5f) << "frame " << f;
                ASSERT_GE(c.y, rc[0].y - 0.5f) << "frame " << f;
                ASSERT_LE(c.y, rc[2].y + 0.5f) << "frame " << f;
            }
            run("frames 1");
        }
    }

    Engine e;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
    HintHand* hand_ = nullptr;  // set: the hand under test, when a scene has two
};

TEST_F(GameHintTest, EveryStepOfTheWorkshopAndTheShowHasItsHand) {
    start("1");
    const std::string W = "/Canvas/Workshop";
    Object* bar = at(W + "/Bar/Content");
    expectHint("pick", bar->child(0));
    run("tap " + W + "/Bar/Content/2");
    EXPECT_FALSE(readField(*hint(), "showing")->get<bool>());
    expectHint("ok", at(W + "/OK"));
    run("tap " + W + "/OK\nwait 2.6");
    expectHint("pick", bar->child(0));  // the bottles now
    run("tap " + W + "/Bar/Content/1");
    expectHint("big bottle", at(W + "/BigBottle"));
    run("tap " + W + "/BigBottle\nframes 1");
    expectHint("pour", at(W + "/JellyWater/Pour"));
    run("tap " + W + "/JellyWater/Pour\nwait 2\nframes 2");
    expectHint("fan", at(W + "/FanStage/Fan"), at(W + "/FanStage/Food"));
    run("touch " + W + "/FanStage/Fan\nmove " + W + "/FanStage/Food\nwait 5.1\nrelease\nframes 1");
    expectHint("tip the mould", at(W + "/MouldTarget"));
    run("tap " + W + "/MouldTarget\ntap " + W + "/MouldTarget\ntap " + W + "/MouldTarget\nframes 2");
    expectHint("pick", bar->child(0));  // the toppings
    run("tap " + W + "/Bar/Content/0");
    expectHint("ok", at(W + "/OK"));
    run("tap " + W + "/OK\nwait 2.1");
    // not the jelly the viewer asked for: no cheer
    EXPECT_FALSE(at("/Canvas/RequestCheer")->getComponent<CelebrationEffect>()->IsPlaying());
    expectHint("feed", at("/Canvas/Live/Tray/Jelly0"), at("/Canvas/Live/Stage/Player1/Target"));
    run("swipe /Canvas/Live/Tray/Jelly0 to /Canvas/Live/Stage/Player1/Target\nwait 7");
    expectHint("feed", at("/Canvas/Live/Tray/Jelly1"), at("/Canvas/Live/Stage/Player1/Target"));
    run("swipe /Canvas/Live/Tray/Jelly1 to /Canvas/Live/Stage/Player1/Target\nwait 7\n"
        "swipe /Canvas/Live/Tray/Jelly2 to /Canvas/Live/Stage/Player1/Target\nwait 10");
    expectHint("collect", at("/Canvas/Finished/Collect"));
    run("tap /Canvas/Finished/Collect");
    expectHint("replay", at("/Canvas/Finished/Replay"));
}

TEST_F(GameHintTest, TheHandPointsAtWhatTheViewerWishesForWhenTheBarHasItFreeToPick) {
    start("1");
    const std::string W = "/Canvas/Workshop";
    Object* bar = at(W + "/Bar/Content");
    auto* popup = at("/Canvas/Live/Popup")->getComponent<RequestPopupJelly>();
    auto wish = [&](const char* jelly, const char* topping) {
        popup->jellyRequestData = std::make_shared<JellyHolderData>(Sprite(jelly), Sprite("blink"), Sprite(topping), nullptr);
    };
    // The bar's button that shows this picture (the first three of a bar are free, the rest locked).
    // The buttons share one name: a path names them by index.
    auto item = [&](const std::string& icon) -> Object* {
        for (int i = 0; i < bar->childCount(); ++i) {
            auto* h = bar->child(i)->getComponent<BottomButtonHandler>();
            Image* shown = h && h->isBottleButton() ? h->bottleImage.get() : h ? h->modleImage.get() : nullptr;
            if (shown && shown->sprite.name == icon) return bar->child(i);
        }
        return nullptr;
    };
    struct Case {
        const char* what;
        const char* jelly;
        const char* topping;
        const char* icon;  // the picture of the item the hand shows
    };
    auto check = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.jelly) wish(c.jelly, c.topping);
            else popup->jellyRequestData = nullptr;
            Object* target = item(c.icon);
            ASSERT_NE(target, nullptr);
            tapEmpty();
            run("wait 4.1");
            EXPECT_EQ(readField(*hint(), "shownStep")->get<std::string>(), "pick");
            // Half a cycle on, the hand presses on the item, and the item is the one that pulses.
            run("wait " + std::to_string(hint()->cycleSeconds * 0.5));
            Vec3 hand = hint()->hand->rect().worldPosition();
            Vec3 at = target->rect().worldPosition();
            EXPECT_NEAR(hand.x, at.x, 1);
            EXPECT_NEAR(hand.y, at.y, 1);
            for (int i = 0; i < bar->childCount(); ++i)
                EXPECT_EQ(bar->child(i)->rect().localScale().x > 1.01f, bar->child(i) == target) << "item " << i;
        }
    };
    auto tapItem = [&](const char* icon) { return "tap " + W + "/Bar/Content/" + std::to_string(item(icon)->siblingIndex()); };
    check({{"the wished mould, free", "jelly_mold2_cyan", "topping3", "mold2"},
           {"the wished mould locked: the first free one", "jelly_mold5_cyan", "topping3", "mold1"},
           {"no wish: the first", nullptr, nullptr, "mold1"},
           {"the third, free", "jelly_mold3_cyan", "topping3", "mold3"}});
    run(tapItem("mold3") + "\ntap " + W + "/OK\nwait 2.6");
    check({{"the wished colour, free", "jelly_mold3_cyan", "topping3", "bottle_cyan"},
           {"the wished colour locked: the first free one", "jelly_mold3_red", "topping3", "bottle_black"}});
    run(tapItem("bottle_black") + "\ntap " + W + "/BigBottle\nframes 1\ntap " + W + "/JellyWater/Pour\nwait 2\nframes 2");
    run("touch " + W + "/FanStage/Fan\nmove " + W + "/FanStage/Food\nwait 5.1\nrelease\nframes 1");
    run("tap " + W + "/MouldTarget\ntap " + W + "/MouldTarget\ntap " + W + "/MouldTarget\nframes 2");
    check({{"the wished topping, free", "jelly_mold3_cyan", "topping2", "topping2"},
           {"the wished topping locked: the first free one", "jelly_mold3_cyan", "topping6", "topping1"},
           {"a wish without a topping: the first", "jelly_mold3_cyan", "", "topping1"}});
}

TEST_F(GameHintTest, TheHubsStartHasItsHandOnceTheOpeningPanelIsClosed) {
    start("Home");
    // The kept stamina panel opens over the hub with the day's sign-in: its own hand (drawn with
    // it, over the hub) shows how to close it, and the hub's hand does not point under it.
    hand_ = at("/AdMore/Hint")->getComponent<HintHand>();
    expectHint("close", at("/AdMore/签到/Close"));
    EXPECT_FALSE(readField(*at("/Canvas/Hint")->getComponent<HintHand>(), "showing")->get<bool>());
    run("tap /AdMore/签到/Close\nwait 0.5");
    hand_ = at("/Canvas/Hint")->getComponent<HintHand>();
    expectHint("start", at("/Canvas/Hub/Start"));
}

TEST_F(GameHintTest, ThePickedItemIsMarkedAndABottlesColourShowsAtOnce) {
    start("1");
    const std::string W = "/Canvas/Workshop";
    auto marked = [&] {
        std::vector<int> on;
        Object* bar = at(W + "/Bar/Content");
        for (int i = 0; i < bar->childCount(); ++i)
            if (Object* m = bar->child(i)->findChild("Chosen"); m && m->activeSelf()) on.push_back(i);
        return on;
    };
    auto sprite = [&](const std::string& path) { return at(path)->getComponent<Image>()->sprite.name; };
    EXPECT_EQ(marked(), std::vector<int>{});
    run("tap " + W + "/Bar/Content/1\ntap " + W + "/Bar/Content/2");
    EXPECT_EQ(marked(), std::vector<int>{2});
    run("tap " + W + "/OK\nwait 2.6");
    EXPECT_EQ(marked(), std::vector<int>{});  // a new bar: nothing picked yet
    for (auto [index, colour] : {std::pair{1, "blue"}, std::pair{2, "cyan"}}) {
        SCOPED_TRACE(colour);
        run("tap " + W + "/Bar/Content/" + std::to_string(index));
        EXPECT_EQ(marked(), std::vector<int>{index});
        EXPECT_EQ(sprite(W + "/BigBottle/Bottle"), std::string("bottle_") + colour);
        EXPECT_EQ(sprite(W + "/JellyWater/Pour/Bottle"), std::string("bottle_") + colour);
        EXPECT_EQ(sprite(W + "/Holder/Jelly"), std::string("jelly_mold3_") + colour);
    }
}

}  // namespace
}  // namespace jl

namespace jl {
namespace {

// A scene's hint conditions name what they read: a field of the component (with a value it can
// have) or an object's "active"/"activeSelf" (true or false); anything else is a finding, which the
// hand would otherwise only meet as a step that never shows.
TEST(HintConditionNames, AMisspeltFieldOrValueIsAFinding) {
    struct Case {
        const char* condition;
        const char* finding;  // "" for none
    };
    const Case cases[] = {
        {R"({"object": "/A", "field": "activeSelf", "is": "false"})", ""},
        {R"({"component": "/A.Button", "field": "interactable", "is": "true"})", ""},
        {R"({"object": "/A", "field": "activ", "is": "true"})", "reads \"active\" or \"activeSelf\", not 'activ'"},
        {R"({"object": "/A", "field": "active", "is": "yes"})", "is true or false, not 'yes'"},
        {R"({"component": "/A.Button", "field": "interactable", "is": "ture"})", "is true or false, not 'ture'"},
        {R"({"component": "/A.Button", "field": "interactible", "is": "true"})", "Button has no field 'interactible'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        std::string scene = R"({"objects": [{"name": "A", "components": [{"type": "Button"}]},
            {"name": "Hint", "components": [{"type": "HintHand", "steps": [{"name": "s", "target": ["/A"], "when": [)" +
                            std::string(c.condition) + "]}]}]}]}";
        auto findings = validateSceneText(scene, "hint.json", Assets{});
        if (!*c.finding) {
            EXPECT_TRUE(findings.empty()) << describe(findings.front());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].objectPath, "/Hint");
        EXPECT_NE(findings[0].message.find(c.finding), std::string::npos) << findings[0].message;
    }
}

}  // namespace
}  // namespace jl
