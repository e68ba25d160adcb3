// The stand-in host of the window and the page: the method list, the configured answers, the advert
// overlay, the rewarded callback and the page's record of calls.
#include <gtest/gtest.h>

#include "game/economy/CoinManager.h"
#include "game/host/ADSS.h"
#include "game/host/MoreGameManager.h"
#include "game/host/PolicyManager.h"
#include "support/host_fixture.h"
#include "platform/common/stand_in_host.h"
#include "scene/scene_file.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// A refused text is recorded as a failure and a default configuration is returned, so the caller
// goes on without reading an empty optional.
StandInHost::Config parse(const std::string& text) {
    std::string error;
    auto c = StandInHost::parseConfig(text, &error);
    EXPECT_TRUE(c) << error;
    return c ? *c : StandInHost::Config{};
}

TEST(StandInHostConfig, ReadsAnswersAndAdvertTimes) {
    auto c = parse(R"({"answers": {"SetMoreGame": "-1", "SetEmail": "kefu"}, "advertSeconds": 1.5,
                      "rewarded": {"callsBack": false, "afterSeconds": 4}})");
    EXPECT_EQ(c.answers.at("SetMoreGame"), "-1");
    EXPECT_EQ(c.answers.at("SetEmail"), "kefu");
    EXPECT_FLOAT_EQ(c.advertSeconds, 1.5f);
    EXPECT_FALSE(c.rewardCallsBack);
    EXPECT_FLOAT_EQ(c.rewardAfterSeconds, 4.f);
    // An empty object is valid. What it leaves out keeps its default: a reward is called back,
    // adverts are off.
    auto d = parse("{}");
    EXPECT_TRUE(d.answers.empty());
    EXPECT_TRUE(d.rewardCallsBack);
    EXPECT_FALSE(d.adverts) << "no host app unless asked for";
    EXPECT_TRUE(parse(R"({"adverts": true})").adverts);
}

