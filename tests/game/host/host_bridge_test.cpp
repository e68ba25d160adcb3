// The host bridge: the fixed method list, silent failures, find-or-create, the rewarded advert and
// the buttons that call the host.
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/economy/CoinManager.h"
#include "game/host/ADSS.h"
#include "game/host/JL2SpeedUp.h"
#include "game/host/MyHelper.h"
#include "game/host/ShowAD.h"
#include "game/host/host_call.h"
#include "support/host_fixture.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// Each row is one callHost call, and forwarding shows as exactly one recorded call. A refusal
// neither throws nor logs, so the recorded calls are the only place where the two outcomes differ.
TEST(HostCall, ForwardsOnlyTheHostsMethodsWithTheirArgumentCounts) {
    HostWorld w;
    struct Case {
        std::string method;
        std::vector<std::string> args;
        bool forwarded;
    };
    const std::vector<Case> cases = {
        {"ShowAD_JL", {}, true},
        {"SetEmail", {"Mail", "setEmail", "-1"}, true},
        {"OpenCamera", {}, false},          // not a host method
        {"showad_jl", {}, false},           // names are exact
        {"ShowAD_JL", {"x", "y", "z"}, false},  // a no-argument method
        {"SetPolicy", {}, false},           // a settings call needs its three texts
        {"SetPolicy", {"a", "b"}, false},
        {"", {}, false},
    };
    for (auto& c : cases) {
        // Emptied for each row, so the count below can only be 0 or 1 and a call from an earlier
        // row is not taken for this one.
        w.host().calls.clear();
        callHost(c.method, c.args);
        EXPECT_EQ(w.host().calls.size(), c.forwarded ? 1u : 0u) << c.method << " with " << c.args.size();
    }
    // Checked once after the loop: a log line from any row, forwarded or refused, fails here.
    EXPECT_EQ(w.log.lines().size(), 0u);
    // The size of the list is pinned, so adding or removing a host method has to be repeated here.
    EXPECT_EQ(hostMethods().size(), 14u);
}

TEST(HostCall, AFailingHostIsIgnoredWithoutAMessage) {
    HostWorld w;
    w.host().onCall = [](const RecordingHost::Call&) { throw std::runtime_error("no activity"); };
    EXPECT_NO_THROW(callHost("GameExit"));
    // An int is not a std::exception, so callHost has to catch everything and not just the
    // standard exceptions.
    w.host().onCall = [](const RecordingHost::Call&) { throw 42; };
    EXPECT_NO_THROW(callHost("ShowAD_Panel"));
    // Both calls were recorded although the hook threw: they reached the host, and only the
    // exception was swallowed.
    EXPECT_EQ(w.host().calls.size(), 2u);
    EXPECT_EQ(w.log.lines().size(), 0u);
}

TEST(MyHelper, FindsTheActiveInstanceOrMakesAKeptOneNamedAfterTheClass) {
    HostWorld w;
    w.scenes({"Entry", "Game"});
    ADSS* made = MyHelper::Create<ADSS>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject()->name(), "ADSS");
    EXPECT_EQ(made->gameObject()->path(), "/ADSS");
    // Create and Ins both find the existing component, so repeated access adds no second bridge.
    EXPECT_EQ(MyHelper::Create<ADSS>(), made);
    EXPECT_EQ(ADSS::Ins(), made);

    w.e.loadScene("Game");
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Game");
    EXPECT_EQ(ADSS::Ins(), made) << "the bridge survives scene loads";

    // Nothing is cached: once the instance is gone the next access makes another.
    w.e.destroy(made->gameObject());
    // The tick sits between the destroy and the next lookup so that the lookup no longer meets the
    // old instance.
    w.e.tick();
    ADSS* again = ADSS::Ins();
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(again->alive());
    // The new pointer is not compared with the old one, because a new object may get the freed
    // address. Being alive and being the single instance is what proves the replacement.
    EXPECT_EQ(w.e.findAll<ADSS>().size(), 1u);
}

TEST(MyHelper, UsesAnInstanceTheSceneAlreadyHas) {
    HostWorld w;
    w.scenes({"Entry"});
    // The object is named "Bridge", so finding it shows that the search goes by component and not
    // by object name.
    ADSS* placed = w.e.createObject("Bridge")->addComponent<ADSS>();
    EXPECT_EQ(ADSS::Ins(), placed);
    // Deactivating the object is enough to make the next access create a second bridge beside it,
    // so code that hides the bridge's object splits its state in two.
    placed->gameObject()->setActive(false);
    ADSS* made = ADSS::Ins();
    EXPECT_NE(made, placed) << "an inactive instance is not found";
    EXPECT_EQ(made->gameObject()->name(), "ADSS");
}

