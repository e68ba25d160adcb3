// The finished card of the game scene, played by taps: its 500 coins are paid once, whichever of the
// card's buttons the child presses first.
#include <gtest/gtest.h>

#include <functional>

#include "game/flow/GameManager.h"
#include "support/game_scene_fixture.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/workshop/MakeJellyController.h"

using namespace jl;

namespace {

class FinishedCardTest : public test::GameSceneTest {
protected:
    // Scene 1 on its finished card, the workshop handed over and the show just over, the replay's
    // countdown done.
    void openCard() {
        e.store().setInt("HasClickedStartButton", 1);
        load("1");
        tap("/Canvas/Loading/Play");
        e.runSeconds(0.6);
        e.findAny<MakeJellyController>()->isCompelete = true;
        e.runSeconds(2.1);
        e.findAny<CharacterEatingInteraction>()->isOver = true;
        e.runFrames(2);
        ASSERT_FALSE(at("/Canvas/Workshop")->activeInHierarchy());
        ASSERT_TRUE(at("/Canvas/Finished")->activeInHierarchy());
        e.runSeconds(3.1);
        ASSERT_TRUE(at("/Canvas/Finished/Replay")->getComponent<Button>()->interactable);
    }
};

TEST_F(FinishedCardTest, TheRewardIsPaidOnceWhicheverButtonComesFirst) {
    struct Case {
        const char* name;
        std::function<void()> play;
    };
    const Case cases[] = {
        {"collect", [this] { tap("/Canvas/Finished/Collect"); }},
        {"collect double tap", [this] { doubleTap("/Canvas/Finished/Collect"); }},
        {"replay", [this] { tap("/Canvas/Finished/Replay"); }},
        {"collect then replay",
         [this] {
             tap("/Canvas/Finished/Collect");
             tap("/Canvas/Finished/Replay");
         }},
        {"replay and collect in one frame",
         [this] {
             for (const char* p : {"/Canvas/Finished/Replay", "/Canvas/Finished/Collect"}) {
                 Vec2 c = centre(at(p));
                 e.input().queuePointerDown(c);
                 e.input().queuePointerUp(c);
             }
             e.tick();
         }},
        {"start over", [this] { tap("/Canvas/Restart"); }},
        {"home", [this] { tap("/Canvas/Home"); }},  // last: it leaves the game scene
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openCard();
        int before = coins();
        c.play();
        e.runSeconds(1);
        EXPECT_EQ(coins(), before + 500);
    }
}

TEST_F(FinishedCardTest, EachPlayThroughPaysItsOwnCard) {
    openCard();
    tap("/Canvas/Finished/Replay");
    e.runFrames(3);
    openCard();
    tap("/Canvas/Finished/Collect");
    EXPECT_EQ(coins(), 2000);
}

}  // namespace
