// The eating show: the request check, the touch test, eat cycles, the end of the show, the second
// character's animations, and the keyboard animation tester.
#include <gtest/gtest.h>

#include "game/economy/CharacterSkinController.h"
#include "game/economy/CoinManager.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/flow/GameManager.h"
#include "game/live/AnimationController.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/live/JellyCtrl.h"
#include "game/live/RequestPopupJelly.h"
#include "game/live/SwitchCharacterEating.h"
#include "scene/reflect.h"
#include "support/player_fixtures.h"
#include "skeleton/skeleton_data.h"

using namespace jl;
using jl::test::loadPlayer;

namespace {

// Runs the eating show against a small scene made in code. build() wires every object while the
// panel is inactive, and a test may then change the store, the request or the listeners before
// open() switches the panel on and runs one frame. After that a test moves jellies with drop(),
// steps the engine and reads bites, animations and coins. The static state is reset on both sides,
// since the show keeps a shared Instance() that would otherwise reach into the next test.
class CharacterEatingInteractionTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        // A fixed seed makes the picked reactions the same in each run, though the tests accept
        // either one of the pair.
        Random::seed(3);
    }
    void TearDown() override { resetStatics(); }

    Engine e;
    CoinManager* wallet = nullptr;
    Object* panel = nullptr;
    SkeletonView* v1 = nullptr;
    SkeletonView* v2 = nullptr;
    CharacterSkinController* skins = nullptr;
    Object* target1 = nullptr;
    Object* target2 = nullptr;
    // In the same order as the show's jellyList, so jellies[0] is the one the show tries first.
    std::vector<JellyCtrl*> jellies;
    RequestPopupJelly* popup = nullptr;
    CharacterEatingInteraction* show = nullptr;

    // The live-stream panel, built inactive and opened by open(), as the stage flow does.
    void build(int trayJellies, Sprite requestJelly = "jelly_a", Sprite requestTopping = "top_a") {
        // The wallet and the game manager stand outside the panel, so they are active before it
        // opens. The tests count on a start of 1000 coins and 100 more for a matched wish.
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
        Object* gmo = e.createObject("GameManager");
        gmo->addComponent<SkeletonView>();
        auto* gm = gmo->addComponent<GameManager>();
        gm->loadingPanel = e.createObject("Loading1");
        gm->loadingPanel2 = e.createObject("Loading2");
        // The jelly the player made: a request has to name both jelly_a and top_a to match it. The
        // last list holds the bite pictures, and the first bite shows b1.
        gm->jellyData = std::make_shared<JellyHolderData>(
            "jelly_a", "blink", "top_a", std::make_shared<std::vector<Sprite>>(std::vector<Sprite>{"b0", "b1", "b2", "b3"}));

        panel = e.createObject("Live");
        // Inactive while it is wired, so the components below do not start before their fields are
        // set.
        panel->setActive(false);
        Object* p1 = e.createObject("Player1", panel);
        v1 = p1->addComponent<SkeletonView>();
        v1->skeletonDataAsset = loadPlayer("player1.json");
        Object* p2 = e.createObject("Player2", panel);
        p2->setActive(false);
        v2 = p2->addComponent<SkeletonView>();
        v2->skeletonDataAsset = loadPlayer("player2.json");
        // Each area is a child of its character, so hiding the character hides its area too.
        target1 = e.createObject("Target", p1);
        target2 = e.createObject("Target", p2);
        // Both areas cover the same place, x 400..600 and y -100..100, so a default drop() works
        // whichever character is shown.
        for (Object* t : {target1, target2}) {
            t->rect().setAnchoredPosition({500, 0});
            t->rect().setSizeDelta({200, 200});
        }
        skins = e.createObject("Skins", panel)->addComponent<CharacterSkinController>();
        skins->skeletonView = v1;
        skins->skeletonViewPlayer2 = v2;
        auto* sw = e.createObject("Switch", panel)->addComponent<SwitchCharacterEating>();
        sw->skeletonView = v1;
        sw->characterSkinController = skins;

        // The tray starts well away from the areas: jelly 0 spans x -550..-450 and jelly 1 spans x
        // -400..-300, at y -350..-250. Nothing is bitten until a test calls drop().
        for (int i = 0; i < trayJellies; ++i) {
            Object* j = e.createObject("Jelly" + std::to_string(i), panel);
            j->rect().setAnchoredPosition({-500.f + 150.f * static_cast<float>(i), -300});
            j->rect().setSizeDelta({100, 100});
            auto* c = j->addComponent<JellyCtrl>();
            c->Jelly = e.createObject("Pic", j)->addComponent<Image>();
            c->Blink = e.createObject("Blink", j)->addComponent<Image>();
            c->Topping = e.createObject("Topping", j)->addComponent<Image>();
            jellies.push_back(c);
        }
        Object* po = e.createObject("Popup", panel);
        popup = po->addComponent<RequestPopupJelly>();
        popup->jellyRequestData = std::make_shared<JellyHolderData>(requestJelly, "blink", requestTopping, nullptr);

        show = e.createObject("Show", panel)->addComponent<CharacterEatingInteraction>();
        show->character = sw;
        show->requestPopupJelly = popup;
        for (auto* j : jellies) show->jellyList.push_back(j);
        show->characterTransform = target1;
        show->characterTransform2 = target2;
    }
    // The single frame both starts the components and runs the request check, so whatever must
    // affect that check has to be set before this call.
    void open() {
        panel->setActive(true);
        e.tick();
    }
    // Moves the jelly without any drag input; the show notices it at the next tick. The default is
    // the centre of the areas.
    void drop(JellyCtrl* j, Vec2 at = {500, 0}) { j->rect().setAnchoredPosition(at); }
    // The counter is found by its name as a string, so renaming it in JellyCtrl breaks this at run
    // time and not at compile time.
    int bites(JellyCtrl* j) const { return readField(*j, "interactionCount")->get<int>(); }
    int totalBites() const {
        int n = 0;
        for (auto* j : jellies) n += bites(j);
        return n;
    }
};

