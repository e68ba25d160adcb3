// The lucky wheel: the spin, the scheduled stop, the weighted draw and its boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "game/economy/CoinManager.h"
#include "game/economy/Ledger.h"
#include "game/economy/WheelSpin.h"
#include "engine/engine.h"
#include "engine/random.h"

using namespace jl;

namespace {

// Checks the draw at the exact float where one prize gives way to the next. With weights near 0.5,
// 0.4 and 0.1, r = 0.5 still draws 100, and the next float up draws 200. NaN compares false with
// every sum, so it ends at 500 like a value past the total.
TEST(WheelSpin, DrawBoundaries) {
    float total = WheelSpin::TotalWeight();
    const auto& weights = ledger().prices().wheelWeights;
    // Added in float from the live weights, since a literal 0.9f might differ in its last bit and
    // fall on the wrong side of the boundary.
    float firstTwo = weights[0] + weights[1];
    struct Case {
        float r;
        int prize;
    } cases[] = {
        {0.f, 100},
        {0.5f, 100},  // less than or equal
        {std::nextafter(0.5f, 1.f), 200},
        {firstTwo, 200},
        {std::nextafter(firstTwo, 1.f), 500},
        {total, 500},
        {std::nextafter(total, 2.f), 500},  // past every sum: the fallback
        {std::numeric_limits<float>::quiet_NaN(), 500},
    };
    for (auto& k : cases) EXPECT_EQ(WheelSpin::CoinValueFor(k.r), k.prize) << k.r;
    EXPECT_NEAR(total, 1.f, 1e-6);
}

TEST(WheelSpin, SeededDrawsComeOutNearTheWeights) {
    // A fixed seed gives the same 100000 draws on each run, so the tolerances below cannot fail by
    // chance.
    Random::seed(20240204);
    const int n = 100000;
    std::map<int, int> seen;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        int v = WheelSpin::GetRandomCoinValue();
        ++seen[v];
        sum += v;
    }
    // Must come before the lookups below: operator[] on a map inserts a missing prize with count
    // 0, which would change the size.
    EXPECT_EQ(seen.size(), 3u);
    // Standard errors are about 0.0016, 0.0015 and 0.0009: 0.01 is over six of them.
    EXPECT_NEAR(seen[100] / double(n), 0.5, 0.01);
    EXPECT_NEAR(seen[200] / double(n), 0.4, 0.01);
    EXPECT_NEAR(seen[500] / double(n), 0.1, 0.01);
    // 0.5 x 100 + 0.4 x 200 + 0.1 x 500 = 180; standard error about 0.37.
    EXPECT_NEAR(sum / double(n), 180, 3);
}

// Each test starts with a ticked wallet holding 1000 coins and a wheel at rest. The raw pointers
// belong to objects of the engine, so they are good only until those objects are destroyed.
struct WheelSpinTest : ::testing::Test {
    Engine e;
    CoinManager* wallet;
    Object* wheelObj;
    WheelSpin* wheel;
    WheelSpinTest() {
        resetStatics();
        Random::seed(5);
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
        wheelObj = e.createObject("Wheel");
        wheel = wheelObj->addComponent<WheelSpin>();
        e.tick();
    }
    // The body runs before the member engine is destroyed, so the statics are reset while it still
    // exists.
    ~WheelSpinTest() override { resetStatics(); }
    static bool isPrize(int v) { return v == 100 || v == 200 || v == 500; }
};

TEST_F(WheelSpinTest, APressTurnsForThreeSecondsThenPaysOnePrize) {
    wheel->StartSpinningWithParams();
    EXPECT_TRUE(wheel->isSpinning);
    EXPECT_EQ(wheel->currentSpeed, 500);
    e.runSeconds(1);
    EXPECT_NEAR(wheelObj->rect().localRotation(), 500, 10);
    EXPECT_EQ(wallet->currentCoins, 1000);
    e.runSeconds(1.9);
    EXPECT_TRUE(wheel->isSpinning);
    e.runSeconds(0.2);
    EXPECT_FALSE(wheel->isSpinning);
    EXPECT_TRUE(isPrize(wallet->currentCoins - 1000));
    EXPECT_NEAR(wheelObj->rect().localRotation(), 1497.75f, 10);  // about four turns, then halts
    float stopped = wheelObj->rect().localRotation();
    e.runSeconds(1);
    EXPECT_EQ(wheelObj->rect().localRotation(), stopped);
    EXPECT_NEAR(wheel->currentSpeed, 498.5f, 0.1f);
}

