// The stamina, sign-in and raffle panel: its own coins and stamina, the refill clock, the weekly
// strip, the raffle's slots and stop, and which of two panels stays.
#include <gtest/gtest.h>

#include "scene/reflect.h"
#include "support/shop_fixture.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "game/host/AdMore.h"

using namespace jl;
using jl::test::press;

namespace {

// 2024-03-05 10:00 local, UTC+8.
const DateTime kMarch5{2024, 3, 5, 10, 0, 0, 0};
// The refill clock then: one offset for every instant, 1970 included, leaves the time since 1970 UTC.
const int64_t kRefillNow = kMarch5.toEpochMillis() - 480 * 60000LL;

// Fixture with the device clock pinned to kMarch5 at UTC+8, so the refill clock reads kRefillNow
// and today is the 5th. The sign-in tests depend on that: a stored DAY of 4 makes a new day, a
// stored 5 the same day.
class AdMoreTest : public jl::test::RecordingStoreTest {
protected:
    void SetUp() override {
        RecordingStoreTest::SetUp();
        // The clock has to be swapped before build(), because the panel works out its refill and
        // its sign-in day as soon as it is switched on.
        clock = std::make_shared<FixedClock>(kMarch5, 480);
        scoped = std::make_unique<ScopedDeviceClock>(clock);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the device clock goes back before the base fixture
        // tears down.
        scoped.reset();
        RecordingStoreTest::TearDown();
    }

    std::shared_ptr<FixedClock> clock;
    std::unique_ptr<ScopedDeviceClock> scoped;
    // Set by build() to the newest panel and left dangling once that panel is destroyed, so
    // find(), glow() and claimed() may be used only while it lives.
    Object* panel = nullptr;
    Ref<Object> panelRef;  // the last built panel, safe to read after it is destroyed
    AdMore* ad = nullptr;
    BasicText* staminaText = nullptr;
    BasicText* coinText = nullptr;

    // Walks a slash-separated path below parent, reusing the objects that exist and creating the
    // missing ones, so a repeated path yields the same object. The order of calls therefore fixes
    // the order of siblings. With button set, the last object also gets a Button unless it has
    // one.
    static Object* child(Engine& e, Object* parent, const std::string& path, bool button = false) {
        Object* cur = parent;
        size_t start = 0;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            // For "a/b" the first pass cuts "a" and moves start to 2; the second finds no slash,
            // takes the rest, "b", and leaves by the break.
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            Object* next = cur->findChild(part);
            if (!next) next = e.createObject(part, cur);
            cur = next;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (button && !cur->getComponent<Button>()) cur->addComponent<Button>();
        return cur;
    }
    Object* find(const std::string& path) { return panel->findChild(path); }

