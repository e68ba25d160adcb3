// The reward celebration: coins fly to the counter and are gone when it ends, the counter's number
// counts up to the balance through the label's owner (never over a newer balance), the sounds play
// once each, and the pieces never take a tap meant for the button under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/audio_recorder.h"
#include "game/economy/CoinManager.h"
#include "game/economy/CoinUIManager.h"
#include "game/economy/Ledger.h"
#include "engine/app_settings.h"
#include "engine/settings_store.h"
#include "game/panels/CelebrationEffect.h"
#include "game/panels/ReduceMotion.h"
#include "game/panels/UIButtonElasticBounce.h"
#include "support/workshop_test_util.h"

using namespace jl;

namespace {

class CelebrationEffectTest : public test::EngineTest {
protected:
    test::AudioRecorder audio;
    Object* reward = nullptr;
    Object* counter = nullptr;
    Text* amount = nullptr;
    CelebrationEffect* fx = nullptr;
    int finished = 0;

    void SetUp() override {
        reward = make("Reward", nullptr, {0, -200}, {160, 96});
        reward->addComponent<Button>();
        counter = make("Counter", nullptr, {400, 250}, {160, 60});
        amount = counter->addComponent<Text>();
        e.store().setInt("CurrentCoins", 1500);
        e.createObject("Wallet")->addComponent<CoinManager>();
        counter->addComponent<CoinUIManager>()->coinText = amount;
        fx = with<CelebrationEffect>("Celebration");  // made last: drawn on top
        fx->origin = reward;
        fx->counter = counter;
        fx->counterText = amount;
        fx->burstClip = "sfx_cheer";
        fx->coinClip = "sfx_coins";
        fx->onFinished.addListener([this] { ++finished; });
        e.runFrames(1);
    }
    int pieces() const { return fx->gameObject()->childCount(); }
};

TEST_F(CelebrationEffectTest, CoinsFlyToTheCounterAndTheEffectEndsWithTheBalanceShown) {
    fx->PlayAmount(500);
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_EQ(pieces(), fx->sparkCount + fx->coinCount);
    EXPECT_EQ(amount->text, "1000");  // the balance before the reward, counted up as coins land
    EXPECT_EQ(audio.played, std::vector<std::string>{"sfx_cheer"});

    e.runSeconds(fx->flyTime + fx->coinStagger * 3.5);  // some coins are in
    int shown = std::stoi(amount->text);
    EXPECT_GT(shown, 1000);
    EXPECT_LT(shown, 1500);
    EXPECT_GT(counter->rect().localScale().x, 1.f);  // the counter bumps as they land

    e.runSeconds(3);
    EXPECT_FALSE(fx->IsPlaying());
    e.runFrames(1);  // destroys take effect at the end of the frame
    EXPECT_EQ(pieces(), 0);
    EXPECT_EQ(amount->text, "1500");
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(counter->rect().localScale().x, 1.f);
    EXPECT_EQ(audio.played, (std::vector<std::string>{"sfx_cheer", "sfx_coins"}));  // one clink, not eight
}

TEST_F(CelebrationEffectTest, ANewerBalanceDuringTheFlightIsCountedToo) {
    fx->PlayAmount(500);
    e.runSeconds(0.3);
    ledger().pay(Purse::Coins, "lucky wheel", 800);  // the wallet changed again meanwhile
    int shown = std::stoi(amount->text);
    EXPECT_GE(shown, 1800);
    EXPECT_LT(shown, 2300);
    e.runSeconds(3);
    EXPECT_EQ(amount->text, "2300");
}

TEST_F(CelebrationEffectTest, ASecondRewardWhileCountingDoesNotCountTheCoinsAgain) {
    fx->PlayAmount(500);
    e.runSeconds(0.2);
    fx->PlayAmount(500);  // a double tap on the paying button: the wallet paid once
    EXPECT_EQ(amount->text, "1000");
    e.runSeconds(3);
    EXPECT_EQ(amount->text, "1500");
    EXPECT_EQ(finished, 1);
}

TEST_F(CelebrationEffectTest, ACounterNoWalletLabelOwnsIsLeftAsItIs) {
    Text* other = make("Other", nullptr, {-400, 250}, {160, 60})->addComponent<Text>();
    other->text = "---";
    fx->counterText = other;
    fx->PlayAmount(500);
    EXPECT_EQ(other->text, "---");
    EXPECT_EQ(amount->text, "1500");
    e.runSeconds(3);
    EXPECT_EQ(other->text, "---");
    EXPECT_EQ(finished, 1);
}

TEST_F(CelebrationEffectTest, WithoutACounterOrAsABurstNoCoinFlies) {
    for (bool burstOnly : {false, true}) {
        SCOPED_TRACE(burstOnly ? "Burst" : "no counter");
        audio.played.clear();
        fx->counter = burstOnly ? counter : nullptr;
        if (burstOnly) fx->Burst();
        else fx->PlayAmount(500);
        EXPECT_EQ(pieces(), fx->sparkCount);
        EXPECT_EQ(amount->text, "1500");
        e.runSeconds(2);
        e.runFrames(1);
        EXPECT_EQ(pieces(), 0);
        EXPECT_EQ(audio.played, std::vector<std::string>{"sfx_cheer"});
    }
    EXPECT_EQ(finished, 2);
}

TEST_F(CelebrationEffectTest, HiddenMidwayItLeavesNothingBehind) {
    fx->PlayAmount(500);
    e.runSeconds(fx->flyTime + 0.1);
    fx->gameObject()->setActive(false);
    e.runFrames(1);
    EXPECT_EQ(pieces(), 0);
    EXPECT_FALSE(fx->IsPlaying());
    EXPECT_EQ(amount->text, "1500");
    EXPECT_FLOAT_EQ(counter->rect().localScale().x, 1.f);
    fx->Play();  // an inactive effect starts nothing
    EXPECT_EQ(pieces(), 0);
}

TEST_F(CelebrationEffectTest, ATapThroughTheFlyingPiecesReachesTheButtonUnderThem) {
    int clicks = 0;
    reward->getComponent<Button>()->onClick.addListener([&] { ++clicks; });
    fx->Play();
    e.runFrames(2);
    e.input().queuePointerDown({0, -200});
    e.tick();
    e.input().queuePointerUp({0, -200});
    e.tick();
    EXPECT_EQ(clicks, 1);
}

}  // namespace