TEST(ADSS, WrappersSendTheirHostMethods) {
    HostWorld w;
    w.scenes({"Entry"});
    ADSS* a = ADSS::Ins();
    a->ShowAD_Panel();
    a->ShowCustomAd();
    a->ShowAD_JL();
    a->ShowRewardVideoAd([] {});
    a->CleanPackageData();
    a->ShowAD_Test();
    a->GameExit();
    a->StartGame();
    // The wrapper's name is not always the method sent: ShowCustomAd sends ShowAD_YS, and
    // ShowRewardVideoAd sends the same ShowAD_JL as the plain wrapper.
    EXPECT_EQ(w.hostMethods(), (std::vector<std::string>{"ShowAD_Panel", "ShowAD_YS", "ShowAD_JL", "ShowAD_JL",
                                                          "CleanPackageData", "ShowAD_Test", "GameExit", "StartGame"}));
    // The reward callback stays on the game's side; the host is sent no argument that would
    // identify the request.
    for (auto& c : w.host().calls) EXPECT_TRUE(c.args.empty());
}

TEST(ADSS, EachRequestedAdvertPaysOnceHoweverOftenTheHostReportsIt) {
    HostWorld w;
    w.scenes({"Entry"});
    ADSS* a = ADSS::Ins();
    a->RVCallBack("");  // none asked for: nothing
    int first = 0, second = 0;
    a->ShowRewardVideoAd([&] { ++first; });
    EXPECT_TRUE(a->rewardPending());
    a->RVCallBack("1");
    a->RVCallBack("anything");  // the same advert reported again
    EXPECT_FALSE(a->rewardPending());
    a->ShowRewardVideoAd([&] { ++first; });
    a->RVCallBack("");
    a->ShowRewardVideoAd([&] { ++second; });  // a later request replaces the prize of an unpaid one
    a->RVCallBack("");
    a->RVCallBack("");
    // Six reports arrive and three pay: the ones right after each request. The first report of all
    // and the two repeats find nothing pending and add nothing, which leaves 2 and 1.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
    // Whether a report pays is decided by the pending state and not by the presence of a callback,
    // since the callback is still set here with nothing waiting.
    EXPECT_TRUE(static_cast<bool>(a->rewardCallback)) << "the callback itself is kept";
    EXPECT_TRUE(w.log.contains("RVCallBack without a rewarded advert waiting"));
}

TEST(ADSS, ACallbackMayReplaceItselfWhileItRuns) {
    HostWorld w;
    w.scenes({"Entry"});
    ADSS* a = ADSS::Ins();
    int runs = 0;
    a->ShowRewardVideoAd([&, a] {
        ++runs;
        // This assigns to the std::function that is being run. Running the stored object in place
        // would destroy the closure under its own feet, so RVCallBack must keep the running
        // callback alive separately.
        a->rewardCallback = [&] { runs += 10; };
    });
    a->RVCallBack("");
    EXPECT_EQ(runs, 1);
    // The argument is the bridge's own member, so the request must also cope with being handed the
    // callback it already holds. The report then adds 10 to the 1 from before.
    a->ShowRewardVideoAd(a->rewardCallback);
    a->RVCallBack("");
    EXPECT_EQ(runs, 11);
}

// The entry scene with a wallet and a speed-up button.
struct SpeedUpScene : HostWorld {
    CoinManager* wallet = nullptr;
    Button* button = nullptr;
    SpeedUpScene() {
        scenes({"Entry"});
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
        Object* b = e.createObject("SpeedUp");
        button = b->addComponent<Button>();
        b->addComponent<JL2SpeedUp>();
        // One frame for the new components before any test presses the button.
        e.tick();
    }
    int coins() const { return wallet->currentCoins; }
};

TEST(JL2SpeedUp, EachPressPays800OnceItsAdvertIsReported) {
    SpeedUpScene s;
    int before = s.coins();
    s.button->onClick.invoke();
    EXPECT_EQ(s.hostMethods(), std::vector<std::string>{"ShowAD_JL"});
    EXPECT_EQ(s.coins(), before) << "nothing before the host reports the advert";
    ADSS::Ins()->RVCallBack("");
    ADSS::Ins()->RVCallBack("");
    // From a starting balance of 1000 this is 1800: the second report finds no advert waiting. The
    // next press and report bring it to 2600.
    EXPECT_EQ(s.coins(), before + 800);
    s.button->onClick.invoke();
    ADSS::Ins()->RVCallBack("");
    EXPECT_EQ(s.coins(), before + 1600);
}