    // The panel as its scene lays it out, switched on at once.
    AdMore* build(const char* name = "AdMore") {
        panel = e.createObject(name);
        // Kept inactive until the children, labels and curve are in place; an active panel could
        // start its AdMore before there is anything for it to find.
        panel->setActive(false);
        Object* p = panel;
        child(e, p, "首页");  // the first child, shown and hidden by isShow
        Object* tiles = child(e, p, "签到/主签到");
        // Seven tiles, each with its glow (guang) and claimed mark (ylq) off. The tile's index
        // among its siblings is its day, so nothing else may be added under this parent.
        for (int i = 0; i < 7; ++i) {
            Object* tile = e.createObject("Day" + std::to_string(i), tiles);
            e.createObject("guang", tile)->setActive(false);
            e.createObject("ylq", tile)->setActive(false);
        }
        child(e, p, "签到/领取/双倍领取", true);
        child(e, p, "签到/领取/单倍领取", true);
        // The path exists by now, so this call creates nothing and just hides the claim box. It
        // comes after its two buttons because they are made through the same path.
        child(e, p, "签到/领取")->setActive(false);
        child(e, p, "签到/签到成功")->setActive(false);
        child(e, p, "抽奖/主抽奖/关闭", true);
        child(e, p, "抽奖/主抽奖/领取", true);
        child(e, p, "抽奖/主抽奖/wheelVideo");
        child(e, p, "抽奖/领取/双倍领取", true);
        child(e, p, "抽奖/领取/单倍领取", true);
        child(e, p, "抽奖/领取")->setActive(false);
        child(e, p, "抽奖/领取成功")->setActive(false);
        child(e, p, "抽奖/主抽奖/Prize/Text金币")->addComponent<BasicText>();
        child(e, p, "主页/体力/体力激励", true);
        child(e, p, "主页/金币/金币激励", true);
        child(e, p, "体力/Shop/Top/Home", true);
        child(e, p, "体力/Shop/视频体力", true);
        child(e, p, "体力/Shop/金币体力", true);
        child(e, p, "体力/获得体力")->setActive(false);
        child(e, p, "体力")->setActive(false);
        child(e, p, "金币不足/金币激励", true);
        child(e, p, "金币不足")->setActive(false);
        staminaText = child(e, p, "Labels/Stamina")->addComponent<BasicText>();
        coinText = child(e, p, "Labels/Coins")->addComponent<BasicText>();
        ad = panel->addComponent<AdMore>();
        // The labels are handed over before activation, since the panel writes both during its
        // start; the tests read the results back through the fixture's own pointers.
        ad->体力Txt = staminaText;
        ad->金币Txt = coinText;
        ad->curve = AnimationCurve::constant(0, 1, 1);
        // Taken before the tick, because a second panel is on its way out from the moment it
        // starts and the plain pointer can't tell whether it is still there.
        panelRef = panel;
        panel->setActive(true);
        // One frame passes before a test looks, so the work of the panel's start is already in the
        // store and on the labels.
        e.tick();
        return ad;
    }
    // A missing key reads as -999, which tells "not written" apart from a stored 0.
    int pref(const char* key) { return store->getInt(key, -999); }
    // One flag per tile, in day order. It reads each mark's own switch, so the answer holds even
    // while the sign-in panel around it is hidden.
    std::vector<bool> claimed() {
        std::vector<bool> out;
        for (int i = 0; i < 7; ++i) out.push_back(find("签到/主签到")->child(i)->findChild("ylq")->activeSelf());
        return out;
    }
    // The offered tile's glow opens the claim box; then single or double.
    void claimSignIn(int tile, bool twice) {
        press(find("签到/主签到")->child(tile)->findChild("guang"));
        press(find(twice ? "签到/领取/双倍领取" : "签到/领取/单倍领取"));
    }
    bool glow(int i) { return find("签到/主签到")->child(i)->findChild("guang")->activeSelf(); }
};

// Starts from an empty store: stamina and its first-run flag are written, while coins stay
// unwritten and merely show as 0.
TEST_F(AdMoreTest, FirstRunSetsTenStaminaAndNoCoinsAndKeepsTheRefillClock) {
    LogCapture log;
    build();
    EXPECT_EQ(pref("TiLi"), 10);
    EXPECT_EQ(pref("TiLiFirst"), 1);
    EXPECT_FALSE(store->hasKey("Coin"));
    EXPECT_FALSE(store->hasKey("beforeTime"));  // thousands of periods, but the meter is full
    EXPECT_EQ(staminaText->text, "10");
    EXPECT_EQ(coinText->text, "0");
    EXPECT_TRUE(log.contains("isNewDay"));
    // With no stored mark the count starts at 0: 1709604000000 ms / 120000 = 14246700 periods,
    // logged in full although none of them is added.
    EXPECT_TRUE(log.contains("增加的体力" + std::to_string(kRefillNow / 120000)));
    // The sign-in panel opens by itself on the first start of the run only.
    EXPECT_TRUE(find("签到")->activeSelf());
    // A missing WEEK counts as no days claimed, so the first tile is the one on offer.
    EXPECT_TRUE(glow(0));
    EXPECT_EQ(claimed(), std::vector<bool>(7, false));
    EXPECT_TRUE(e.keptScene() == panel->scene() || panel->parent() == nullptr);
}

TEST_F(AdMoreTest, RefillAddsWholeTwoMinutePeriodsUpToTen) {
    struct Case {
        int stamina;
        int64_t minutesAgo;
        int after;
        bool clockMoves;
    };
    // Five minutes hold two whole periods, so 7 becomes 9. One minute holds none, and the mark
    // stays so that the minute still counts later. Sixty minutes from 9 stop at 10. At 10, or at
    // 12 from a purchase, nothing is added, nothing is cut and the mark stays. A mark 30 minutes
    // ahead adds nothing but is pulled back to now.
    for (Case c : {Case{7, 5, 9, true}, Case{7, 1, 7, false}, Case{9, 60, 10, true}, Case{10, 60, 10, false},
                   Case{12, 60, 12, false}, Case{7, -30, 7, true}}) {
        SCOPED_TRACE(std::to_string(c.stamina) + " / " + std::to_string(c.minutesAgo));
        // Makes each pass a new run; what the last panel left in static state would otherwise
        // carry over.
        resetStatics();
        store->setInt("TiLiFirst", 1);
        store->setInt("TiLi", c.stamina);
        int64_t now = kRefillNow;
        std::string before = std::to_string(now - c.minutesAgo * 60000);
        store->setString("beforeTime", before);
        build();
        EXPECT_EQ(pref("TiLi"), c.after);
        EXPECT_EQ(store->getString("beforeTime", ""), c.clockMoves ? std::to_string(now) : before);
        EXPECT_EQ(staminaText->text, std::to_string(c.after));
        // The old panel must be gone before the next build(), or the new one would count as a
        // second panel and remove itself.
        e.destroy(panel);
        e.tick();
    }
}

// Two clocks are at work: game time decides when the refill looks, the device clock decides how
// much it adds.
TEST_F(AdMoreTest, RefillRunsEveryTwoMinutesOnTheDeviceClock) {
    store->setInt("TiLiFirst", 1);
    store->setInt("TiLi", 3);
    store->setString("beforeTime", std::to_string(kRefillNow));
    build();
    EXPECT_EQ(pref("TiLi"), 3);
    clock->advance(5 * 60000);  // the device clock, not game time, decides how much
    e.runSeconds(119);
    EXPECT_EQ(pref("TiLi"), 3);
    // The total passes 120 seconds of game time, so the check runs once. The device clock moved
    // five minutes: 5 / 2 = 2 whole periods, 3 + 2 = 5.
    e.runSeconds(1.1);
    EXPECT_EQ(pref("TiLi"), 5);
    EXPECT_EQ(staminaText->text, "5");
    // The minute left over was dropped: the clock restarted at the refill.
    EXPECT_EQ(store->getString("beforeTime", ""), std::to_string(kRefillNow + 5 * 60000));
}

// A device clock that moves from one zone's rules to another's at `since` (a trip, or a zone's
// summer ending): each has its offset of 1970 and its offset now.
class ZoneClock : public DeviceClock {
public:
    struct Zone {
        int in1970, now;
    };
    int64_t now = 0, since = 0;
    Zone from{0, 0}, to{0, 0};
    int64_t nowUnixMillis() override { return now; }
    int utcOffsetMinutesAt(int64_t t) override {
        // The zone follows from where the clock stands now, not from the instant asked about:
        // after the move, even 1970 is answered by the new zone's rules.
        Zone z = now < since ? from : to;
        // The limit is 365 days after the epoch, the start of 1971; earlier instants get the 1970
        // offset and later ones today's.
        return t < 86400000LL * 365 ? z.in1970 : z.now;
    }
};

// Five real minutes after the last refill, in another zone or across a daylight-saving night: a trip
// west loses nothing, a clock that reads earlier than the mark (the autumn hour; a mark stored as
// the bare wall clock 8 hours east of Greenwich) restarts the count there, and the two-minute
// refill goes on instead of stopping until the clock catches up with the mark.
TEST_F(AdMoreTest, RefillGoesOnAcrossZoneChangesAndDaylightSavingNights) {
    struct Case {
        const char* what;
        ZoneClock::Zone from, to;  // offsets in minutes
        int64_t markShift;         // added to the stored mark, in ms
        int stamina;               // at the start in the new zone, from 5
    };
    const int64_t t0 = kRefillNow;
    // What counts is today's offset less that of 1970. Berlin in summer gives 120 - 60 = 60 and
    // New York -240 + 300 = 60, so the reading doesn't jump and five minutes add 2 to the 5. After
    // Berlin's or Sydney's autumn night the difference drops from 60 to 0, the reading falls an
    // hour behind the mark, and nothing is added at the start.
    for (Case c : {Case{"Berlin to New York in summer", {60, 120}, {-300, -240}, 0, 7},
                   Case{"Berlin's autumn night", {60, 120}, {60, 60}, 0, 5},
                   Case{"Sydney's autumn night", {600, 660}, {600, 600}, 0, 5},
                   Case{"Beijing, a mark of the wall clock", {480, 480}, {480, 480}, 480 * 60000LL, 5}}) {
        SCOPED_TRACE(c.what);
        resetStatics();
        auto zone = std::make_shared<ZoneClock>();
        zone->from = c.from;
        zone->to = c.to;
        // The change lies one minute after the mark and four before the panel starts, so the mark
        // is written under the old rules and read under the new.
        zone->since = t0 + 60000;
        zone->now = t0;
        // Replaces the fixture's clock for this pass; the end of the loop body puts that one back,
        // after the panel has been destroyed.
        ScopedDeviceClock scopedZone(zone);
        store->setInt("TiLiFirst", 1);
        store->setInt("TiLi", 5);
        // Must run while the clock still stands at t0, since refillClockNow() reads the current
        // zone.
        store->setString("beforeTime", std::to_string(AdMore::refillClockNow() + c.markShift));
        zone->now = t0 + 5 * 60000;
        build();
        EXPECT_EQ(pref("TiLi"), c.stamina);
        // Four more minutes are two periods in every case, because the start moved the mark to its
        // own moment whether it added stamina or not.
        zone->now += 4 * 60000;
        e.runSeconds(120.1);
        EXPECT_EQ(pref("TiLi"), c.stamina + 2);
        e.destroy(panel);
        e.tick();
    }
}

// Trailing letters and a negative number are refused like plain words. Counting from zero gives
// far more periods than needed, so 4 fills to 10 and the mark is rewritten as a readable number.
TEST_F(AdMoreTest, UnreadableRefillClockCountsAsZeroAndIsLogged) {
    for (const char* bad : {"soon", "12abc", "", "-5"}) {
        SCOPED_TRACE(bad);
        resetStatics();
        store->setInt("TiLiFirst", 1);
        store->setInt("TiLi", 4);
        store->setString("beforeTime", bad);
        LogCapture log;
        build();
        EXPECT_TRUE(log.contains(LogLevel::Warning, "beforeTime"));
        EXPECT_EQ(pref("TiLi"), 10);
        EXPECT_EQ(store->getString("beforeTime", ""), std::to_string(kRefillNow));
        e.destroy(panel);
        e.tick();
    }
}

// The price is ten coins. With 9 the purchase changes neither number and opens the box for missing
// coins; the incentive there lifts 9 to 19, and the next purchase leaves 9.
TEST_F(AdMoreTest, BuyingStaminaNeedsTenCoinsAndLandsInOneCommit) {
    store->setInt("Coin", 9);
    build();
    find("体力")->setActive(true);
    press(find("体力/Shop/金币体力"));
    EXPECT_TRUE(find("金币不足")->activeSelf());
    EXPECT_EQ(pref("Coin"), 9);
    EXPECT_EQ(pref("TiLi"), 10);
    press(find("金币不足/金币激励"));  // +10 coins
    EXPECT_EQ(pref("Coin"), 19);
    EXPECT_EQ(coinText->text, "19");
    // Drops the commits of the start and the incentive, so that the count below is the purchase's
    // own.
    store->commits.clear();
    press(find("体力/Shop/金币体力"));
    EXPECT_EQ(pref("Coin"), 9);
    EXPECT_EQ(pref("TiLi"), 11);  // no upper limit for bought stamina
    EXPECT_EQ(coinText->text, "9");
    EXPECT_EQ(staminaText->text, "11");
    EXPECT_TRUE(find("体力/获得体力")->activeSelf());
    ASSERT_EQ(store->commits.size(), 1u);
    // Both keys belong to one commit: with two, a stop in between could take the coins without
    // giving the stamina.
    EXPECT_EQ(store->commits[0], (std::vector<std::string>{"Coin", "TiLi"}));
}

// The boundary case: exactly ten coins are enough, and the balance may reach zero.
TEST_F(AdMoreTest, TenCoinsBuyOneStaminaAndLeaveNone) {
    store->setInt("Coin", 10);
    build();
    find("体力")->setActive(true);
    press(find("体力/Shop/金币体力"));
    EXPECT_EQ(pref("Coin"), 0);
    EXPECT_EQ(pref("TiLi"), 11);
    EXPECT_EQ(coinText->text, "0");
    EXPECT_FALSE(find("金币不足")->activeSelf());
}

TEST_F(AdMoreTest, StaminaIncentivesSpendingAndTheHomeButton) {
    // The Home button loads a scene by this name, so one has to be registered before the press.
    e.registerScene("Home", [](Engine&, Scene&) { return true; });
    build();
    find("体力")->setActive(true);
    press(find("主页/体力/体力激励"));
    press(find("体力/Shop/视频体力"));
    // The two incentives add ten between them to the ten of a first run; like bought stamina, they
    // go past the refill's limit.
    EXPECT_EQ(pref("TiLi"), 20);
    EXPECT_EQ(staminaText->text, "20");
    // judgeHaveTiLi() is not a plain query: when it answers true it has already taken one stamina.
    EXPECT_TRUE(ad->judgeHaveTiLi());
    EXPECT_EQ(pref("TiLi"), 19);
    EXPECT_EQ(staminaText->text, "20");  // spending does not refresh the label
    // Written straight to the store: the next call must see it, so the panel may not work from a
    // copy of its own. At zero the call answers false and takes nothing.
    store->setInt("TiLi", 0);
    EXPECT_FALSE(ad->judgeHaveTiLi());
    EXPECT_TRUE(find("体力")->activeSelf());
    EXPECT_EQ(pref("TiLi"), 0);
    press(find("体力/Shop/Top/Home"));
    e.tick();
    EXPECT_EQ(e.activeScene()->name, "Home");
    EXPECT_TRUE(panel->activeSelf());  // the panel survives the load
}

TEST_F(AdMoreTest, SignInClaimPaysTheDaysCoinsSingleOrDouble) {
    store->setInt("WEEK", 2);
    store->setInt("DAY", 4);
    store->setInt("Coin", 1);
    build();
    EXPECT_EQ(claimed(), (std::vector<bool>{true, true, false, false, false, false, false}));
    EXPECT_TRUE(glow(2));
    EXPECT_FALSE(glow(0));
    LogCapture log;
    press(find("签到/主签到")->child(2)->findChild("guang"));
    EXPECT_TRUE(log.contains("一次"));
    EXPECT_TRUE(find("签到/领取")->activeSelf());
    press(find("签到/领取/双倍领取"));
    EXPECT_EQ(pref("WEEK"), 3);
    EXPECT_EQ(pref("DAY"), 20240305);  // the whole date
    EXPECT_EQ(pref("Coin"), 1 + 2 * 15);
    EXPECT_EQ(coinText->text, "31");
    EXPECT_FALSE(glow(2));
    EXPECT_EQ(claimed(), (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_TRUE(find("签到/签到成功")->activeSelf());
    EXPECT_FALSE(find("签到/领取")->activeSelf());
    EXPECT_TRUE(log.contains("签到成功，奖励处理"));
    EXPECT_TRUE(log.contains("之前累计签到的天数 3"));
}

// "DAY" once held only the day of the month, so a claim on 5 February made 5 March the same day.
// It holds the whole date now; an old value still reads as it did (the same day of the month is today).
TEST_F(AdMoreTest, TheLastClaimsDateDecidesWhetherTodayIsANewDay) {
    struct Case {
        int day;
        bool newDay;
    } cases[] = {
        {20240305, false},  // today
        {20240205, true},   // the same day of last month
        {20230305, true},   // a year ago
        {20240304, true},   // yesterday
        {5, false},         // the old form, the 5th
        {4, true},          // the old form, the 4th
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.day);
        resetStatics();
        store->setInt("WEEK", 3);
        store->setInt("DAY", c.day);
        LogCapture log;
        build();
        EXPECT_EQ(log.contains("isNewDay"), c.newDay);
        EXPECT_EQ(glow(3), c.newDay);
        // The panel opens by itself at a run's start only while today's claim is still to be made.
        EXPECT_EQ(find("签到")->activeSelf(), c.newDay);
        if (c.newDay) {
            claimSignIn(3, false);
            EXPECT_EQ(pref("WEEK"), 4);
            EXPECT_EQ(pref("DAY"), 20240305);
        }
        e.destroy(panel);
        e.tick();
    }
}

// A quick double tap on the claim box, or the box opened again by other means, pays one claim a day.
TEST_F(AdMoreTest, TwoClaimsOnOneDayPayOnce) {
    store->setInt("WEEK", 2);
    store->setInt("DAY", 20240304);
    store->setInt("Coin", 0);
    build();
    claimSignIn(2, false);
    EXPECT_EQ(pref("Coin"), 15);
    find("签到/领取")->setActive(true);
    press(find("签到/领取/双倍领取"));
    EXPECT_EQ(pref("WEEK"), 3);
    EXPECT_EQ(pref("Coin"), 15);
}

TEST_F(AdMoreTest, SameDayOfTheMonthOffersNoClaim) {
    // An old day-of-month value that is today's: no second claim.
    store->setInt("WEEK", 3);
    store->setInt("DAY", 5);
    LogCapture log;
    build();
    EXPECT_TRUE(log.contains("oldDay"));
    EXPECT_FALSE(log.contains("isNewDay"));
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(glow(i)) << i;
    EXPECT_EQ(claimed(), (std::vector<bool>{true, true, true, false, false, false, false}));
    // No tile glows on an old day, so nothing would open this box; it is opened by hand to reach
    // its button.
    find("签到/领取")->setActive(true);
    press(find("签到/领取/单倍领取"));  // not wired on an old day
    EXPECT_EQ(pref("WEEK"), 3);
}

// The full strip is cleared at the start of the new day, before any claim. The claim then pays as
// for a first day, 5 or doubled 10, and WEEK counts 1.
TEST_F(AdMoreTest, ANewDayAfterAFullStripStartsAgainAtTileZero) {
    for (bool twice : {false, true}) {
        SCOPED_TRACE(twice);
        resetStatics();
        store->setInt("WEEK", 7);
        store->setInt("DAY", 1);
        store->setInt("Coin", 0);
        build();
        EXPECT_EQ(pref("WEEK"), 0);
        EXPECT_TRUE(glow(0));
        EXPECT_EQ(claimed(), std::vector<bool>(7, false));
        claimSignIn(0, twice);
        EXPECT_EQ(pref("Coin"), twice ? 10 : 5);
        EXPECT_EQ(pref("WEEK"), 1);
        e.destroy(panel);
        e.tick();
    }
}

// WEEK picks the tile on offer and the number of marks, so a value such as 9 would reach past the
// seven tiles. It has to end in a warning, not in an error from a missing child.
TEST_F(AdMoreTest, WeekOutsideZeroToSevenIsLoggedAndCountsAsZero) {
    for (int week : {-3, 9, 1000}) {
        for (int day : {5, 4}) {  // the same day (only marks) and a new day (offers tile 0)
            SCOPED_TRACE(std::to_string(week) + " on day " + std::to_string(day));
            resetStatics();
            store->setInt("WEEK", week);
            store->setInt("DAY", day);
            store->setInt("Coin", 0);
            LogCapture log;
            build();
            EXPECT_TRUE(log.contains(LogLevel::Warning, "WEEK"));
            EXPECT_EQ(log.count(LogLevel::Error), 0);
            EXPECT_EQ(claimed(), std::vector<bool>(7, false));
            // Day 4 is a new day, on which the bad value is also replaced in the store and the
            // strip can be claimed from its start.
            if (day == 4) {
                EXPECT_EQ(pref("WEEK"), 0);
                EXPECT_TRUE(glow(0));
                claimSignIn(0, false);
                EXPECT_EQ(pref("WEEK"), 1);
                EXPECT_EQ(pref("Coin"), 5);
            }
            e.destroy(panel);
            e.tick();
        }
    }
}

// The seventh claim pays 7 * 5 = 35 and brings WEEK to 7, for which there is no tile. The claim
// button is still wired, so a further press must find that out by itself, without paying and
// without an error.
TEST_F(AdMoreTest, ASecondClaimAfterTheSeventhDayPaysNothing) {
    store->setInt("WEEK", 6);
    store->setInt("DAY", 4);
    store->setInt("Coin", 0);
    build();
    claimSignIn(6, false);
    EXPECT_EQ(pref("WEEK"), 7);
    EXPECT_EQ(pref("Coin"), 35);
    LogCapture log;
    find("签到/领取")->setActive(true);  // the box opened again by other means
    press(find("签到/领取/单倍领取"));
    EXPECT_EQ(pref("WEEK"), 7);
    EXPECT_EQ(pref("Coin"), 35);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// On a full or read-only disk no star moves and nothing is cheered: not the sign-in, the raffle, the
// incentive nor a stamina bought with stars.
TEST_F(AdMoreTest, AClaimOrPurchaseTheStoreRefusesChangesNothingAndIsNotCheered) {
    struct Case {
        const char* what;
        const char* press;
        const char* success;  // shown after a stored claim
    } cases[] = {
        {"sign-in", "签到/领取/单倍领取", "签到/签到成功"},
        {"raffle", "抽奖/领取/双倍领取", "抽奖/领取成功"},
        {"incentive", "主页/金币/金币激励", nullptr},
        {"stamina", "体力/Shop/金币体力", "体力/获得体力"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetStatics();
        store->setInt("WEEK", 2);
        store->setInt("DAY", 4);
        store->setInt("Coin", 20);
        store->setInt("TiLi", 5);
        store->setInt("TiLiFirst", 1);
        store->setString("beforeTime", std::to_string(AdMore::refillClockNow()));  // no refill now
        build();
        int cheers = 0;
        ad->onStarsPaid.addListener(ad, [&] { ++cheers; });
        press(find("抽奖/主抽奖/领取"));  // a drawn slot to claim
        press(find("签到/主签到")->child(2)->findChild("guang"));
        find("抽奖/领取")->setActive(true);  // the claim box, as the spin's stop shows it
        find("体力")->setActive(true);      // the stamina shop, opened
        store->setFailWrites(true);
        LogCapture log;
        press(find(c.press));
        store->setFailWrites(false);
        EXPECT_TRUE(log.contains(LogLevel::Error, "没能保存"));
        EXPECT_EQ(pref("Coin"), 20);
        EXPECT_EQ(pref("WEEK"), 2);
        EXPECT_EQ(pref("DAY"), 4);
        EXPECT_EQ(pref("TiLi"), 5);
        EXPECT_EQ(coinText->text, "20");
        EXPECT_EQ(cheers, 0);
        if (c.success) {
            EXPECT_FALSE(find(c.success)->activeSelf());
        }
        // The store takes writes again: the same press pays, and is cheered where it is a claim.
        press(find(c.press));
        bool bought = std::string(c.what) == "stamina";
        EXPECT_EQ(pref("Coin") > 20, !bought);
        EXPECT_EQ(pref("TiLi"), bought ? 6 : 5);
        EXPECT_EQ(coinText->text, std::to_string(pref("Coin")));
        EXPECT_EQ(cheers, std::string(c.what) == "sign-in" || std::string(c.what) == "raffle" ? 1 : 0);
        e.destroy(panel);
        e.tick();
    }
}

TEST_F(AdMoreTest, RaffleSlotTableCoversEveryDraw) {
    // The prize of every draw 0 .. 100, through the slot table and the raffle coins.
    std::map<int, int> prizes;
    build();
    // Each seed gives one draw; the loop runs until all 101 values have come up, and the seed
    // limit ends it if one can't be drawn.
    for (uint64_t seed = 0; prizes.size() < 101 && seed < 20000; ++seed) {
        Random::seed(seed);
        LogCapture log;
        // Closing first frees the raffle from the previous pass's spin; without it the next press
        // would be ignored and nothing would be logged.
        press(find("抽奖/主抽奖/关闭"));
        press(find("抽奖/主抽奖/领取"));
        int n = -1, prize = -1;
        // Draw and prize are taken from the log: the draw follows its prefix, the prize stands
        // before its phrase. If no prize line appears, -1 is kept and fails the comparison below.
        for (auto& l : log.lines()) {
            if (l.text.rfind("随机到 ", 0) == 0) n = std::stoi(l.text.substr(std::string("随机到 ").size()));
            auto at = l.text.find("抽奖金币，目标值");
            if (at != std::string::npos) prize = std::stoi(l.text.substr(0, at));
        }
        ASSERT_GE(n, 0);
        prizes[n] = prize;
    }
    ASSERT_EQ(prizes.size(), 101u);
    // The bands by their lower ends: 0 to 3 give 5, 4 to 10 give 10, 11 to 55 give 15, then ten
    // draws each for 20, 25, 30 and 35, and 96 to 100 give 40. A draw of 55 pays 15 and 56 pays
    // 20.
    auto expected = [](int n) {
        if (n >= 96) return 40;
        if (n >= 86) return 35;
        if (n >= 76) return 30;
        if (n >= 66) return 25;
        if (n >= 56) return 20;
        if (n >= 11) return 15;
        if (n >= 4) return 10;
        return 5;
    };
    for (auto [n, prize] : prizes) EXPECT_EQ(prize, expected(n)) << n;
}

TEST_F(AdMoreTest, SpinStopsNearItsTargetAfterEightSecondsAndOffersTheClaimTwoSecondsLater) {
    store->setInt("Coin", 3);
    build();
    Random::seed(7);
    LogCapture log;
    press(find("抽奖/主抽奖/领取"));
    Object* label = find("抽奖/主抽奖/Prize/Text金币");
    std::string prizeText = label->getComponent<BasicText>()->text;
    ASSERT_FALSE(prizeText.empty());
    int prize = std::stoi(prizeText);
    EXPECT_EQ(prizeText, std::to_string(prize));  // the number only: the scene puts a star beside it
    // A press while it turns is ignored.
    press(find("抽奖/主抽奖/领取"));
    int draws = 0;
    // Each accepted press logs one draw, so a single line proves the second press started nothing.
    for (auto& l : log.lines()) draws += l.text.rfind("随机到 ", 0) == 0;
    EXPECT_EQ(draws, 1);
    e.runSeconds(7.9);
    EXPECT_EQ(readField(*ad, "isMoving")->get<bool>(), true);
    double stopAt = -1;
    // Steps frame by frame to catch the moment isMoving turns false, for at most 3600 frames. If
    // that never happens stopAt stays -1, and the check against 8 fails.
    for (int i = 0; i < 60 * 60 && stopAt < 0; ++i) {
        e.tick();
        if (!readField(*ad, "isMoving")->get<bool>()) stopAt = e.time();
    }
    ASSERT_GT(stopAt, 8);
    float target = readField(*ad, "targetR")->get<float>();
    // The rotation may have gone round several times or be negative; this brings it into 0 to 360,
    // so that -30 becomes 330, before it is compared with the target.
    float angle = std::fmod(find("抽奖/主抽奖/wheelVideo")->rect().worldRotation(), 360.f);
    if (angle < 0) angle += 360;
    EXPECT_LE(std::fabs(target - angle), 22.5f);
    EXPECT_FALSE(readField(*ad, "a")->get<bool>());
    // The two runs bracket the delay: at 1.9 seconds after the stop the box is still closed, at
    // 2.1 it is open.
    e.runSeconds(1.9);
    EXPECT_FALSE(find("抽奖/领取")->activeSelf());
    e.runSeconds(0.2);
    EXPECT_TRUE(find("抽奖/领取")->activeSelf());
    press(find("抽奖/领取/双倍领取"));
    EXPECT_EQ(pref("Coin"), 3 + 2 * prize);
    EXPECT_EQ(coinText->text, std::to_string(3 + 2 * prize));
    EXPECT_FALSE(find("抽奖/领取")->activeSelf());
    EXPECT_TRUE(find("抽奖/领取成功")->activeSelf());
}

TEST_F(AdMoreTest, ClosingDuringASpinLetsTheNextPressReplaceIt) {
    build();
    Random::seed(1);
    press(find("抽奖/主抽奖/领取"));
    e.runSeconds(3);
    EXPECT_GT(readField(*ad, "t")->get<float>(), 2.9f);
    press(find("抽奖/主抽奖/关闭"));
    // Closing clears isMoving, the state in which a press is ignored, and so lets the next press
    // through.
    EXPECT_FALSE(readField(*ad, "isMoving")->get<bool>());
    EXPECT_TRUE(readField(*ad, "a")->get<bool>());  // the wheel keeps turning
    press(find("抽奖/主抽奖/领取"));
    EXPECT_TRUE(readField(*ad, "isMoving")->get<bool>());
    EXPECT_FLOAT_EQ(readField(*ad, "t")->get<float>(), 0);
}

// The claim box is opened by hand with no prize drawn. Each press is refused with one warning,
// hence two, and neither shows the success box.
TEST_F(AdMoreTest, ClaimBeforeAnySpinPaysNothing) {
    store->setInt("Coin", 7);
    build();
    LogCapture log;
    find("抽奖/领取")->setActive(true);
    press(find("抽奖/领取/单倍领取"));
    press(find("抽奖/领取/双倍领取"));
    EXPECT_EQ(pref("Coin"), 7);
    EXPECT_EQ(log.count(LogLevel::Warning), 2);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_FALSE(find("抽奖/领取成功")->activeSelf());
}

TEST_F(AdMoreTest, OfTwoPanelsTheFirstStaysAndTheNewcomerGoes) {
    AdMore* first = build("First");
    // build() is about to point panel at the second one, so the first is held separately; the Ref
    // shows later whether it still exists.
    Object* firstPanel = panel;
    Ref<Object> kept(firstPanel);
    // Starts after the first panel's own start, whose isNewDay line would otherwise defeat the
    // check below.
    LogCapture log;
    build("Second");
    Ref<Object> second = panelRef;
    e.tick();
    EXPECT_FALSE(second);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(first->isDestroyed());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "AdMore"));
    // The newcomer did nothing: no second refill timer, no sign-in panel opened, onceGame untouched.
    EXPECT_FALSE(log.contains("isNewDay"));
    // A scene load keeps the first.
    e.registerScene("Next", [](Engine&, Scene&) { return true; });
    e.loadScene("Next");
    e.tick();
    EXPECT_TRUE(kept);
}

// The statics are not reset between the two panels, so the mark that the run has begun outlives
// the first one. That panel is destroyed first; otherwise the later one would be a newcomer and
// leave.
TEST_F(AdMoreTest, SignInPanelOpensByItselfOncePerRun) {
    build("First");
    EXPECT_TRUE(find("签到")->activeSelf());
    e.destroy(panel);
    e.tick();
    build("Later");
    EXPECT_FALSE(find("签到")->activeSelf());
}

TEST_F(AdMoreTest, IsShowAndTheCoinLabel) {
    store->setInt("Coin", 42);
    build();
    ad->isShow(false);
    EXPECT_FALSE(panel->child(0)->activeSelf());
    ad->isShow(true);
    EXPECT_TRUE(panel->child(0)->activeSelf());
    ad->coinTxtUpdate(7);
    EXPECT_EQ(coinText->text, "7");
    // Zero asks for the stored balance instead of showing a zero. The 42 also proves that showing
    // 7 had changed the label alone.
    ad->coinTxtUpdate(0);
    EXPECT_EQ(coinText->text, "42");
}

}  // namespace
