// The seven-day sign-in on the device clock: claims, the calendar rule, day 7, stored dates.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/economy/CoinManager.h"
#include "game/economy/SevenDaySignIn.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "support/shop_fixture.h"

using namespace jl;

namespace {

// Runs the sign-in component in a real engine with a recording store and a device clock that the
// tests advance by hand. The wallet lives for a whole test, while open() replaces the panel, so
// what a new panel knows has come through the store. A test seeds the store, opens the panel,
// presses the button, then compares wallet, tiles, caption and stored keys. Two rules run through
// the cases: day n needs n - 1 calendar days since the first claim, and one calendar day takes one
// claim.
struct SevenDaySignInTest : ::testing::Test {
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(DateTime{2024, 2, 4, 10, 0, 0}, 480);
    ScopedDeviceClock scoped{clock};
    Engine e;
    test::RecordingStore* store;
    CoinManager* wallet;
    Object* panel = nullptr;
    SevenDaySignIn* sign = nullptr;

    // The engine takes ownership of the store; the raw pointer is good only while the engine
    // lives. The store goes in before the wallet, which takes its balance from there.
    SevenDaySignInTest() {
        resetStatics();
        auto s = std::make_unique<test::RecordingStore>();
        store = s.get();
        e.setStore(std::move(s));
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
    }
    ~SevenDaySignInTest() override { resetStatics(); }