TEST(JL2SpeedUp, AnAdvertsRewardTheStoreRefusesIsNotShownAsPaid) {
    SpeedUpScene s;
    Object* canvas = s.e.createObject("Canvas");
    canvas->rect().setSizeDelta({1920, 1080});
    s.button->onClick.invoke();
    // Writes start to fail only after the press, so it is the payout that fails. The cast relies
    // on the fixture's store being a MemoryStore.
    static_cast<MemoryStore&>(s.e.store()).setFailWrites(true);
    ADSS::Ins()->RVCallBack("");
    // The balance in memory stays at its start instead of showing 1800, so it does not run ahead
    // of what the store holds.
    EXPECT_EQ(s.coins(), 1000);
    EXPECT_TRUE(s.log.contains(LogLevel::Error, "speed-up"));
    Object* notice = canvas->findChild("SaveFailed");
    ASSERT_NE(notice, nullptr) << "the child is told over the screen it is on";
    EXPECT_TRUE(notice->activeInHierarchy());
}

TEST(JL2SpeedUp, NoCallBackNoCoins) {
    SpeedUpScene s;
    int before = s.coins();
    s.button->onClick.invoke();
    // Time alone pays nothing; the coins depend on the host's report.
    s.e.runFrames(10);
    EXPECT_EQ(s.coins(), before);
}

TEST(ShowAD, RewardedAdvertOfTheShowButtonsPaysNothingAndReplacesThePrize) {
    SpeedUpScene s;
    int before = s.coins();
    s.button->onClick.invoke();
    auto* show = s.e.createObject("Buttons")->addComponent<ShowAD>();
    // Show_JL makes a rewarded request of its own, so the 800 still waiting from the speed-up
    // button is dropped and the one report goes to the newer request.
    show->Show_JL();
    ADSS::Ins()->RVCallBack("");
    EXPECT_EQ(s.coins(), before);
    EXPECT_EQ(s.hostMethods(), (std::vector<std::string>{"ShowAD_JL", "ShowAD_JL"}));
}

TEST(JL2SpeedUp, ThePrizeIsStillPaidAfterTheButtonsSceneIsGone) {
    HostWorld w;
    w.scenes({"Entry", "Game"});
    auto* wallet = w.e.createObject("Wallet")->addComponent<CoinManager>();  // kept by the wallet itself
    Object* b = w.e.createObject("SpeedUp");
    auto* button = b->addComponent<Button>();
    b->addComponent<JL2SpeedUp>();
    w.e.tick();
    int before = wallet->currentCoins;
    button->onClick.invoke();
    // The scene with the button goes while its prize is pending. The bridge outlives the load and
    // still holds the callback, which therefore must not need the button's object when it runs.
    w.e.loadScene("Game");
    w.e.runFrames(2);
    ADSS::Ins()->RVCallBack("");
    EXPECT_EQ(CoinManager::Instance()->currentCoins, before + 800);
}

TEST(ShowAD, ButtonsAndThePanelAdvertOnActivation) {
    HostWorld w;
    w.scenes({"Entry", "Home"});
    Object* o = w.e.createObject("Ads");
    // Inactive while the component is added, so that isEnableShow can be set before the first
    // activation. Each of the two activations then sends one panel advert, and the deactivation
    // between them sends none.
    o->setActive(false);
    auto* show = o->addComponent<ShowAD>();
    show->isEnableShow = true;
    o->setActive(true);
    o->setActive(false);
    o->setActive(true);
    EXPECT_EQ(w.hostMethods(), (std::vector<std::string>{"ShowAD_Panel", "ShowAD_Panel"}));

    w.host().calls.clear();
    show->ShowYS();
    show->ShowCustomAd();
    show->CleanPackageData();
    show->ShowAD_Test();
    EXPECT_EQ(w.hostMethods(), (std::vector<std::string>{"ShowAD_YS", "ShowAD_YS", "CleanPackageData", "ShowAD_Test"}));

    // Goes to the scene named "Home", which is why that scene is registered at the top of this
    // test.
    show->首页();
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Home");
}

TEST(ShowAD, NoPanelAdvertUnlessEnabled) {
    HostWorld w;
    w.scenes({"Entry"});
    // The object is active from the start and the flag is left at its default, so this activation
    // also proves that the panel advert is off unless switched on.
    w.e.createObject("Ads")->addComponent<ShowAD>();
    EXPECT_TRUE(w.host().calls.empty());
}

}  // namespace
