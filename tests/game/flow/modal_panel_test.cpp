// Modal panels against the hub's kept stamina bar (AdMore, kept across loads): while a dimmed panel,
// the loading card or the finished card is open, the bar neither covers it nor takes its taps.
#include <gtest/gtest.h>

#include "engine/modal_panel.h"
#include "support/game_scene_fixture.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/workshop/MakeJellyController.h"

using namespace jl;

namespace {

class ModalPanelTest : public test::GameSceneTest {
protected:
    void SetUp() override {
        load("Home");  // the bar is made here and kept; its sign-in panel opens by itself
        ASSERT_TRUE(e.findByPath("/AdMore"));
    }
    bool hitsKept(Vec2 p) {
        e.input().queuePointerDown(p);
        e.tick();
        Object* hit = e.input().pressedObject();
        e.input().queuePointerUp(p);
        e.tick();
        return hit && hit->scene() == e.keptScene();
    }
    // Every point of the bar's own buttons.
    std::vector<Vec2> barPoints() {
        std::vector<Vec2> out;
        for (const char* p : {"/AdMore/主页/体力", "/AdMore/主页/金币", "/AdMore/签到"})
            if (Object* o = e.findByPath(p)) out.push_back(centre(o));
        return out;
    }
};

TEST_F(ModalPanelTest, TheGameScenesCardsAreAboveTheKeptBar) {
    e.store().setInt("HasClickedStartButton", 1);
    load("1");
    ASSERT_TRUE(at("/Canvas/Loading")->activeInHierarchy());
    EXPECT_TRUE(modalPanelOpen(e));
    for (Vec2 p : barPoints()) EXPECT_FALSE(hitsKept(p));
    tap("/Canvas/Loading/Play");
    e.runSeconds(0.6);
    EXPECT_FALSE(modalPanelOpen(e));
    e.findAny<MakeJellyController>()->isCompelete = true;
    e.runSeconds(2.1);
    e.findAny<CharacterEatingInteraction>()->isOver = true;
    e.runFrames(2);
    ASSERT_TRUE(at("/Canvas/Finished")->activeInHierarchy());
    for (Vec2 p : barPoints()) EXPECT_FALSE(hitsKept(p));
    EXPECT_FALSE(hitsKept(centre(at("/Canvas/Finished/Card/Crown"))));
    tap("/Canvas/Finished/Collect");
}

TEST_F(ModalPanelTest, ADimmedPanelTakesEveryTapOnItsBackdrop) {
    for (const char* panel : {"/Canvas/Panels/Skins", "/Canvas/NoMoney"}) {
        SCOPED_TRACE(panel);
        at(panel)->setActive(true);
        e.tick();
        for (Vec2 p : barPoints()) EXPECT_FALSE(hitsKept(p));
        // Taps beside the box land on the panel, not on the hub beneath.
        for (Vec2 p : {Vec2{-900, -500}, Vec2{900, 500}, Vec2{0, -520}}) {
            e.input().queuePointerDown(p);
            e.tick();
            Object* hit = e.input().pressedObject();
            EXPECT_TRUE(hit && hit->isChildOf(at(panel))) << (hit ? hit->path() : std::string("nothing"));
            e.input().queuePointerUp(p);
            e.tick();
        }
        at(panel)->setActive(false);
        e.tick();
    }
    EXPECT_FALSE(modalPanelOpen(e));
    // With no panel open the bar takes its taps again.
    bool any = false;
    for (Vec2 p : barPoints()) any = any || hitsKept(p);
    EXPECT_TRUE(any);
}

}  // namespace