    // Opens the panel (again): a fresh component that reads everything from the store.
    void open(const std::function<void(Object* days)>& extra = {}) {
        // Tiles and components taken from an earlier opening must not be used after this; the tick
        // lets the destruction finish before the next panel is built.
        if (panel) {
            e.destroy(panel);
            e.tick();
        }
        panel = e.createObject("SignIn");
        Object* days = e.createObject("Days", panel);
        for (int d = 1; d <= 7; ++d) {
            Object* tile = e.createObject(std::to_string(d), days);
            e.createObject("Icon", tile);
            e.createObject("Seal", tile)->setActive(false);
            e.createObject("RewardTxt", tile);
        }
        if (extra) extra(days);
        Object* b = e.createObject("Button", panel);
        // The references are filled in after addComponent but before the tick, so start-up work
        // that needs them has to wait for that tick.
        sign = panel->addComponent<SevenDaySignIn>();
        sign->parentObject = days;
        sign->signInButton = b->addComponent<Button>();
        sign->signInButtonText = e.createObject("Caption", b)->addComponent<Text>();
        e.tick();
    }
    Object* tile(int d) { return sign->parentObject->findChild(std::to_string(d)); }
    // All three parts must have switched, so false also covers a half-changed tile; the untouched
    // look needs its own check of Icon.
    bool sealed(int d) {
        return tile(d)->findChild("Seal")->activeSelf() && !tile(d)->findChild("Icon")->activeSelf() &&
               !tile(d)->findChild("RewardTxt")->activeSelf();
    }
    // Calls the handler without asking interactable, so a test can press a disabled button and see
    // the handler itself refuse.
    void press() { sign->signInButton->onClick.invoke(); }
    std::string caption() { return sign->signInButtonText->text; }
    bool enabled() { return sign->signInButton->interactable; }
    int coins() { return wallet->currentCoins; }
    // Keeps the time of day; a negative n goes back. Without the widening, 25 * 86400000 would
    // already overflow a 32-bit int.
    void days(int n) { clock->advance(int64_t(n) * 86400000); }
    // Leaves the store as an earlier run would, but pays no coins. Call it before open(), when the
    // component reads these keys.
    void storeClaims(int through, const std::string& first, const std::string& last) {
        for (int d = 1; d <= through; ++d) store->setInt(SevenDaySignIn::dayKey(d), 1);
        store->setString("FirstSignInDate", first);
        store->setString("LastSignInDate", last);
    }
};

TEST_F(SevenDaySignInTest, FirstOpeningOnAFreshStore) {
    LogCapture log;
    open();
    EXPECT_EQ(sign->currentDay, 1);
    for (int d = 1; d <= 7; ++d) {
        EXPECT_FALSE(sealed(d));
        EXPECT_TRUE(tile(d)->findChild("Icon")->activeSelf());
        // Opening must write a real 0 for an unclaimed day, so the key's presence is checked apart
        // from its value.
        ASSERT_TRUE(store->hasKey(SevenDaySignIn::dayKey(d)));
        EXPECT_EQ(store->getInt(SevenDaySignIn::dayKey(d), -1), 0);
    }
    EXPECT_EQ(caption(), "领取");
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(log.contains("Current Day: 1"));
    EXPECT_FALSE(store->hasKey("FirstSignInDate"));
}

TEST_F(SevenDaySignInTest, ClaimingDayOnePaysAndLocksTheButtonForTheDayAlsoWhenReopened) {
    open();
    LogCapture log;
    press();
    // The wallet starts at 1000 on an empty store and an ordinary day pays 800.
    EXPECT_EQ(coins(), 1800);
    EXPECT_TRUE(sealed(1));
    EXPECT_FALSE(sealed(2));
    EXPECT_EQ(sign->currentDay, 2);
    EXPECT_EQ(caption(), "已领取");
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(log.contains("奖励: 普通奖励 1天"));
    EXPECT_TRUE(log.contains("签到成功！"));
    EXPECT_EQ(store->getInt("Day1", 0), 1);
    EXPECT_EQ(store->getString("FirstSignInDate"), "2024-02-04");
    EXPECT_EQ(store->getString("LastSignInDate"), "2024-02-04");

    clock->advance(13 * 3600000);  // 23:00 the same day
    open();
    EXPECT_EQ(sign->currentDay, 2);
    EXPECT_TRUE(sealed(1));
    EXPECT_EQ(caption(), "已领取");
    EXPECT_FALSE(enabled());
    log.clear();
    press();  // the handler does not look at the button's state
    EXPECT_TRUE(log.contains("今天已经签到过了，不能重复签到！"));
    EXPECT_EQ(coins(), 1800);
}

TEST_F(SevenDaySignInTest, TheNextCalendarDayIsClaimableJustAfterMidnight) {
    open();
    press();
    // Only 14 hours and a minute have passed since the claim, so a rule that waited for 24 hours
    // would fail here.
    clock->advance(14 * 3600000 + 60000);  // 00:01 the next day
    open();
    EXPECT_EQ(caption(), "领取");
    press();
    EXPECT_EQ(coins(), 2600);
    EXPECT_TRUE(sealed(2));
    EXPECT_EQ(sign->currentDay, 3);
    EXPECT_EQ(caption(), "已领取");
    EXPECT_EQ(store->getString("FirstSignInDate"), "2024-02-04");
    EXPECT_EQ(store->getString("LastSignInDate"), "2024-02-05");
}

TEST_F(SevenDaySignInTest, FiveDaysLaterTheMissedDaysAreCaughtUpOnePerDay) {
    open();
    press();
    days(5);
    open();
    EXPECT_EQ(sign->currentDay, 2);
    LogCapture log;
    press();
    EXPECT_EQ(coins(), 2600);
    EXPECT_EQ(caption(), "领取");  // five days have passed, two are needed for day 3
    EXPECT_TRUE(enabled());
    // The caption follows the days since the first claim, while the once-a-day rule is applied in
    // the handler, so a press on this enabled button is still refused.
    press();
    EXPECT_TRUE(log.contains("今天已经签到过了，不能重复签到！"));
    EXPECT_EQ(coins(), 2600);
    EXPECT_EQ(sign->currentDay, 3);
    days(1);
    press();
    EXPECT_EQ(sign->currentDay, 4);
    EXPECT_EQ(coins(), 3400);
}

TEST_F(SevenDaySignInTest, ClockMovedBackBeforeTheFirstClaim) {
    open();
    press();
    // The clock now says February 1 and the stored dates February 4: minus three days have passed
    // and day 2 needs one. The last claim is not dated today, so the refusal is "not yet time"
    // rather than "already signed in".
    days(-3);
    open();
    EXPECT_EQ(caption(), "已领取");
    EXPECT_FALSE(enabled());
    LogCapture log;
    press();
    EXPECT_TRUE(log.contains("还没有到签到下一天的时间！"));
    EXPECT_EQ(coins(), 1800);
    EXPECT_EQ(sign->currentDay, 2);
    EXPECT_EQ(store->getString("LastSignInDate"), "2024-02-04");
}

TEST_F(SevenDaySignInTest, DaySevenPaysTwoThousandOnceInARun) {
    // January 29 to February 4 is six days, exactly what day 7 needs.
    storeClaims(6, "2024-01-29", "2024-02-03");
    open();
    EXPECT_EQ(sign->currentDay, 7);
    EXPECT_EQ(caption(), "领取");
    LogCapture log;
    press();
    EXPECT_EQ(coins(), 3000);
    EXPECT_TRUE(log.contains("奖励: 第七天特别奖励！"));
    EXPECT_TRUE(sealed(7));
    // The running panel stays at 7 after the last claim; a restart that reads seven claims back
    // gives 8, as the next test shows.
    EXPECT_EQ(sign->currentDay, 7);
    EXPECT_EQ(caption(), "已领取");
    days(1);
    sign->UpdateSignInButton();
    EXPECT_EQ(caption(), "已领取") << "all seven are claimed: nothing is offered on a later day either";
    EXPECT_FALSE(sign->signInButton->interactable);
    press();  // the series is over: day 7 does not pay again
    EXPECT_EQ(coins(), 3000);
    EXPECT_EQ(store->getString("LastSignInDate"), "2024-02-04");
}

TEST_F(SevenDaySignInTest, RestartWithAllSevenClaimed) {
    storeClaims(7, "2024-01-30", "2024-02-03");
    open();
    EXPECT_EQ(sign->currentDay, 8);
    for (int d = 1; d <= 7; ++d) EXPECT_TRUE(sealed(d)) << d;
    EXPECT_EQ(caption(), "已领取");  // 5 days since the first claim, 7 needed
    days(2);
    open();
    // Seven days have passed, but there is nothing left to claim: it says so and takes no press.
    EXPECT_EQ(caption(), "已领取");
    EXPECT_FALSE(sign->signInButton->interactable);
    LogCapture log;
    press();
    EXPECT_EQ(coins(), 1000);
    EXPECT_FALSE(log.contains("签到成功！"));
    EXPECT_EQ(store->getString("LastSignInDate"), "2024-02-03");
}

// Opening trusts the highest claim: with only Day3 stored it writes 1 to days 1 and 2, 0 to days 4
// to 7, and goes on with day 4. February 1 to February 4 gives the three days that day 4 needs.
TEST_F(SevenDaySignInTest, AGapInTheClaimsIsFilledFromTheHighestClaimedDay) {
    store->setInt("Day3", 1);
    store->setString("FirstSignInDate", "2024-02-01");
    open();
    EXPECT_EQ(sign->currentDay, 4);
    for (int d = 1; d <= 7; ++d) EXPECT_EQ(store->getInt(SevenDaySignIn::dayKey(d), -1), d < 4 ? 1 : 0) << d;
    EXPECT_EQ(caption(), "领取");
}

TEST_F(SevenDaySignInTest, AStoredDateThatDoesNotParseCountsAsNoClaim) {
    struct Case {
        const char* text;
        bool error;
    } cases[] = {{"", false}, {"yesterday", true}, {"2024-13-01", true}, {"2024/2/4 0:00:00", true}};
    for (auto& k : cases) {
        store->setString("LastSignInDate", k.text);
        store->setString("FirstSignInDate", k.text);
        // The previous round's press stored Day1 as claimed; left there, the next round would
        // begin at day 2.
        for (int d = 1; d <= 7; ++d) store->deleteKey(SevenDaySignIn::dayKey(d));
        LogCapture log;
        open();
        EXPECT_EQ(caption(), "领取") << k.text;
        press();
        EXPECT_EQ(sign->currentDay, 2) << k.text;
        EXPECT_EQ(store->getString("FirstSignInDate"), "2024-02-04") << k.text;
        EXPECT_EQ(log.contains(LogLevel::Error, "is not a date"), k.error) << k.text;
    }
    EXPECT_EQ(coins(), 1000 + 4 * 800);
}

TEST_F(SevenDaySignInTest, ANumberStoredAsTheDateIsAnErrorNotAClaim) {
    store->setInt("Day1", 1);
    // An integer under a key that is read as text: the date counts as missing, but the claimed
    // Day1 still stands, so the series is at day 2.
    store->setInt("FirstSignInDate", 20240201);
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains(LogLevel::Error, "FirstSignInDate"));
    EXPECT_EQ(sign->currentDay, 2);
    EXPECT_EQ(caption(), "已领取");  // no first date: only day 1 could be claimed
}

