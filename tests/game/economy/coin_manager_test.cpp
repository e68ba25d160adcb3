// The wallet: the ledger's coins as scenes see them; subscribers, scene loads and restarts.
#include <gtest/gtest.h>

#include <climits>

#include "game/economy/CoinManager.h"
#include "game/economy/CoinUIManager.h"
#include "game/economy/Ledger.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/ui.h"

using namespace jl;

namespace {

// A store that outlives an engine, so a second engine can play the next run.
class SharedStore : public SettingsStore {
public:
    // The engine owns this wrapper and takes it down with itself, while the shared pointer keeps
    // the values alive for the next run. The save counter may be null when a test does not count
    // saves.
    explicit SharedStore(std::shared_ptr<MemoryStore> m, int* saves) : m_(std::move(m)), saves_(saves) {}
    bool hasKey(const std::string& k) const override { return m_->hasKey(k); }
    int getInt(const std::string& k, int d) const override { return m_->getInt(k, d); }
    std::string getString(const std::string& k, const std::string& d) const override { return m_->getString(k, d); }
    std::optional<PrefValue> get(const std::string& k) const override { return m_->get(k); }
    bool setInt(const std::string& k, int v) override { return m_->setInt(k, v); }
    bool setString(const std::string& k, const std::string& v) override { return m_->setString(k, v); }
    bool deleteKey(const std::string& k) override { return m_->deleteKey(k); }
    // Values are in the MemoryStore as soon as they are set, so there is nothing to flush; a save
    // is only counted.
    bool save() override {
        if (saves_) ++*saves_;
        return true;
    }
    // A commit leaves the counter alone: saves_ moves only when save() is called.
    bool commit(const Batch& b) override { return m_->commit(b); }
    std::vector<std::string> keys() const override { return m_->keys(); }

private:
    std::shared_ptr<MemoryStore> m_;
    int* saves_;
};

class Listener : public Component {
    JL_COMPONENT(Listener)
public:
    std::vector<int> heard;
    // Runs after the value is recorded, so a test can look at other state at the very moment of
    // the notification.
    std::function<void()> also;
    void OnCoins(int v) {
        heard.push_back(v);
        if (also) also();
    }
    // Stores the value negated, so one list shows which of the two methods was called.
    void Other(int v) { heard.push_back(-v); }
};

// Passes no purchases along, so a negative amount is refused; zero and rewards go through.
bool pay(int amount) { return ledger().paid(Purse::Coins, "test", amount); }

// One run of the game over a given store. The statics are reset at both ends, so a second run in
// the same test can learn the balance only from the store. The destructor's reset happens while
// the engine still exists, because members are destroyed after the body.
struct WalletRun {
    Engine e;
    WalletRun(std::shared_ptr<MemoryStore> mem, int* saves = nullptr) {
        resetStatics();
        e.setStore(std::make_unique<SharedStore>(std::move(mem), saves));
    }
    ~WalletRun() { resetStatics(); }
    CoinManager* wallet(const char* name = "Wallet") {
        return e.createObject(name)->addComponent<CoinManager>();
    }
    Text* label(CoinManager*) {
        Object* o = e.createObject("Label");
        Text* t = o->addComponent<Text>();
        // A marker text: if it is still there later, the label never wrote a balance.
        t->text = "scene";
        o->addComponent<CoinUIManager>()->coinText = t;
        return t;
    }
};

class CoinManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryStore> mem = std::make_shared<MemoryStore>();
    // Starts at 0 for each test, since gtest builds a new fixture object every time.
    int saves = 0;
};

TEST_F(CoinManagerTest, FirstRunHasThousandAndWritesNothingUntilTheFirstChange) {
    WalletRun r(mem, &saves);
    CoinManager* w = r.wallet();
    Text* t = r.label(w);
    r.e.tick();
    EXPECT_EQ(w->currentCoins, 1000);
    EXPECT_EQ(t->text, "1000");
    EXPECT_FALSE(mem->hasKey("CurrentCoins"));
    EXPECT_EQ(saves, 0);
    // The missing key counts as 1000, so the first stored balance is 1000 + 500 = 1500.
    pay(500);
    EXPECT_EQ(mem->getInt("CurrentCoins"), 1500);
    EXPECT_EQ(t->text, "1500");
    EXPECT_EQ(saves, 1);
}

TEST_F(CoinManagerTest, SubscribersHearTheNewBalanceOnlyOnceItIsSaved) {
    WalletRun r(mem, &saves);
    CoinManager* w = r.wallet();
    Listener* l = r.e.createObject("L")->addComponent<Listener>();
    std::vector<int> seen;
    // Packs two facts into one number: 1000 coins with one save done gives 1000 * 10 + 1 = 10001,
    // while a subscriber called before the save would record 10000.
    l->also = [&] { seen.push_back(w->currentCoins * 10 + saves); };
    w->OnCoinChanged.add(l, &Listener::OnCoins);
    pay(0);  // still notifies and saves
    pay(-200);  // buys nothing: refused
    EXPECT_EQ(l->heard, (std::vector<int>{1000}));
    EXPECT_EQ(seen, (std::vector<int>{10001}));  // saved before the subscriber ran
    EXPECT_EQ(saves, 1);
}