// Two jellies lie in the tray, yet the match adds 100 once, from 1000 to 1100, and three more
// seconds add nothing.
TEST_F(CharacterEatingInteractionTest, MatchedRequestPaysExactlyOnceOnTheFirstFrame) {
    build(2);
    LogCapture log;
    open();
    EXPECT_EQ(wallet->currentCoins, 1100);
    EXPECT_TRUE(log.contains("获取奖励-----------------------------"));
    EXPECT_EQ(show->jellySprite, Sprite("jelly_a"));
    e.runSeconds(3);
    EXPECT_EQ(wallet->currentCoins, 1100);
    EXPECT_EQ(totalBites(), 0);  // paid without any bite
}

// A wish's coins the store refuses are not cheered, and the show goes on.
TEST_F(CharacterEatingInteractionTest, AMatchedRequestTheStoreRefusesIsNotCheered) {
    build(1);
    int cheers = 0;
    // Attached before open(), because the match is decided in that first frame.
    show->onRequestMatched.addListener(show, [&] { ++cheers; });
    // Writes fail from here on, after the setup and before the show opens, so the refused write is
    // the reward's.
    static_cast<MemoryStore&>(e.store()).setFailWrites(true);
    LogCapture log;
    open();
    e.runSeconds(1);
    EXPECT_EQ(wallet->currentCoins, 1000);
    EXPECT_EQ(cheers, 0);
    EXPECT_TRUE(log.contains(LogLevel::Error, "viewer's wish"));
}

TEST_F(CharacterEatingInteractionTest, UnmatchedToppingPaysNothing) {
    build(1, "jelly_a", "top_b");
    LogCapture log;
    open();
    e.runSeconds(1);
    EXPECT_EQ(wallet->currentCoins, 1000);
    EXPECT_TRUE(log.contains("没有奖励！！！！！-----------------------------"));
}

TEST_F(CharacterEatingInteractionTest, UnmatchedJellyPaysNothing) {
    build(1, "jelly_b", "top_a");
    open();
    EXPECT_EQ(wallet->currentCoins, 1000);
}

// With no jelly there is no verdict at all: the searched word is part of both the paid and the
// unpaid message. At 60 frames a second, 299 frames and one more tick make the 5 seconds after
// open().
TEST_F(CharacterEatingInteractionTest, EmptyTrayPaysNothingAndEndsFiveSecondsAfterOpening) {
    build(0);
    LogCapture log;
    open();
    EXPECT_FALSE(log.contains("奖励"));
    EXPECT_EQ(wallet->currentCoins, 1000);
    e.runFrames(299);
    EXPECT_FALSE(show->isOver);
    e.tick();
    EXPECT_TRUE(show->isOver);
    EXPECT_TRUE(log.contains("True-------------------------------"));
}

TEST_F(CharacterEatingInteractionTest, FirstCharacterWaitsReadyToEatThenBitesAtTheStartOfEachCycle) {
    build(1);
    open();
    EXPECT_EQ(v1->animationName(), "ready_to_eat");
    drop(jellies[0]);
    e.tick();
    EXPECT_EQ(bites(jellies[0]), 1);
    EXPECT_EQ(v1->animationName(), "eat8");
    EXPECT_EQ(jellies[0]->Jelly->sprite, Sprite("b1"));
    e.runSeconds(1.2);
    std::string reaction = v1->animationName();
    EXPECT_TRUE(reaction == "happy" || reaction == "suprise") << reaction;
    EXPECT_EQ(bites(jellies[0]), 1);  // ignored while the cycle runs
    e.runSeconds(1.05);
    // The cycle has ended and the jelly still lies there: bitten again at once.
    EXPECT_EQ(bites(jellies[0]), 2);
    EXPECT_EQ(v1->animationName(), "eat8");
}

