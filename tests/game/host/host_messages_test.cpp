// Messages from the host into the game, as the host delivers them: only the host's callbacks, each
// on its own component, are taken; anything else is refused with a warning and changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "game/economy/CoinManager.h"
#include "game/host/ADSS.h"
#include "support/host_fixture.h"
#include "scene/scene_file.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// The host fixture's game scene: a wallet, a speed-up button and the five host-configured elements.
struct MessageWorld : HostWorld {
    MessageWorld() {
        std::vector<std::string> errors;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/tests/fixtures/scenes/host", &errors));
        installMessageDispatcher(e);
        e.loadSceneNow(e.sceneIndex("Game"));
        e.runFrames(2);
        // Creates the bridge object now, so that messages addressed to "ADSS" have a receiver.
        ADSS::Ins();
        // The store and the live wallet are set to the same 2600, so a change to either one shows
        // up against a known balance.
        e.store().setInt("CurrentCoins", 2600);
        CoinManager::Instance()->currentCoins = 2600;
        // Calls and log lines from the setup are dropped last, because the tests count exactly
        // what their own messages cause.
        host().calls.clear();
        log.clear();
    }
    // A copy of the whole store by key. Comparing two copies finds added and removed keys as well
    // as changed values.
    std::map<std::string, std::optional<PrefValue>> stored() {
        std::map<std::string, std::optional<PrefValue>> out;
        for (auto& k : e.store().keys()) out[k] = e.store().get(k);
        return out;
    }
};

TEST(HostMessages, OnlyTheHostsCallbacksOnTheirOwnComponentsAreTaken) {
    struct Case {
        const char* what;
        std::string object, method, arg;
    };
    // One character over the limit; a text of exactly the limit is accepted in the next test, so
    // the two together fix the boundary.
    const std::string huge(Engine::kMaxMessageText + 1, 'a');
    const std::vector<Case> refused = {
        {"a wallet operation", "Wallet", "ClearCoins", ""},
        {"a button's press", "SpeedUp", "OnClick", ""},
        {"a bridge operation that is not its callback", "ADSS", "CleanPackageData", ""},
        {"the advert test", "ADSS", "ShowAD_Test", ""},
        {"the outgoing setting call", "Mail", "SetEmail", "-1"},
        {"a press forwarded to the host", "PolicyButton", "Policy", ""},
        {"another component's callback", "Mail", "setZhuXiao", "-1"},
        {"the e-mail callback on a toggle", "More", "setEmail", "-1"},
        {"the reward callback on another object", "Mail", "RVCallBack", "1"},
        {"a name in another case", "ADSS", "rvcallback", "1"},
        {"an unknown method", "Mail", "Nope", "x"},
        {"an unknown object", "Nobody", "RVCallBack", "1"},
        {"an empty message", "", "", ""},
        {"an inactive object", "NoMoney", "setEmail", "x"},
        {"a text that is too long", "Mail", "setEmail", huge},
        {"a text that is not UTF-8", "Mail", "setEmail", "\xff\xfe"},
        {"an overlong UTF-8 form", "Mail", "setEmail", "\xc0\xaf"},
        {"a cut-off character", "Mail", "setEmail", "kefu\xe6\x9e"},
        {"a surrogate", "Mail", "setEmail", "\xed\xa0\x80"},
        {"an object name that is not UTF-8", "Mail\xff", "setEmail", "x"},
    };
    for (auto& c : refused) {
        // A new world for each row keeps effects from adding up and lets the log be checked for
        // exactly one line.
        MessageWorld w;
        auto before = w.stored();
        std::string label = w.e.findByPath("/Canvas/Mail/Label")->getComponent<BasicText>()->text;
        EXPECT_FALSE(w.e.sendMessageNow(c.object, c.method, c.arg)) << c.what;
        // The refusal is known at once from the return value; the frames give any delayed effect
        // the time to show before the state is compared.
        w.e.runFrames(2);
        EXPECT_EQ(w.stored(), before) << c.what;
        EXPECT_EQ(CoinManager::Instance()->currentCoins, 2600) << c.what;
        // Catches a message that would be sent back out as a host call, such as the
        // CleanPackageData and Policy rows.
        EXPECT_TRUE(w.host().calls.empty()) << c.what;
        EXPECT_FALSE(ADSS::Ins()->rewardPending()) << c.what;
        EXPECT_EQ(w.e.findByPath("/Canvas/Mail/Label")->getComponent<BasicText>()->text, label) << c.what;
        // A callback can hide its element, as "-1" does to More in the next test, so a wrongly
        // accepted message could show only here.
        for (const char* o : {"/Canvas/Mail", "/Canvas/ZhuXiao", "/Canvas/More", "/Canvas/PolicyButton"})
            EXPECT_TRUE(w.e.findByPath(o)->activeSelf()) << c.what << ": " << o;
        ASSERT_EQ(w.log.lines().size(), 1u) << c.what;
        const auto& line = w.log.lines()[0];
        EXPECT_EQ(line.level, LogLevel::Warning) << c.what;
        EXPECT_NE(line.text.find("Refused the host message"), std::string::npos) << c.what;
        // An invalid byte is escaped in the log, so a search for the raw name would fail; those
        // rows skip the check. For the empty message the searches are for two quotes and two
        // spaces in a row.
        if (c.object.find('\xff') == std::string::npos) {
            EXPECT_NE(line.text.find("'" + c.object + "'"), std::string::npos) << c.what << ": " << line.text;
            EXPECT_NE(line.text.find(" " + c.method + " "), std::string::npos) << c.what << ": " << line.text;
        }
        EXPECT_LT(line.text.size(), 300u) << c.what << ": the line does not carry what was sent";
    }
}

