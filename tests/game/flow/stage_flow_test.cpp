// The stage flow: workshop -> completion panel (2 s) -> live stream -> finished panel, its reward
// and the reload.
#include <gtest/gtest.h>

#include "game/economy/CoinManager.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/flow/CompleteConterller.h"
#include "game/flow/FinishedController.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayController.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/workshop/MakeJellyController.h"
#include "scene/reflect.h"

using namespace jl;

namespace {

// Handles to what buildStage makes. The engine owns the objects, so after a scene reload these
// pointers are stale and the objects must be looked up again.
struct StageScene {
    MakeJellyController* workshop = nullptr;
    CompleteConterller* complete = nullptr;
    CharacterEatingInteraction* live = nullptr;
    Object* finished = nullptr;
    FinishedController* finishedCtl = nullptr;
    GamePlayController* flow = nullptr;
    Button* reload = nullptr;
};

// The four panels as a scene keeps them: only the workshop active. The live panel's own parts are
// left out: the flow only reads its isOver.
StageScene buildStage(Engine& e, MakeJellyController::ButtonStep step = MakeJellyController::ButtonStep::选盘子) {
    // Wires every reference before the caller's first tick, so the flow never runs a frame with a
    // panel missing. Object names matter too: the reload test finds the card, its button and the
    // workshop by paths such as /Canvas/Finished/Reload.
    StageScene s;
    Object* canvas = e.createObject("Canvas");
    Object* gm = e.createObject("GameManager", canvas);
    gm->addComponent<SkeletonView>();
    auto* manager = gm->addComponent<GameManager>();
    manager->loadingPanel = e.createObject("Loading1", canvas);
    manager->loadingPanel2 = e.createObject("Loading2", canvas);
    Object* ws = e.createObject("Workshop", canvas);
    s.workshop = ws->addComponent<MakeJellyController>();
    // Set before the first tick because the flow already acts on the stored step in that frame.
    s.workshop->currentStep = step;
    Object* cp = e.createObject("Complete", canvas);
    // The completion, live and finished panels are each switched off before their controller is
    // added, so none of those controllers sits on an active object during the build.
    cp->setActive(false);
    s.complete = cp->addComponent<CompleteConterller>();
    Object* lp = e.createObject("Live", canvas);
    lp->setActive(false);
    s.live = lp->addComponent<CharacterEatingInteraction>();
    s.finished = e.createObject("Finished", canvas);
    s.finished->setActive(false);
    s.finishedCtl = s.finished->addComponent<FinishedController>();
    Object* rb = e.createObject("Reload", s.finished);
    s.reload = rb->addComponent<Button>();
    s.finishedCtl->reloadButton = s.reload;
    Object* flow = e.createObject("Flow", canvas);
    s.flow = flow->addComponent<GamePlayController>();
    s.flow->MakeGelatoPanel = s.workshop;
    s.flow->CompletePanel = s.complete;
    s.flow->gamePlayLivePanel = s.live;
    s.flow->finishedPanel = s.finished;
    return s;
}

// The statics are reset before and after each test, so state kept outside the engine cannot pass
// from one test to another.
class GamePlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override { resetStatics(); }
    void TearDown() override { resetStatics(); }
    Engine e;
};

// At 60 frames a second the 2 s wait is 120 frames counted from the hand-over: after 119 the
// completion panel is still up, and the next tick swaps it for the live panel.
TEST_F(GamePlayControllerTest, CompletionPanelShowsForTwoSecondsThenTheLiveStream) {
    StageScene s = buildStage(e);
    e.runFrames(3);
    EXPECT_TRUE(s.workshop->gameObject()->activeSelf());
    LogCapture log;
    s.workshop->isCompelete = true;
    e.tick();  // the first frame after the hand-over
    EXPECT_TRUE(log.contains("MakeGelatoPanel 完成，isNext = False"));
    EXPECT_FALSE(s.workshop->gameObject()->activeSelf());
    EXPECT_TRUE(s.complete->gameObject()->activeSelf());
    EXPECT_FALSE(s.live->gameObject()->activeSelf());
    e.runFrames(119);
    EXPECT_TRUE(s.complete->gameObject()->activeSelf());
    e.tick();  // 2 s
    EXPECT_TRUE(log.contains("等待完成，开始切换面板"));
    EXPECT_FALSE(s.complete->gameObject()->activeSelf());
    EXPECT_TRUE(s.live->gameObject()->activeSelf());
    // isCompelete stays set: nothing restarts.
    e.runSeconds(3);
    EXPECT_TRUE(s.live->gameObject()->activeSelf());
    EXPECT_FALSE(s.complete->gameObject()->activeSelf());
    int handled = 0;
    // rfind with position 0 matches only at the start of the line, so this counts hand-over lines
    // whatever isNext value follows. One match in all proves that the flag, though still set, is
    // handled once.
    for (auto& l : log.lines()) handled += l.text.rfind("MakeGelatoPanel 完成", 0) == 0;
    EXPECT_EQ(handled, 1);
}

