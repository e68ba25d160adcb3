// The game manager: registration, start-up (frame rate, loading panels), the skin-name rule, skins
// applied to views, the Z test key and the scene reload.
#include <gtest/gtest.h>

#include "engine/settings_store.h"
#include "game/flow/GameManager.h"
#include "support/workshop_test_util.h"

using namespace jl;
using Shape = ItemData::ShapeType;
using Colour = ItemData::ColorType;

namespace {

// Each test works on the engine `e` from the base fixture and reads the captured `log`. Managers
// come from manager(), so a test that needs start-up to have run must call e.tick() after it; the
// registration test checks Instance() before any tick.
class GameManagerTest : public test::EngineTest {
protected:
    // The view goes on the object before the GameManager, and both loading panels are assigned
    // before the caller's first tick, because start-up looks for the view and switches the panels
    // in that tick. Passing false leaves the view out, for the test of a manager without one.
    GameManager* manager(bool withView = true) {
        Object* o = make("Manager");
        if (withView) {
            auto* v = o->addComponent<SkeletonView>();
            v->skeletonDataAsset = test::jellySkeleton();
        }
        auto* gm = o->addComponent<GameManager>();
        gm->loadingPanel = make("Loading1");
        gm->loadingPanel2 = make("Loading2");
        return gm;
    }
};

// The second manager is held in a Ref because its object is gone after the tick: the Ref then
// tests false, where a raw pointer would dangle. The first manager must stay the registered one.
TEST_F(GameManagerTest, RegistersAndADuplicateRemovesItsObject) {
    GameManager* first = manager();
    EXPECT_EQ(GameManager::Instance().get(), first);
    Ref<GameManager> second = make("Other")->addComponent<GameManager>();
    e.tick();
    EXPECT_FALSE(second);
    EXPECT_EQ(GameManager::Instance().get(), first);
}

// A destroyed manager must read as absent, or the next one made would be taken for a duplicate and
// removed. The tick between destroy and the check lets the destruction take effect.
TEST_F(GameManagerTest, ADestroyedManagerCountsAsAbsent) {
    GameManager* first = manager();
    e.destroy(first->gameObject());
    e.tick();
    EXPECT_FALSE(GameManager::Instance());
    GameManager* next = manager();
    EXPECT_EQ(GameManager::Instance().get(), next);
}

TEST_F(GameManagerTest, StartSetsFrameRateViewAndLoadingPanelsByTheStartFlag) {
    struct Case { std::optional<int> flag; bool shown; };
    // The panels show for a stored 1 and for no other case here: an absent key, 0 and 2 all hide
    // them. The 2 tells a comparison with 1 from a test for non-zero.
    for (Case c : {Case{std::nullopt, false}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        test::Fresh fresh;
        Engine en;
        // The flag is stored before the manager exists, since start-up reads it in the first tick.
        // nullopt leaves the key out of the store, which is a different case from a stored 0.
        if (c.flag) en.store().setInt("HasClickedStartButton", *c.flag);
        Object* o = en.createObject("Manager");
        o->addComponent<SkeletonView>();
        auto* gm = o->addComponent<GameManager>();
        gm->loadingPanel = en.createObject("L1");
        gm->loadingPanel2 = en.createObject("L2");
        en.tick();
        EXPECT_EQ(en.targetFrameRate(), 300);
        EXPECT_TRUE(gm->skeletonView);
        EXPECT_EQ(gm->loadingPanel->activeSelf(), c.shown);
        EXPECT_EQ(gm->loadingPanel2->activeSelf(), c.shown);
    }
}

TEST_F(GameManagerTest, NoViewLogsAnErrorAndSetShapeStillAnswers) {
    GameManager* gm = manager(false);
    e.tick();
    EXPECT_FALSE(gm->skeletonView);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_EQ(gm->SetShape(Shape::mold3), "mold3/mold3");
    SkeletonView* other = view("Other");
    gm->ApplyShapeToSkeleton(other);
    // SetShape(mold3) returned its name but did not change the item record, and
    // ApplyShapeToSkeleton reads the shape from that record. The shape there is still unset, so
    // the other view gets the fallback mold1.
    EXPECT_EQ(other->skinName(), "mold1/mold1");
}

TEST_F(GameManagerTest, ShapePrefixRule) {
    struct Case { int shape; const char* prefix; };
    // The cast lets values outside the enum through. 1, 3 and 6 give their own names, while 0
    // (None), 7 and -1 fall back to mold1, so a bad value still yields a usable prefix.
    for (Case c : {Case{0, "mold1"}, Case{1, "mold1"}, Case{3, "mold3"}, Case{6, "mold6"}, Case{7, "mold1"}, Case{-1, "mold1"}})
        EXPECT_EQ(GameManager::ShapePrefix(static_cast<Shape>(c.shape)), c.prefix) << c.shape;
}

TEST_F(GameManagerTest, SetShapeAppliesTheMouldSkinToItsOwnViewAndLogs) {
    GameManager* gm = manager();
    e.tick();
    EXPECT_EQ(gm->SetShape(Shape::mold3), "mold3/mold3");
    EXPECT_EQ(gm->skeletonView->skinName(), "mold3/mold3");
    // SetShape changes the initial skin as well as the current one. The Z key changes the current
    // one alone, which is what the last check of the Z test relies on.
    EXPECT_EQ(gm->skeletonView->initialSkinName, "mold3/mold3");
    EXPECT_TRUE(log.contains("选择的形状: mold3 -> 皮肤前缀: mold3"));
    EXPECT_TRUE(log.contains("成功应用形状皮肤: mold3/mold3"));
}

TEST_F(GameManagerTest, ApplyShapeToSkeletonChangesBothViewsAndIgnoresColour) {
    GameManager* gm = manager();
    e.tick();
    gm->jellyShapeClorItemData->Shape(Shape::mold2);
    // Pink is set to prove that it is left out: the skin below stays mold2/mold2, without the
    // -pink that ApplyShapeAndColorToSkeleton would add.
    gm->jellyShapeClorItemData->Color(Colour::Pink);
    SkeletonView* other = view("Mould");
    gm->ApplyShapeToSkeleton(other);
    EXPECT_EQ(other->skinName(), "mold2/mold2");
    EXPECT_EQ(gm->skeletonView->skinName(), "mold2/mold2");
    EXPECT_TRUE(log.contains("正在应用皮肤: mold2/mold2"));
    gm->ApplyShapeToSkeleton(nullptr);  // nothing applied, no fault
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(GameManagerTest, ApplyShapeAndColorUsesTheFullRule) {
    struct Case { Shape s; Colour c; const char* skin; };
    GameManager* gm = manager();
    e.tick();
    // The skin name is prefix/prefix, then a dash and the lower-case colour if there is one. mold2
    // with Pink gives mold2/mold2-pink, no shape with Yellow gives mold1/mold1-yellow, and mold4
    // without a colour stays mold4/mold4.
    for (Case c : {Case{Shape::mold2, Colour::Pink, "mold2/mold2-pink"}, Case{Shape::None, Colour::Yellow, "mold1/mold1-yellow"},
                   Case{Shape::mold4, Colour::None, "mold4/mold4"}}) {
        gm->jellyShapeClorItemData->Shape(c.s);
        gm->jellyShapeClorItemData->Color(c.c);
        SkeletonView* v = view("V");
        // Clearing the log here makes the line found below belong to this case and not to an
        // earlier one.
        log.clear();
        gm->ApplyShapeAndColorToSkeleton(v);
        EXPECT_EQ(v->initialSkinName, c.skin);
        EXPECT_TRUE(log.contains(std::string("正在应用皮肤: ") + c.skin));
    }
    gm->jellyShapeClorItemData->Shape(Shape::mold4);
    gm->jellyShapeClorItemData->Color(Colour::Black);
    log.clear();
    // With no view the name is still worked out and logged, so the log lines are what the test can
    // check.
    gm->ApplyShapeAndColorToSkeleton(nullptr);
    EXPECT_TRUE(log.contains("选择的颜色: Black -> 颜色名称: black"));
    EXPECT_TRUE(log.contains("正在应用皮肤: mold4/mold4-black"));
    gm->jellyShapeClorItemData->Color(Colour::None);
    log.clear();
    gm->ApplyShapeAndColorToSkeleton(nullptr);
    EXPECT_TRUE(log.contains("没有选择颜色，返回的皮肤名称: mold4/mold4"));
}

TEST_F(GameManagerTest, HoldingZLogsTheTestLinesEveryFrame) {
    GameManager* gm = manager();
    e.tick();
    gm->SetShape(Shape::mold3);
    log.clear();
    e.input().queueKeyDown(Key::Z);
    // The key goes down before these ten frames and its release is queued after them, so the
    // release frame adds no line and the count is exactly 10.
    e.runFrames(10);
    e.input().queueKeyUp(Key::Z);
    e.tick();
    EXPECT_EQ(countLines("按下 Z 键，尝试设置皮肤: mold1/mold1"), 10);
    EXPECT_EQ(countLines("当前皮肤设置为: mold1/mold1"), 10);
    EXPECT_EQ(gm->skeletonView->skinName(), "mold1/mold1");
    EXPECT_EQ(gm->skeletonView->initialSkinName, "mold3/mold3");  // set directly, not through the initial skin
}

TEST_F(GameManagerTest, ReloadDeletesTheStartFlagAndReloadsTheActiveSceneWithAFreshManager) {
    e.store().setInt("HasClickedStartButton", 1);
    int builds = 0;
    // The builder runs once for the first load and once for the reload, so `builds` tells when the
    // reload has happened. The panels are children of the manager's object here and belong to the
    // scene being rebuilt.
    int idx = e.registerScene("Game", [&](Engine& en, Scene&) {
        ++builds;
        Object* o = en.createObject("Manager");
        auto* gm = o->addComponent<GameManager>();
        gm->loadingPanel = en.createObject("L1", o);
        gm->loadingPanel2 = en.createObject("L2", o);
        return true;
    });
    ASSERT_TRUE(e.loadSceneNow(idx));
    e.tick();
    // A Ref, because the reload destroys this manager and the test must see it turn false.
    Ref<GameManager> first = GameManager::Instance();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->loadingPanel->activeSelf());
    first->ReloadScene();
    EXPECT_FALSE(e.store().hasKey("HasClickedStartButton"));
    // The reload is not done inside ReloadScene but in a later frame. The loop allows it up to
    // five ticks, and the extra tick after it lets the new manager start and set its panels.
    for (int i = 0; i < 5 && builds < 2; ++i) e.tick();
    e.tick();
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(first);
    Ref<GameManager> next = GameManager::Instance();
    ASSERT_TRUE(next);
    // With the flag deleted, the new manager starts as on a first visit: the panel that was shown
    // before the reload is now hidden.
    EXPECT_FALSE(next->loadingPanel->activeSelf());
    EXPECT_FALSE(next->loadingPanel2->activeSelf());
}

}  // namespace
