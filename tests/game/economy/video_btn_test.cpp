// The coin unlock button, and the wallet's payment that commits with what it buys.
#include <gtest/gtest.h>

#include "game/economy/CoinManager.h"
#include "game/economy/Ledger.h"
#include "game/economy/VideoBtn.h"
#include "support/shop_fixture.h"
#include "engine/engine.h"
#include "game/flow/UIManager.h"

using namespace jl;
using jl::test::press;
using jl::test::RecordingStore;

namespace {

// Listens to the wallet's coin notices and keeps each value in the order it came, so a test can
// check both how many notices there were and what each one carried.
class CoinWatcher : public Component {
    JL_COMPONENT(CoinWatcher)
public:
    std::vector<int> heard;
    // Optional hook that runs inside the notice, after the value is recorded, so a test can look
    // at the store and the button at that very moment. Left empty, it is skipped.
    std::function<void()> also;
    void On(int v) {
        heard.push_back(v);
        if (also) also();
    }
};

class VideoBtnTest : public jl::test::RecordingStoreTest {
protected:
    CoinManager* wallet = nullptr;
    Object* popup = nullptr;
    Object* canvas = nullptr;

    // Must run before item(), which hangs its slots on the canvas made here. The balance is stored
    // before the wallet exists, so the wallet can find it however early it reads. A negative count
    // stores nothing and leaves the wallet to its own starting balance. Nothing ticks here: each
    // test does that once its locks are in place.
    void scene(int coins) {
        if (coins >= 0) store->setInt("CurrentCoins", coins);
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
        canvas = e.createObject("Canvas");
        auto* ui = e.createObject("UI", canvas)->addComponent<UIManager>();
        popup = e.createObject("Popup", canvas);
        // Hidden from the start, so a popup seen active later can only have been opened by the
        // press.
        popup->setActive(false);
        ui->notEnoughMoneyPopup = popup;
    }
    // An item slot: the picture first (or a hidden first child and the picture second), then the lock.
    Object* item(const char* sprite, bool pictureSecond = false) {
        Object* slot = e.createObject("Slot", canvas);
        if (pictureSecond) {
            // This child has a sprite name of its own, so a lookup that ignored the active state
            // would take "hidden_sprite" as the item's key.
            Object* hidden = e.createObject("Other", slot);
            hidden->addComponent<Image>()->sprite = "hidden_sprite";
            hidden->setActive(false);
        }
        e.createObject("Picture", slot)->addComponent<Image>()->sprite = sprite;
        Object* lock = e.createObject("Lock", slot);
        lock->addComponent<Image>();
        lock->addComponent<Button>();
        lock->addComponent<VideoBtn>();
        // The lock is what tests press and watch; the slot is reached through parent().
        return lock;
    }
};

// The balance equals the price: 100 - 100 = 0, so the button's check must accept equality and not
// ask for more than the price.
TEST_F(VideoBtnTest, ExactlyOneHundredCoinsUnlockForGoodAndHideTheButton) {
    scene(100);
    Object* lock = item("bottle_gold");
    e.tick();
    ASSERT_TRUE(lock->activeSelf());
    EXPECT_EQ(lock->getComponent<VideoBtn>()->itemKey(), "bottle_gold");
    press(lock);
    EXPECT_EQ(wallet->currentCoins, 0);
    // The default of -1 tells a stored 0 from a balance that was never written.
    EXPECT_EQ(store->getInt("CurrentCoins", -1), 0);
    EXPECT_EQ(store->getInt("bottle_gold", 0), 1);
    EXPECT_FALSE(lock->activeSelf());
    EXPECT_FALSE(popup->activeSelf());
}

// Two locks for one item on screen (the item in two lists): the first paid tap unlocks it, and no tap
// on either, quick or late, pays again; the other lock goes when tapped.
TEST_F(VideoBtnTest, TwoLocksOfOneItemChargeOnce) {
    scene(1000);
    Object* a = item("mold_star");
    Object* b = item("mold_star");
    Object* other = item("mold_heart");
    // The slots are spread out so that a tap at one point falls on a single lock; left in one
    // place they would cover each other.
    a->parent()->rect().setAnchoredPosition({-300, 0});
    b->parent()->rect().setAnchoredPosition({300, 0});
    other->parent()->rect().setAnchoredPosition({0, 300});
    e.tick();
    auto tap = [this](Vec2 p) {
        e.input().queuePointerDown(p);
        e.input().queuePointerUp(p);
        e.tick();
    };
    tap({-300, 0});
    // The second tap lands where the first lock has just gone, so the balance stays at 1000 - 100
    // = 900.
    tap({-300, 0});
    EXPECT_EQ(wallet->currentCoins, 900);
    EXPECT_FALSE(a->activeSelf());
    // The unlock does not reach across to the second lock: it stays on screen until it is tapped
    // itself, which hides it without a charge.
    ASSERT_TRUE(b->activeSelf());
    tap({300, 0});
    tap({300, 0});
    press(b);  // and a press that a scene binding makes
    EXPECT_EQ(wallet->currentCoins, 900);
    EXPECT_EQ(store->writesOf("CurrentCoins").size(), 2u);  // the starting balance and one payment
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(other->activeSelf());
}

TEST_F(VideoBtnTest, PaymentAndUnlockAreOneDurableStep) {
    scene(250);
    Object* lock = item("mold_star");
    e.tick();
    // Drops the commit of the starting balance, so the counts below cover the press alone.
    store->commits.clear();
    press(lock);
    // One commit carries both, payment first: a kill lands before it or after it, never between.
    ASSERT_EQ(store->writesOf("mold_star").size(), 1u);
    // Each entry lists the keys of one commit in the order they were written, so this checks the
    // grouping and the order together.
    EXPECT_EQ(store->writesOf("mold_star")[0], (std::vector<std::string>{"CurrentCoins", "mold_star"}));
    EXPECT_EQ(store->writesOf("CurrentCoins").size(), 1u);
}

TEST_F(VideoBtnTest, SubscribersHearThePaymentBeforeTheButtonHides) {
    scene(300);
    Object* lock = item("topping_heart");
    auto* w = e.createObject("Watcher")->addComponent<CoinWatcher>();
    e.tick();
    // Subscribed after the first tick, so nothing announced during start-up could be counted as a
    // payment.
    wallet->OnCoinChanged.add(w, &CoinWatcher::On);
    bool flagWhenHeard = false, shownWhenHeard = false;
    w->also = [&] {
        flagWhenHeard = store->getInt("topping_heart", 0) == 1;
        shownWhenHeard = lock->activeSelf();
    };
    press(lock);
    // One notice, carrying the new balance (300 - 100 = 200) and not the amount spent.
    EXPECT_EQ(w->heard, (std::vector<int>{200}));
    EXPECT_TRUE(flagWhenHeard);   // stored with the payment
    EXPECT_TRUE(shownWhenHeard);  // the button goes only after
    EXPECT_FALSE(lock->activeSelf());
}

TEST_F(VideoBtnTest, NinetyNineCoinsOpenThePopupAndALaterPressStillUnlocks) {
    scene(99);
    Object* lock = item("bottle_gold");
    e.tick();
    store->commits.clear();
    LogCapture log;
    press(lock);
    EXPECT_TRUE(popup->activeSelf());
    EXPECT_EQ(wallet->currentCoins, 99);
    EXPECT_TRUE(store->commits.empty());
    EXPECT_TRUE(lock->activeSelf());
    EXPECT_FALSE(log.contains("金币不足"));  // the button checks first; the wallet is not asked
    ledger().pay(Purse::Coins, "test", 1);
    press(lock);
    EXPECT_EQ(wallet->currentCoins, 0);
    EXPECT_FALSE(lock->activeSelf());
    EXPECT_EQ(store->getInt("bottle_gold", 0), 1);
}

// The wallet may lower its balance and tell its listeners only once the commit has succeeded; done
// the other way round, the balance here would read 400 with nothing stored.
TEST_F(VideoBtnTest, ARefusedWriteTakesNoCoinsAndUnlocksNothing) {
    scene(500);
    Object* lock = item("bottle_gold");
    auto* w = e.createObject("Watcher")->addComponent<CoinWatcher>();
    e.tick();
    wallet->OnCoinChanged.add(w, &CoinWatcher::On);
    store->setFailWrites(true);
    press(lock);
    store->setFailWrites(false);
    EXPECT_EQ(wallet->currentCoins, 500);
    EXPECT_TRUE(w->heard.empty());
    EXPECT_EQ(store->getInt("bottle_gold", 0), 0);
    EXPECT_EQ(store->getInt("CurrentCoins", 0), 500);
    EXPECT_TRUE(lock->activeSelf());
    press(lock);  // and it works once the store takes writes again
    EXPECT_EQ(wallet->currentCoins, 400);
    EXPECT_FALSE(lock->activeSelf());
}

TEST_F(VideoBtnTest, UnlockedItemShowsNoLockAndSharesItsUnlockBySpriteName) {
    // Stored before any lock exists, as if bought in an earlier run, so the locks find it when
    // they start.
    store->setInt("bottle_gold", 1);
    scene(1000);
    Object* a = item("bottle_gold");
    Object* b = item("bottle_gold", true);  // picture second: the hidden first child is passed over
    Object* c = item("bottle_blue");
    e.tick();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_TRUE(c->activeSelf());
    EXPECT_EQ(c->getComponent<VideoBtn>()->itemKey(), "bottle_blue");
}

// Without a picture there is no sprite name to use as a key, so the lock reports one error and
// attaches no click listener.
TEST_F(VideoBtnTest, ALockWithoutAnItemPictureIsLoggedAndLeftAlone) {
    scene(1000);
    Object* slot = e.createObject("Bare", canvas);
    Object* lock = e.createObject("Lock", slot);
    lock->addComponent<Button>();
    lock->addComponent<VideoBtn>();
    LogCapture log;
    e.tick();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(lock->activeSelf());
    EXPECT_EQ(lock->getComponent<Button>()->onClick.listenerCount(), 0);
}

}  // namespace