// Unlike the hand-over, the end branch is not latched: three frames with isOver set log three
// lines. Whatever is added to that branch must therefore bear being repeated each frame.
TEST_F(GamePlayControllerTest, OverShowsTheFinishedPanelAndRepeatsEveryFrame) {
    StageScene s = buildStage(e);
    e.tick();
    s.workshop->isCompelete = true;
    e.runSeconds(2.1);
    ASSERT_TRUE(s.live->gameObject()->activeSelf());
    LogCapture log;
    s.live->isOver = true;
    e.runFrames(3);
    EXPECT_FALSE(s.live->gameObject()->activeSelf());
    EXPECT_TRUE(s.finished->activeSelf());
    int lines = 0;
    for (auto& l : log.lines()) lines += l.text == "游戏结束条件已满足，开始执行游戏结束逻辑";
    EXPECT_EQ(lines, 3);
}

// isOver is set while the live panel is still hidden. The tick is the hand-over and the 2.0 s are
// the whole wait, so the finished panel has to be up by the very frame in which the wait ends.
TEST_F(GamePlayControllerTest, LiveStreamAlreadyOverWhenTheWaitEndsGoesStraightToFinished) {
    StageScene s = buildStage(e);
    e.tick();
    s.workshop->isCompelete = true;
    s.live->isOver = true;
    e.tick();
    e.runSeconds(2.0);
    EXPECT_FALSE(s.complete->gameObject()->activeSelf());
    EXPECT_FALSE(s.live->gameObject()->activeSelf());
    EXPECT_TRUE(s.finished->activeSelf());
}

// The stored step alone brings up the completion panel, but the wait is started by isCompelete,
// which stays false here. Five seconds is well past the 2 s wait, and the live panel still has not
// come.
TEST_F(GamePlayControllerTest, WorkshopStoredAtTheLastStepStartsOnTheCompletionPanelAndStaysThere) {
    StageScene s = buildStage(e, MakeJellyController::ButtonStep::完成);
    e.tick();
    EXPECT_FALSE(s.workshop->gameObject()->activeSelf());
    EXPECT_TRUE(s.complete->gameObject()->activeSelf());
    e.runSeconds(5);
    EXPECT_FALSE(s.workshop->isCompelete);
    EXPECT_TRUE(s.complete->gameObject()->activeSelf());
    EXPECT_FALSE(s.live->gameObject()->activeSelf());
}

class FinishedControllerTest : public ::testing::Test {
protected:
    void SetUp() override { resetStatics(); }
    void TearDown() override { resetStatics(); }
    Engine e;
};

// The wallet starts at 1000, so 1500 after two calls means that the second paid nothing. The store
// is checked as well, since the counter and the saved balance must agree.
TEST_F(FinishedControllerTest, GetCompeletePaysFiveHundredOnceACard) {
    auto* wallet = e.createObject("Wallet")->addComponent<CoinManager>();
    StageScene s = buildStage(e);
    e.tick();
    s.finishedCtl->GetCompelete();
    s.finishedCtl->GetCompelete();
    EXPECT_EQ(wallet->currentCoins, 1500);
    EXPECT_EQ(e.store().getInt("CurrentCoins"), 1500);
}