TEST_F(CoinManagerTest, ClearCoinsDeletesTheKeyWithoutSavingAndNextRunStartsAtThousand) {
    mem->setInt("CurrentCoins", 4242);
    {
        // The inner scope ends the first engine before the second run starts on the same memory.
        WalletRun r(mem, &saves);
        CoinManager* w = r.wallet();
        EXPECT_EQ(w->currentCoins, 4242);
        Listener* l = r.e.createObject("L")->addComponent<Listener>();
        w->OnCoinChanged.add(l, &Listener::OnCoins);
        w->ClearCoins();
        EXPECT_EQ(w->currentCoins, 1000);
        EXPECT_EQ(l->heard, (std::vector<int>{1000}));
        EXPECT_FALSE(mem->hasKey("CurrentCoins"));
        EXPECT_EQ(saves, 0);
    }
    WalletRun r2(mem);
    EXPECT_EQ(r2.wallet()->currentCoins, 1000);
}

TEST_F(CoinManagerTest, BalanceSurvivesARestart) {
    {
        WalletRun r(mem);
        r.wallet();
        pay(600);
    }
    WalletRun r2(mem);
    EXPECT_EQ(r2.wallet()->currentCoins, 1600);
}

TEST_F(CoinManagerTest, SecondWalletRemovesItselfAndTheFirstSurvivesSceneLoads) {
    WalletRun r(mem);
    Engine& e = r.e;
    e.registerScene("A", [](Engine& en, Scene&) {
        en.createObject("Wallet")->addComponent<CoinManager>();
        return true;
    });
    e.registerScene("B", [](Engine& en, Scene&) {
        en.createObject("Wallet2")->addComponent<CoinManager>();
        Object* o = en.createObject("Label");
        Text* t = o->addComponent<Text>();
        o->addComponent<CoinUIManager>()->coinText = t;
        return true;
    });
    // Scenes are numbered in the order they were registered, so 0 is A.
    e.loadSceneNow(0);
    Ref<CoinManager> first = CoinManager::Instance();
    ASSERT_TRUE(first);
    // Makes the balance 1250, which differs from the starting 1000; a fresh wallet in scene B
    // could not show it by chance.
    pay(250);
    e.loadScene("B");
    // loadScene only asks for the change, so frames must run before the new scene can be checked.
    e.runFrames(3);
    EXPECT_TRUE(first);
    EXPECT_EQ(CoinManager::Instance(), first);
    EXPECT_EQ(e.findByPath("/Wallet2"), nullptr);
    EXPECT_EQ(e.findAll<CoinManager>().size(), 1u);
    // The label of the later scene shows the carried-over balance.
    EXPECT_EQ(e.findByPath("/Label")->getComponent<Text>()->text, "1250");
}

TEST_F(CoinManagerTest, LabelWithoutAWalletKeepsItsSceneText) {
    WalletRun r(mem);
    Text* t = r.label(nullptr);
    r.e.tick();
    EXPECT_EQ(t->text, "scene");
}

TEST_F(CoinManagerTest, DestroyedLabelStopsFollowing) {
    WalletRun r(mem);
    CoinManager* w = r.wallet();
    Text* t = r.label(w);
    r.e.tick();
    EXPECT_EQ(w->OnCoinChanged.count(), 1);
    r.e.destroy(t->gameObject());
    // The subscription is checked only after a tick, which lets the destruction take effect.
    r.e.tick();
    EXPECT_EQ(w->OnCoinChanged.count(), 0);
    pay(5);
    EXPECT_EQ(w->currentCoins, 1005);
}

TEST_F(CoinManagerTest, UnsubscribeByOwnerAndMethod) {
    WalletRun r(mem);
    CoinManager* w = r.wallet();
    Listener* l = r.e.createObject("L")->addComponent<Listener>();
    w->OnCoinChanged.add(l, &Listener::OnCoins);
    w->OnCoinChanged.add(l, &Listener::Other);
    w->OnCoinChanged.remove(l, &Listener::OnCoins);
    w->OnCoinChanged.remove(l, &Listener::OnCoins);  // not there: nothing
    pay(1);
    // Other hears 1001 and stores -1001; had OnCoins still been subscribed, a positive 1001 would
    // be in the list as well.
    EXPECT_EQ(l->heard, (std::vector<int>{-1001}));
}

TEST_F(CoinManagerTest, FaultySubscriberDoesNotLoseTheSave) {
    WalletRun r(mem);
    CoinManager* w = r.wallet();
    Object* o = r.e.createObject("Broken");
    o->addComponent<CoinUIManager>();  // no label set
    Listener* l = r.e.createObject("L")->addComponent<Listener>();
    // The label subscribes during this tick, so it stands ahead of the listener added below. The
    // listener hearing 1010 then shows that a fault in an earlier subscriber does not cut off
    // later ones.
    r.e.tick();
    w->OnCoinChanged.add(l, &Listener::OnCoins);
    LogCapture log;
    pay(10);
    EXPECT_EQ(l->heard, (std::vector<int>{1010}));
    EXPECT_EQ(mem->getInt("CurrentCoins"), 1010);
    EXPECT_TRUE(log.contains(LogLevel::Error, "OnCoinChanged"));
}

}  // namespace