// Each press schedules its own stop: presses at 0 s and 1 s pay at 3 s and 4 s, and the checks
// fall at 3.05 s and 4.05 s. The second press also puts the speed back to 500.
TEST_F(WheelSpinTest, TwoPressesPayTwoPrizes) {
    wheel->StartSpinningWithParams();
    e.runSeconds(1);
    wheel->StartSpinningWithParams();
    EXPECT_EQ(wheel->currentSpeed, 500);
    e.runSeconds(2.05);
    int afterFirst = wallet->currentCoins;
    EXPECT_TRUE(isPrize(afterFirst - 1000));
    EXPECT_FALSE(wheel->isSpinning);  // the first stop halts the wheel
    e.runSeconds(1);
    EXPECT_TRUE(isPrize(wallet->currentCoins - afterFirst));
}

// From speed 1, losing 0.5 a second, the wheel halts after 2 s, having turned 1 x 2 / 2 = 1
// degree. The prize hangs on the 5 s delay and not on the halt, so it is still unpaid at 2.1 s.
TEST_F(WheelSpinTest, ASlowSpinRunsDownToZeroAndStillPaysAtItsTime) {
    wheel->StartSpinning(1, 5);
    e.runSeconds(2.1);
    EXPECT_FALSE(wheel->isSpinning);
    EXPECT_EQ(wheel->currentSpeed, 0);
    EXPECT_NEAR(wheelObj->rect().localRotation(), 1, 0.05);
    EXPECT_EQ(wallet->currentCoins, 1000);
    e.runSeconds(3);
    EXPECT_TRUE(isPrize(wallet->currentCoins - 1000));
}

TEST_F(WheelSpinTest, WithoutAWalletThePrizeIsStillStored) {
    e.destroy(wallet->gameObject());
    e.tick();
    wheel->StartSpinning(500, 0.5f);
    e.runSeconds(1);
    EXPECT_FALSE(wheel->isSpinning);
    EXPECT_TRUE(isPrize(ledger().balance(Purse::Coins) - 1000));
}

// A prize the store refuses is not celebrated: no coins fly to a counter that would not keep them.
TEST_F(WheelSpinTest, APrizeTheStoreRefusesIsNeitherPaidNorCelebrated) {
    Object* canvas = e.createObject("Canvas");
    canvas->rect().setSizeDelta({1920, 1080});
    wheelObj->setParent(canvas);
    Object* counter = e.createObject("Counter", canvas);
    auto* fx = e.createObject("Cheer", canvas)->addComponent<CelebrationEffect>();
    fx->counter = counter;
    wheel->celebration = fx;
    e.tick();
    // The refused round comes first, so the second also shows that a failed prize does not block
    // the next one.
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse);
        static_cast<MemoryStore&>(e.store()).setFailWrites(refuse);
        int before = wallet->currentCoins;
        wheel->StartSpinning(500, 0.5f);
        // Just past the 0.5 s stop, while the cheer of a paid prize is still running.
        e.runSeconds(0.55);
        EXPECT_EQ(fx->IsPlaying(), !refuse);
        EXPECT_EQ(wallet->currentCoins == before, refuse);
        // The notice may not exist at all, hence the null check; if it is left from the refused
        // round, it must be inactive by now.
        Object* notice = canvas->findChild("SaveFailed");
        EXPECT_EQ(notice && notice->activeInHierarchy(), refuse);
        e.runSeconds(5);
    }
}

}  // namespace