// Two jellies of three bites each make six bites. Five gaps of 2.2 seconds and the final 5 come to
// about 16 seconds; the limit of 40 only stops the loop if the show never ends.
TEST_F(CharacterEatingInteractionTest, TwoTrayJelliesGiveSixCyclesAndTheShowEndsFiveSecondsAfterTheSixthBite) {
    build(2);
    open();
    drop(jellies[0]);
    drop(jellies[1], {520, 20});
    std::vector<double> biteTimes;
    int last = 0;
    double emptyAt = -1;
    while (e.time() < 40 && !show->isOver) {
        e.tick();
        int n = totalBites();
        // A change is recorded once per tick, so six entries for six bites also prove that no two
        // bites fell in the same frame.
        if (n != last) biteTimes.push_back(e.time());
        last = n;
        if (show->currenyJellyList.empty() && emptyAt < 0) emptyAt = e.time();
    }
    ASSERT_EQ(biteTimes.size(), 6u);
    EXPECT_EQ(bites(jellies[0]), 3);
    EXPECT_EQ(bites(jellies[1]), 3);
    EXPECT_FALSE(jellies[0]->gameObject()->activeSelf());
    for (size_t i = 1; i < biteTimes.size(); ++i) EXPECT_NEAR(biteTimes[i] - biteTimes[i - 1], 2.2, 0.05);
    // Exact equality holds because both times are read in the same tick: the list empties with the
    // last bite, not at the end of its cycle.
    EXPECT_DOUBLE_EQ(emptyAt, biteTimes.back());
    EXPECT_TRUE(show->isOver);
    // The 5 seconds run from the sixth bite itself, so that bite's own cycle lies within them.
    EXPECT_NEAR(e.time() - biteTimes.back(), 5.0, 1e-6);
}

// Both jellies are moved before the tick, the later one first, so list order decides and not the
// order of the drops.
TEST_F(CharacterEatingInteractionTest, EarlierJellyInTheTrayIsBittenFirst) {
    build(2);
    open();
    drop(jellies[1]);
    drop(jellies[0], {510, 10});
    e.tick();
    EXPECT_EQ(bites(jellies[0]), 1);
    EXPECT_EQ(bites(jellies[1]), 0);
}

TEST_F(CharacterEatingInteractionTest, TouchTestUsesOnlyTheJellysCornersBoundsIncluded) {
    // The first case spans x 300..400 and y -200..-100, so its top right corner is exactly the
    // area's corner (400, -100) and counts. At 349.9 that corner is at x 399.9 and misses. The 400
    // x 400 jelly spans x 300..700 and y -200..200: it covers the area, but its corners all lie
    // outside.
    struct Case {
        const char* what;
        Vec2 pos;
        Vec2 size;
        bool bitten;
    };
    // Target: centre (500, 0), 200 x 200, so x 400..600 and y -100..100.
    for (Case c : {Case{"corner on the edge", {350, -150}, {100, 100}, true},
                   Case{"just outside", {349.9f, -150}, {100, 100}, false},
                   Case{"covers the area, no corner inside", {500, 0}, {400, 400}, false},
                   Case{"inside", {500, 0}, {50, 50}, true}}) {
        SCOPED_TRACE(c.what);
        // Each case builds its own engine and show, so the Instance() of the case before must be
        // gone first.
        resetStatics();
        Engine eng;
        Object* area = eng.createObject("Area");
        area->rect().setAnchoredPosition({500, 0});
        area->rect().setSizeDelta({200, 200});
        Object* j = eng.createObject("J");
        j->rect().setAnchoredPosition(c.pos);
        j->rect().setSizeDelta(c.size);
        auto* jc = j->addComponent<JellyCtrl>();
        Object* o = eng.createObject("Show");
        o->setActive(false);
        auto* s = o->addComponent<CharacterEatingInteraction>();
        s->jellyList.push_back(jc);
        s->characterTransform = area;
        o->setActive(true);
        LogCapture log;
        eng.tick();  // start faults (no character) before filling the list: fill it by hand
        s->currenyJellyList = {jc};
        // Drops what the faulted start logged, so the lines read below come from the touch test's
        // frame.
        log.clear();
        eng.tick();
        bool sawTrue = false;
        // Compares the whole line, because the message at the end of a show also begins with
        // "True".
        for (auto& l : log.lines()) sawTrue |= l.text == "True";
        EXPECT_EQ(sawTrue, c.bitten);
    }
}