TEST_F(SevenDaySignInTest, ADateWithATimeReadsAsItsDay) {
    // Yesterday at 23:59 is just over ten hours ago; with the time dropped it is one calendar day,
    // enough for day 2.
    storeClaims(1, "2024-02-03T23:59:00", "2024-02-03T23:59:00");
    open();
    EXPECT_EQ(caption(), "领取");
    press();
    EXPECT_EQ(coins(), 1800);
}

TEST_F(SevenDaySignInTest, TilesAreTheActiveNumberedObjectsAtAnyDepth) {
    // 8 is a number one level deeper, x1 is not a number and 9 is switched off, so only 8 gets a
    // key.
    open([&](Object* days) {
        Object* row = e.createObject("Row", days);
        e.createObject("8", row);
        e.createObject("x1", row);
        e.createObject("9", row)->setActive(false);
    });
    EXPECT_EQ(store->getInt("Day8", -1), 0);
    EXPECT_FALSE(store->hasKey("Day9"));
    EXPECT_FALSE(store->hasKey("Dayx1"));
}

// A kill between the claim and its coins would lose the reward: both are one commit, on day 1 (with
// the first date) as on day 7.
TEST_F(SevenDaySignInTest, TheClaimAndItsCoinsAreOneCommit) {
    struct Case {
        int claimedBefore;
        std::vector<std::string> keys;
    };
    for (const Case& c : {Case{0, {"CurrentCoins", "Day1", "FirstSignInDate", "LastSignInDate"}},
                          Case{6, {"CurrentCoins", "Day7", "LastSignInDate"}}}) {
        SCOPED_TRACE(c.claimedBefore);
        // Empties the store but not the wallet object, which was paid 800 in the first round. The
        // second round still expects 1000 + 2000 = 3000, so a payment has to build on the stored
        // balance.
        for (const std::string& k : store->keys()) store->deleteKey(k);
        if (c.claimedBefore) storeClaims(c.claimedBefore, "2024-01-01", "2024-01-06");
        open();
        // Opening writes zeros to the day keys; dropping those commits leaves just what the press
        // writes.
        store->commits.clear();
        int before = store->getInt("CurrentCoins", 1000);
        press();
        ASSERT_EQ(store->writesOf("CurrentCoins").size(), 1u);
        std::vector<std::string> keys = store->writesOf("CurrentCoins")[0];
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(store->writesOf(SevenDaySignIn::dayKey(c.claimedBefore + 1)).size(), 1u);
        EXPECT_EQ(store->getInt("CurrentCoins", 0), before + (c.claimedBefore == 6 ? 2000 : 800));
    }
}

TEST_F(SevenDaySignInTest, AFailedStoreWriteClaimsAndPaysNothing) {
    open();
    // Switched on after opening, so the zeros are stored and only the claim meets the failure.
    store->setFailWrites(true);
    LogCapture log;
    press();
    EXPECT_EQ(coins(), 1000);
    store->setFailWrites(false);
    EXPECT_EQ(store->getInt("CurrentCoins", 1000), 1000);
    EXPECT_EQ(store->getInt("Day1", 0), 0);
    EXPECT_FALSE(sealed(1));
    EXPECT_EQ(sign->currentDay, 1);
    EXPECT_FALSE(log.contains("签到成功！"));
}

}  // namespace
