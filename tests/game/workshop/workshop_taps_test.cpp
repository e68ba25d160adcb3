// The workshop of the game scene played by taps: the bar's buttons take no tap while the bar slides
// or once their step is over, and a jelly always has a colour.
#include <gtest/gtest.h>

#include "game/flow/GameManager.h"
#include "support/game_scene_fixture.h"
#include "skeleton/skeleton_view.h"
#include "game/workshop/BottomButtonHandler.h"
#include "game/workshop/MakeJellyController.h"

using namespace jl;
using Step = MakeJellyController::ButtonStep;

namespace {

// Plays the jelly workshop through taps on scene paths and checks that stale taps change nothing.
// SetUp loads the scene, taps Play and keeps a pointer to the controller, whose step and bottle
// list the tests read. Tests that need the bottle step go through one helper, which picks a mould
// and confirms it. After that only engine time moves the bar, so the seconds run before a tap
// decide whether it meets a sliding or a resting bar.
class WorkshopTapsTest : public test::GameSceneTest {
protected:
    MakeJellyController* workshop = nullptr;
    void SetUp() override {
        e.store().setInt("HasClickedStartButton", 1);
        load("1");
        tap("/Canvas/Loading/Play");
        e.runSeconds(0.6);
        workshop = e.findAny<MakeJellyController>();
    }
    bool active(const char* path) { return at(path)->activeInHierarchy(); }
    ItemData::ColorType colour() { return BottomButtonHandler::itemDataShapeClor()->Color(); }
    // Mould 1 and OK: the bar slides away and comes back with the bottles.
    void pickMouldAndOk() {
        tap("/Canvas/Workshop/Bar/Content/1");
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(active("/Canvas/Workshop/OK"));
        tap("/Canvas/Workshop/OK");
        // The step has changed by the time the tap returns, while the bar still has its slide
        // ahead.
        ASSERT_EQ(workshop->currentStep, Step::选择瓶子);
    }
};

TEST_F(WorkshopTapsTest, AMouldTappedAsTheBarSlidesAwayDoesNotSkipTheBottle) {
    pickMouldAndOk();
    doubleTap("/Canvas/Workshop/Bar/Content/1");
    e.runFrames(5);
    tap("/Canvas/Workshop/Bar/Content/2");
    EXPECT_FALSE(active("/Canvas/Workshop/OK"));
    e.runSeconds(3);
    EXPECT_EQ(workshop->currentStep, Step::选择瓶子);
    EXPECT_FALSE(active("/Canvas/Workshop/JellyWater"));
    EXPECT_TRUE(active("/Canvas/Workshop/BigBottle"));
}

TEST_F(WorkshopTapsTest, AMouldTappedInTheFrameOfTheOkDoesNotBringTheOkBack) {
    tap("/Canvas/Workshop/Bar/Content/1");
    // Both centres are read before any input is queued, because all three taps are consumed by one
    // tick.
    Vec2 ok = centre(at("/Canvas/Workshop/OK"));
    Vec2 mould = centre(at("/Canvas/Workshop/Bar/Content/0"));
    // If the mould tap still counted, it would show OK again and the third tap would press it,
    // passing the bottle step.
    for (Vec2 p : {ok, mould, ok}) {
        e.input().queuePointerDown(p);
        e.input().queuePointerUp(p);
    }
    e.tick();
    e.runSeconds(3);
    EXPECT_EQ(workshop->currentStep, Step::选择瓶子);
    EXPECT_FALSE(active("/Canvas/Workshop/OK"));
}

TEST_F(WorkshopTapsTest, BottlesTakeTapsOnlyOnceTheBarHasStopped) {
    pickMouldAndOk();
    e.runSeconds(1.6);  // the bar is coming back up with the bottles
    ASSERT_TRUE(active("/Canvas/Workshop/Bar/Content/2"));
    tapAt(centre(at("/Canvas/Workshop/Bar/Content/2")));
    // The button is already active here, so only the bar's motion can explain a refused tap. At
    // 3.1 seconds the same button must give a colour.
    EXPECT_EQ(colour(), ItemData::ColorType::None);
    e.runSeconds(1.5);
    tap("/Canvas/Workshop/Bar/Content/2");
    EXPECT_NE(colour(), ItemData::ColorType::None);
}

TEST_F(WorkshopTapsTest, TheBigBottleWithoutAPickTakesTheFirstFreeBottle) {
    pickMouldAndOk();
    e.runSeconds(2.6);
    ASSERT_TRUE(active("/Canvas/Workshop/BigBottle"));
    tap("/Canvas/Workshop/BigBottle");
    EXPECT_TRUE(active("/Canvas/Workshop/JellyWater"));
    // Guards the index 0 below against an empty list.
    ASSERT_FALSE(workshop->bottleDatas.empty());
    EXPECT_EQ(colour(), workshop->bottleDatas[0]->Color());
    EXPECT_EQ(GameManager::Instance()->jellyShapeClorItemData->Color(), workshop->bottleDatas[0]->Color());
    EXPECT_FALSE(at("/Canvas/Workshop/Holder/Jelly")->getComponent<Image>()->sprite.name.empty());
    e.tick();
    tap("/Canvas/Workshop/JellyWater/Pour");
    e.tick();
    EXPECT_FALSE(at("/Canvas/Workshop/JellyWater/Bottle")->getComponent<SkeletonView>()->skinName().empty());
}

}  // namespace