TEST(HostMessages, TheHostsCallbacksStillWork) {
    MessageWorld w;
    EXPECT_TRUE(w.e.sendMessageNow("Mail", "setEmail", "kefu"));
    EXPECT_NE(w.e.findByPath("/Canvas/Mail/Label")->getComponent<BasicText>()->text.find("kefu"), std::string::npos);
    // The same callback is valid on a second object, so the permission belongs to the component
    // and not to one object name.
    EXPECT_TRUE(w.e.sendMessageNow("GameTitle", "setEmail", "果冻直播"));
    EXPECT_TRUE(w.e.sendMessageNow("More", "setMoreGame", "-1"));
    EXPECT_FALSE(w.e.findByPath("/Canvas/More")->activeSelf());
    std::string longest(Engine::kMaxMessageText, 'k');
    EXPECT_TRUE(w.e.sendMessageNow("Mail", "setEmail", longest)) << "up to the limit is taken";

    // A press, then the same report three times (queued, as a host delivers them): 800 once.
    w.e.findByPath("/Canvas/SpeedUp")->getComponent<Button>()->onClick.invoke();
    // postMessage only queues; all three reports are delivered by the single frame that follows.
    for (int i = 0; i < 3; ++i) w.e.postMessage("ADSS", "RVCallBack", "1");
    w.e.runFrames(1);
    // 2600 + 800: the first report pays and the other two find no advert waiting. The store is
    // checked as well, so the payment is known to be saved and not just held in memory.
    EXPECT_EQ(CoinManager::Instance()->currentCoins, 3400);
    EXPECT_EQ(w.e.store().getInt("CurrentCoins", 0), 3400);
}

TEST(HostMessages, ALongOrBrokenObjectNameIsShownShortAndEscaped) {
    MessageWorld w;
    // The control character comes after 200 letters, beyond the cut, so this line tests the
    // shortening and the next message tests the escaping.
    std::string name = std::string(200, 'n') + "\x01";
    EXPECT_FALSE(w.e.sendMessageNow(name, "x", ""));
    EXPECT_FALSE(w.e.sendMessageNow("Mail\xff\n", "set\x1b", ""));
    ASSERT_EQ(w.log.lines().size(), 2u);
    // Exactly 64 letters may stand before the ellipsis, and the closing quote follows it directly,
    // so the cut name still reads as one quoted name.
    EXPECT_NE(w.log.lines()[0].text.find(std::string(64, 'n') + "…'"), std::string::npos) << w.log.lines()[0].text;
    // The escape, the invalid byte and the newline each appear as a backslash, an x and two hex
    // digits; the newline becomes \x0a. A name sent by the host therefore cannot break the log
    // line in two.
    EXPECT_NE(w.log.lines()[1].text.find("set\\x1b to 'Mail\\xff\\x0a'"), std::string::npos) << w.log.lines()[1].text;
}

}  // namespace
