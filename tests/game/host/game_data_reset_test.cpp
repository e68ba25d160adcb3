// The parents' clear data and cancel account, played in the shipped hub through the gate and the
// second question. Without a host app the game clears its store and starts again as on a first start
// (the consent asked again, the wallet back at its start); with one the host does it, as before.
#include <gtest/gtest.h>

#include "engine/settings_store.h"
#include "game/economy/CoinManager.h"
#include "game/host/GameDataReset.h"
#include "game/host/ParentGate.h"
#include "support/game_scene_fixture.h"

using namespace jl;

namespace {

class ParentsTools : public jl::test::GameSceneTest {
protected:
    RecordingHost& host() { return static_cast<RecordingHost&>(e.host()); }
    void openDrawer() {
        load("Home");
        tap("/AdMore/签到/Close");
        e.runSeconds(0.5);
        tap("/Canvas/Hub/DrawerOpen");
        for (int q = 0; q < ParentGatePanel::kQuestions && ParentGatePanel::current(); ++q)
            for (char k : ParentGatePanel::current()->expectedKeys()) tap("/ParentGate/Box/Keys/" + std::string(1, k));
        e.runSeconds(0.6);
    }
    void clearsAndRestarts(const std::string& button, const std::string& said);
};

// Without a host app: the store emptied, the game started again as on a first start.
void ParentsTools::clearsAndRestarts(const std::string& button, const std::string& said) {
    host().app = false;
    e.store().setInt("PolicyConsent", 1);
    e.store().setString("Language", "es");
    openDrawer();
    ASSERT_TRUE(CoinManager::Instance());
    e.store().setInt("CurrentCoins", 4321);
    CoinManager::Instance()->currentCoins = 4321;  // coins earned this run
    tap("/Canvas/DrawerClip/Drawer/" + button);
    ASSERT_NE(ParentGatePanel::current(), nullptr) << button << " asks a second time";
    EXPECT_FALSE(e.store().keys().empty()) << "nothing before the yes";
    tap("/ParentGate/Box/Yes");
    e.runFrames(3);
    EXPECT_TRUE(e.store().keys().empty()) << button << ": " << e.store().keys().size() << " keys left";
    for (auto& c : host().calls) EXPECT_NE(c.method, "CleanPackageData") << "no host to ask";
    EXPECT_EQ(e.activeScene()->name, "Splash") << button;
    Object* notice = e.findByPath("/GameDataNotice/Box/Text");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getComponent<Text>()->text, said);
    e.runSeconds(3.5);
    EXPECT_TRUE(at("/Canvas/Splash/policy")->activeInHierarchy()) << "the consent is asked again";
    e.runSeconds(2);
    EXPECT_EQ(e.findByPath("/GameDataNotice"), nullptr) << "the notice goes by itself";
    // Nothing of the run before stays: the wallet starts again.
    load("Home");
    ASSERT_TRUE(CoinManager::Instance());
    EXPECT_EQ(CoinManager::Instance()->currentCoins, 1000);
}

TEST_F(ParentsTools, ClearDataWithoutAHostAppStartsAgainAsOnAFirstStart) {
    clearsAndRestarts("CleanData", GameDataNotice::kCleared);
}

TEST_F(ParentsTools, CancelAccountWithoutAHostAppDoesTheSameAndSaysSo) {
    clearsAndRestarts("ZhuXiao", GameDataNotice::kCancelled);
}

TEST_F(ParentsTools, WithAHostAppTheHostClearsTheData) {
    host().app = true;
    e.store().setInt("PolicyConsent", 1);
    openDrawer();
    host().calls.clear();
    tap("/Canvas/DrawerClip/Drawer/CleanData");
    tap("/ParentGate/Box/Yes");
    e.runFrames(2);
    ASSERT_EQ(host().calls.size(), 1u);
    EXPECT_EQ(host().calls[0].method, "CleanPackageData");
    EXPECT_EQ(e.store().getInt("PolicyConsent", 0), 1) << "the host's to clear";
    EXPECT_EQ(e.activeScene()->name, "Home");
}

TEST_F(ParentsTools, AStoreThatCannotBeClearedSaysSoAndTheGameGoesOn) {
    auto store = std::make_unique<MemoryStore>();
    MemoryStore* s = store.get();
    e.setStore(std::move(store));
    host().app = false;
    s->setInt("PolicyConsent", 1);
    openDrawer();
    s->setFailWrites(true);
    tap("/Canvas/DrawerClip/Drawer/CleanData");
    tap("/ParentGate/Box/Yes");
    e.runFrames(2);
    EXPECT_EQ(s->getInt("PolicyConsent", 0), 1);
    EXPECT_EQ(e.activeScene()->name, "Home");
    Object* notice = e.findByPath("/GameDataNotice/Box/Text");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getComponent<Text>()->text, GameDataNotice::kFailed);
}

}  // namespace