TEST_F(CharacterEatingInteractionTest, HiddenFirstCharacterUsesTheSecondTargetArea) {
    build(1);
    open();
    skins->ToggleActiveSkeleton(true);  // hides the first character and its area
    drop(jellies[0]);  // on the first area's place, which is now hidden: target2 is at the same place
    // Moves the second area away from the place it shares with the first; otherwise a bite could
    // not tell which area was tested.
    target2->rect().setAnchoredPosition({-200, 300});
    e.tick();
    EXPECT_EQ(bites(jellies[0]), 0);
    drop(jellies[0], {-200, 300});
    e.tick();
    EXPECT_EQ(bites(jellies[0]), 1);
}

TEST_F(CharacterEatingInteractionTest, SecondCharacterUsesItsOwnAnimationSet) {
    // The saved skin has to be in the store before the panel opens, as it makes the second
    // character the active one from the start.
    e.store().setString("SavedSkin_Player2", "p2_chef");
    build(1);
    open();
    ASSERT_EQ(skins->GetActivePlayerIndex(), 2);
    EXPECT_EQ(v2->animationName(), "before-eat");
    drop(jellies[0]);
    e.tick();
    EXPECT_EQ(v2->animationName(), "eating");
    e.runSeconds(1.5);
    std::string reaction = v2->animationName();
    EXPECT_TRUE(reaction == "happyface-1" || reaction == "happyface2") << reaction;
    e.runSeconds(1.05);
    EXPECT_EQ(bites(jellies[0]), 2);
}

TEST_F(CharacterEatingInteractionTest, SwitchingCharacterMidCycleTakesTheNewSetAtTheNextStep) {
    build(1);
    open();
    drop(jellies[0]);
    e.tick();
    ASSERT_EQ(v1->animationName(), "eat8");
    // Switched between the bite and the reaction. In an unswitched cycle the reaction has replaced
    // eat8 by 1.2 seconds.
    skins->ToggleActiveSkeleton(true);
    e.runSeconds(1.2);
    // The first character's view is still the one animated; its data has no second-set names.
    EXPECT_EQ(skins->GetCurrentAnimationSet(), skins->animationSet2);
    EXPECT_EQ(v1->animationName(), "eat8");
}

TEST_F(CharacterEatingInteractionTest, SecondEatingInteractionRemovesItself) {
    build(0);
    open();
    // A Ref turns false once its object is destroyed, where a plain pointer would dangle. The
    // whole object goes, and the first show stays the instance.
    Ref<Object> other = e.createObject("Other");
    other->addComponent<CharacterEatingInteraction>();
    e.tick();
    EXPECT_FALSE(other);
    EXPECT_EQ(CharacterEatingInteraction::Instance().get(), show);
}

TEST_F(CharacterEatingInteractionTest, RemovingAJellyNotInTheListChangesNothing) {
    build(2);
    open();
    LogCapture log;
    show->RemoveJellyFromInteraction(jellies[0]);
    EXPECT_TRUE(log.contains("Jelly removed from interaction list."));
    log.clear();
    // The second call finds no entry, so it logs nothing and leaves jellies[1] in the list.
    show->RemoveJellyFromInteraction(jellies[0]);
    EXPECT_FALSE(log.contains("Jelly removed"));
    ASSERT_EQ(show->currenyJellyList.size(), 1u);
    EXPECT_EQ(show->currenyJellyList[0].get(), jellies[1]);
}

class AnimationControllerTest : public ::testing::Test {
protected:
    void SetUp() override { resetStatics(); }
    Engine e;
    // Down and up go in separate frames, so the next press of the same key counts as a new one.
    // Each call therefore advances the engine by two ticks.
    void press(Key k) {
        e.input().queueKeyDown(k);
        e.tick();
        e.input().queueKeyUp(k);
        e.tick();
    }
};

TEST_F(AnimationControllerTest, SpaceTwicePlaysEatingOnceAndAGoesBackToIdle) {
    Object* o = e.createObject("P");
    o->setActive(false);
    auto* v = o->addComponent<SkeletonView>();
    v->skeletonDataAsset = loadPlayer("player2.json");
    auto* a = o->addComponent<AnimationController>();
    a->skeletonView = v;
    o->setActive(true);
    e.tick();
    press(Key::Space);
    EXPECT_EQ(v->animationName(), "eating");
    // Taken after a full press. A restart on the second press would bring the track back to about
    // this same time, so a greater value shows that the animation ran on.
    float t = v->state()->getCurrent(0)->trackTime();
    press(Key::Space);
    EXPECT_GT(v->state()->getCurrent(0)->trackTime(), t);  // not restarted
    press(Key::A);
    EXPECT_EQ(v->animationName(), "idle");
    EXPECT_TRUE(v->state()->getCurrent(0)->loop());
}

}  // namespace