// On a full or read-only disk the card pays nothing and cheers nothing; once the store takes
// writes again the same card pays, once.
TEST_F(FinishedControllerTest, ARewardTheStoreRefusesIsNotCheeredAndCanBeCollectedAgain) {
    auto* wallet = e.createObject("Wallet")->addComponent<CoinManager>();
    StageScene s = buildStage(e);
    int cheers = 0;
    // onPaid is the signal that starts the cheer, so counting its calls shows whether a payment
    // was announced and how often.
    s.finishedCtl->onPaid.addListener(s.finishedCtl, [&] { ++cheers; });
    e.tick();
    auto& store = static_cast<MemoryStore&>(e.store());
    store.setFailWrites(true);
    LogCapture log;
    s.finishedCtl->GetCompelete();
    EXPECT_EQ(wallet->currentCoins, 1000);
    EXPECT_EQ(cheers, 0);
    EXPECT_TRUE(log.contains(LogLevel::Error, "finished card"));
    store.setFailWrites(false);
    // The key was never written, so the refused payment left no partial balance behind.
    EXPECT_FALSE(store.hasKey("CurrentCoins"));
    // The refusal must not use up the card's single payment: the first of these calls pays 500 and
    // the second does nothing, giving 1500 and one cheer.
    s.finishedCtl->GetCompelete();
    s.finishedCtl->GetCompelete();
    EXPECT_EQ(wallet->currentCoins, 1500);
    EXPECT_EQ(store.getInt("CurrentCoins"), 1500);
    EXPECT_EQ(cheers, 1);
}

// Leaving the card pays it; when the store refuses then, nothing is paid and the leaving goes on.
TEST_F(FinishedControllerTest, ACardLeftWhileTheStoreRefusesPaysNothingAndStillGoes) {
    auto* wallet = e.createObject("Wallet")->addComponent<CoinManager>();
    StageScene s = buildStage(e);
    // GetCompelete is never called in this test. The card only has to be shown and then go away
    // for the payment to be tried, which the error line at the end confirms.
    s.finished->setActive(true);  // the card is shown
    e.tick();
    // A Ref turns false once its object is destroyed, where the raw pointer in s would dangle.
    Ref<Object> card(s.finished);
    static_cast<MemoryStore&>(e.store()).setFailWrites(true);
    LogCapture log;
    // The parent is the canvas, so the whole stage goes with the card. The wallet stands outside
    // it and can still be read afterwards.
    e.destroy(s.finished->parent() ? s.finished->parent() : s.finished);
    e.tick();
    e.tick();
    EXPECT_FALSE(card);
    EXPECT_EQ(wallet->currentCoins, 1000);
    EXPECT_TRUE(log.contains(LogLevel::Error, "finished card"));
}

TEST_F(FinishedControllerTest, ReloadButtonReloadsTheGameSceneWithAFreshFlow) {
    e.store().setInt("HasClickedStartButton", 1);
    // The builder runs again on each load, which is what gives the reload new objects. Its
    // StageScene is dropped, so the test finds everything through the engine.
    e.registerScene("Game", [](Engine& en, Scene&) {
        buildStage(en);
        return true;
    });
    e.loadSceneNow(0);
    e.tick();
    Ref<GamePlayController> old = e.findAny<GamePlayController>();
    Object* finished = e.findByPath("/Canvas/Finished");
    // The card starts inactive; it is shown and given a frame before its button is used.
    finished->setActive(true);
    e.tick();
    e.findByPath("/Canvas/Finished/Reload")->getComponent<Button>()->onClick.invoke();
    // Checked before any further frame runs: the click itself clears the key and does not leave it
    // to the load.
    EXPECT_FALSE(e.store().hasKey("HasClickedStartButton"));
    e.runFrames(5);
    // The old flow must be gone before the next lookup, or findAny could return it and the checks
    // would pass on the wrong object.
    EXPECT_FALSE(old);
    auto* fresh = e.findAny<GamePlayController>();
    ASSERT_NE(fresh, nullptr);
    // Read by name through reflection. A fresh flow has isNext false, so it can take a new
    // hand-over from the workshop, which is active again.
    EXPECT_FALSE(readField(*fresh, "isNext")->get<bool>());
    EXPECT_TRUE(e.findByPath("/Canvas/Workshop")->activeSelf());
}

}  // namespace