// Less motion: the system's wish or the drawer's kept setting (which wins) turns the celebration
// into one short fade at the counter: nothing flies, the counter shows the new amount at once.
TEST_F(CelebrationEffectTest, LessMotionIsOneShortFadeAtTheCounterWithTheAmountShownAtOnce) {
    struct Case {
        bool system;
        int stored;  // -1: nothing stored
        bool reduced;
    } cases[] = {{false, -1, false}, {true, -1, true}, {false, 1, true}, {true, 0, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + std::to_string(c.stored));
        appSettings().systemReducesMotion = c.system;
        if (c.stored < 0) e.store().deleteKey("ReduceMotion");
        else e.store().setInt("ReduceMotion", c.stored);
        EXPECT_EQ(reduceMotion(), c.reduced);
        int before = std::stoi(amount->text);
        ledger().pay(Purse::Coins, "finished card", 100);
        fx->PlayAmount(100);
        if (!c.reduced) {
            EXPECT_EQ(pieces(), fx->sparkCount + fx->coinCount);
        } else {
            ASSERT_EQ(pieces(), 1);
            Object* piece = fx->gameObject()->child(0);
            Vec3 at = piece->rect().worldPosition();
            EXPECT_EQ(amount->text, std::to_string(before + 100));  // at once
            for (int f = 0; f < 20; ++f) {
                e.runFrames(1);
                if (piece->isDestroyed() || !fx->IsPlaying()) break;
                EXPECT_NEAR(piece->rect().worldPosition().x, at.x, 1e-3);  // in place: it only fades
                EXPECT_NEAR(piece->rect().worldPosition().y, at.y, 1e-3);
            }
            EXPECT_NEAR(at.x, 400, 1);  // at the counter
            EXPECT_NEAR(at.y, 250, 1);
        }
        e.runSeconds(c.reduced ? kReducedFadeSeconds + 0.05 : 3.5);
        EXPECT_FALSE(fx->IsPlaying());
        e.runFrames(1);
        EXPECT_EQ(pieces(), 0);
        EXPECT_EQ(amount->text, std::to_string(before + 100));
    }
    appSettings().systemReducesMotion = false;
}

// Less motion: a press dims the button a moment instead of squashing it and springing it back.
TEST_F(CelebrationEffectTest, LessMotionTurnsTheButtonsBounceIntoADim) {
    Object* b = make("Bouncy", nullptr, {-400, 0}, {200, 120});
    b->addComponent<Image>();
    b->addComponent<Button>();
    b->addComponent<UIButtonElasticBounce>();
    e.runFrames(1);
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        e.store().setInt("ReduceMotion", reduced ? 1 : 0);
        e.input().queuePointerDown({-400, 0});
        e.runSeconds(0.1);
        if (reduced) {
            EXPECT_FLOAT_EQ(b->rect().localScale().x, 1);
            EXPECT_LT(b->getComponent<Image>()->color.a, 0.8f);
        } else {
            EXPECT_LT(b->rect().localScale().x, 0.99f);
        }
        e.input().queuePointerUp({-400, 0});
        e.runSeconds(1);
        EXPECT_FLOAT_EQ(b->rect().localScale().x, 1);
        EXPECT_FLOAT_EQ(b->getComponent<Image>()->color.a, 1);
    }
    e.store().deleteKey("ReduceMotion");
}