TEST(StandInHostConfig, RefusesWhatItCannotUse) {
    // Covers text that is not JSON, a top level that is not an object, values of the wrong type
    // and a negative time. Each must give no configuration and a message that says something.
    for (const char* bad : {"", "[]", "{", R"({"answers": []})", R"({"answers": {"SetEmail": 3}})",
                            R"({"advertSeconds": -1})", R"({"rewarded": {"callsBack": "yes"}})",
                            R"({"rewarded": {"afterSeconds": "2"}})", R"({"adverts": "yes"})"}) {
        std::string error;
        EXPECT_FALSE(StandInHost::parseConfig(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    std::string error;
    EXPECT_FALSE(StandInHost::loadConfig("/nonexistent/host.json", &error));
    // The message must name the path, so that a mistyped file name can be seen from it.
    EXPECT_NE(error.find("/nonexistent/host.json"), std::string::npos);
}

struct StandInWorld : HostWorld {
    // Shared, because the engine is handed the same host while the tests keep their own way to its
    // overlay.
    std::shared_ptr<StandInHost> standIn;
    std::vector<std::string> overlays;  // what the renderer was told: the method, or "closed"
    explicit StandInWorld(const std::string& config) {
        standIn = std::make_shared<StandInHost>(e, parse(config));
        // The listener is in place before the engine gets the host, so no overlay change is
        // missed. A null overlay means that it closed.
        standIn->onOverlayChanged = [this](const StandInHost::Overlay* o) {
            overlays.push_back(o ? o->method : "closed");
        };
        e.setHost(standIn);
        installMessageDispatcher(e);
        scenes({"Entry"});
    }
};

TEST(StandInHost, ARewardedAdvertShowsTheOverlayAndCallsBackAfterItsTime) {
    StandInWorld w(R"({"adverts": true, "rewarded": {"afterSeconds": 2}})");
    auto* wallet = w.e.createObject("Wallet")->addComponent<CoinManager>();
    // The reward here goes to the callback passed with the request, so the wallet must end with
    // the coins it had before.
    int before = wallet->currentCoins;
    int rewards = 0;
    ADSS::Ins()->ShowRewardVideoAd([&] { ++rewards; });
    ASSERT_TRUE(w.standIn->overlay());
    EXPECT_EQ(w.standIn->overlay()->text, "广告将在这里播放");
    EXPECT_TRUE(w.log.contains(LogLevel::Info, "An advert would play here: ShowAD_JL"));
    // The advert takes 2 seconds. At 1.9 nothing is paid, and by 2.2 the reward has come once and
    // the overlay is gone.
    w.e.runSeconds(1.9);
    EXPECT_EQ(rewards, 0);
    w.e.runSeconds(0.3);
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(w.standIn->overlay());
    EXPECT_EQ(w.overlays, (std::vector<std::string>{"ShowAD_JL", "closed"}));
    EXPECT_EQ(wallet->currentCoins, before);
}

TEST(StandInHost, NoCallBackWhenConfiguredSoOrWhenThePlayerClosesTheAdvert) {
    {
        StandInWorld w(R"({"adverts": true, "rewarded": {"callsBack": false, "afterSeconds": 1}})");
        int rewards = 0;
        ADSS::Ins()->ShowRewardVideoAd([&] { ++rewards; });
        w.e.runSeconds(3);
        EXPECT_EQ(rewards, 0);
        EXPECT_FALSE(w.standIn->overlay()) << "the overlay still closes";
    }
    {
        StandInWorld w(R"({"adverts": true, "rewarded": {"afterSeconds": 1}})");
        int rewards = 0;
        ADSS::Ins()->ShowRewardVideoAd([&] { ++rewards; });
        // Closing the overlay by hand before its second is up must cancel the report as well;
        // three seconds later there is still no reward.
        w.standIn->dismissOverlay();
        w.e.runSeconds(3);
        EXPECT_EQ(rewards, 0);
    }
}

TEST(StandInHost, OtherAdvertsShowTheOverlayForTheirTimeAndPayNothing) {
    StandInWorld w(R"({"adverts": true, "advertSeconds": 1})");
    int rewards = 0;
    // Set by hand, so that a reward reported by mistake for this kind of advert would be counted.
    ADSS::Ins()->rewardCallback = [&] { ++rewards; };
    ADSS::Ins()->ShowAD_Panel();
    EXPECT_EQ(w.standIn->overlay()->method, "ShowAD_Panel");
    w.e.runSeconds(1.2);
    EXPECT_FALSE(w.standIn->overlay());
    EXPECT_EQ(rewards, 0);
}

TEST(StandInHost, WithoutAdvertsItIsNoHostAppAndNothingWaitsForAnAdvert) {
    StandInWorld w("{}");
    EXPECT_FALSE(w.standIn->isApp());
    int rewards = 0;
    ADSS::Ins()->ShowRewardVideoAd([&] { ++rewards; });
    ADSS::Ins()->ShowAD_Panel();
    ADSS::Ins()->ShowAD_Test();
    w.standIn->call("ShowAD_JL", {});  // asked for all the same: still nothing on screen
    EXPECT_FALSE(w.standIn->overlay());
    EXPECT_FALSE(ADSS::Ins()->rewardPending());
    w.e.runSeconds(5);
    // A report that arrives with no reward pending must run nothing, even though a callback was
    // passed with the request earlier.
    ADSS::Ins()->RVCallBack("1");
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(w.overlays.empty());
}

TEST(StandInHost, SettingsCallsAreAnsweredAsConfiguredOrWithTheSentValue) {
    // Only SetMoreGame has a configured answer, and its "-1" hides the object. The policy call has
    // none, so its own value "1" comes back and the object stays visible.
    StandInWorld w(R"({"answers": {"SetMoreGame": "-1"}})");
    Object* more = w.e.createObject("More");
    more->addComponent<MoreGameManager>();
    Object* policy = w.e.createObject("Policy");
    // Inactive while the component is added, so TestValue is set before the component can start
    // and send it.
    policy->setActive(false);
    policy->addComponent<PolicyManager>()->TestValue = "1";
    policy->setActive(true);
    EXPECT_TRUE(more->activeSelf()) << "the host answers later, not inside the call";
    w.e.runFrames(2);
    EXPECT_FALSE(more->activeSelf());
    EXPECT_TRUE(policy->activeSelf());
}

TEST(StandInHost, RefusesNamesOutsideTheHostsList) {
    StandInWorld w("{}");
    w.standIn->call("DeleteEverything", {});
    // The method is on the list, but one text is not the three it needs, so it is dropped like the
    // unknown name, with no overlay and no log line.
    w.standIn->call("SetEmail", {"a"});
    w.e.runFrames(2);
    EXPECT_FALSE(w.standIn->overlay());
    EXPECT_EQ(w.log.lines().size(), 0u);
}

// The page keeps a record of the calls (its test hook reads it): only those the host takes reach it.
TEST(StandInHost, OnlyTheHostsMethodsReachThePagesRecord) {
    StandInWorld w("{}");
    std::vector<std::pair<std::string, std::vector<std::string>>> sent;
    // Stands in for the page's record and captures the list by reference, so the list is emptied
    // before each case.
    w.standIn->onCall = [&](const std::string& m, const std::vector<std::string>& a) { sent.emplace_back(m, a); };
    struct Case {
        std::string method;
        std::vector<std::string> args;
        bool reaches;
    } cases[] = {
        {"ShowAD_JL", {}, true},
        {"SetEmail", {"Email", "setEmail", "-1"}, true},
        {"SetEmail", {}, false},  // a settings call needs its three texts
        {"ShowAD_JL", {"a", "b", "c"}, false},
        {"eval", {"alert(1)"}, false},  // nothing else on the page is callable
        {"", {}, false},
    };
    for (auto& c : cases) {
        sent.clear();
        w.standIn->call(c.method, c.args);
        // An assertion, because the first entry is read next. A call that is taken must be
        // recorded exactly once, with its arguments unchanged.
        ASSERT_EQ(sent.size(), c.reaches ? 1u : 0u) << c.method << " with " << c.args.size();
        if (c.reaches) {
            EXPECT_EQ(sent[0].second, c.args);
        }
    }
}

}  // namespace
