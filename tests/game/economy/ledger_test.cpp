// The ledger: both purses, every payment in one commit with what it buys, nothing changed and the
// child told when the store refuses, the price table's checks, and a real store on a full disk.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/economy/CoinManager.h"
#include "game/economy/Ledger.h"
#include "game/panels/SaveFailedNotice.h"
#include "platform/sqlite/sqlite_store.h"

using namespace jl;
namespace fs = std::filesystem;

namespace {

// Counts commits, so a payment can be seen to be exactly one.
class CountingStore : public MemoryStore {
public:
    std::vector<std::vector<std::string>> commits;  // the keys of each commit that held
    bool commit(const Batch& b) override {
        // A refused commit is passed on and leaves no record, so the list holds only writes that
        // took effect.
        if (!MemoryStore::commit(b)) return false;
        std::vector<std::string> keys;
        // Keeps the order of the batch, because a test checks that the purse's own key comes
        // first.
        for (auto& op : b.ops()) keys.push_back(op.key);
        commits.push_back(keys);
        return true;
    }
};

class Follower : public Component {
    JL_COMPONENT(Follower)
public:
    std::vector<int> heard;
    void On(int v) { heard.push_back(v); }
};

struct LedgerFixture : ::testing::Test {
    Engine e;
    // Not owned: the engine holds the store, and this pointer is valid as long as e keeps it.
    CountingStore* store = nullptr;
    Object* canvas = nullptr;
    Follower* coins = nullptr;
    Follower* stars = nullptr;
    void SetUp() override {
        resetStatics();
        auto s = std::make_unique<CountingStore>();
        // Taken before the move below, which leaves s empty.
        store = s.get();
        e.setStore(std::move(s));
        // The canvas is made by the scene itself, since the picture for a failed save is looked
        // for among its children.
        e.registerScene("S", [this](Engine& en, Scene&) {
            canvas = en.createObject("Canvas");
            canvas->rect().setSizeDelta({1920, 1080});
            return true;
        });
        e.loadSceneNow(0);
        // One follower for each purse, so a payment that notifies the wrong purse is seen.
        coins = canvas->addComponent<Follower>();
        stars = e.createObject("Stars")->addComponent<Follower>();
        ledger().onChanged(Purse::Coins).add(coins, &Follower::On);
        ledger().onChanged(Purse::Stars).add(stars, &Follower::On);
    }
    // Runs before the fixture's members are destroyed, so the statics are reset while the engine
    // still exists.
    void TearDown() override { resetStatics(); }
    // Gives null both when the picture was never made and when it is hidden, so a single check
    // covers "not on screen".
    Object* notice() const {
        Object* o = canvas->findChild("SaveFailed");
        return o && o->activeInHierarchy() ? o : nullptr;
    }
};

TEST_F(LedgerFixture, APaymentCommitsTheBalanceWithWhatItBuysThenTellsTheFollowers) {
    using R = Ledger::Result;
    // An empty start means the key is missing, which is not the same as zero: coins then count
    // from 1000 and stars from 0, so a reward of 500 coins gives 1500 and one of 10 stars gives
    // 10.
    struct Case {
        const char* what;
        Purse purse;
        std::optional<int> start;
        int amount;
        SettingsStore::Batch buys;
        R result;
        int balance;
    } cases[] = {
        {"a reward to a new player", Purse::Coins, {}, 500, {}, R::Paid, 1500},
        {"a skin for the whole balance", Purse::Coins, 500, -500, SettingsStore::Batch().setInt("hat", 1), R::Paid, 0},
        {"one coin short", Purse::Coins, 499, -500, SettingsStore::Batch().setInt("hat", 1), R::Short, 499},
        {"coins out with nothing bought", Purse::Coins, 1000, -100, {}, R::Short, 1000},
        {"a reward past the largest balance stops there", Purse::Coins, INT_MAX - 100, 2000, {}, R::Paid, INT_MAX},
        {"a grant that names the balance cannot set it", Purse::Coins, 1000, 100,
         SettingsStore::Batch().setInt("CurrentCoins", 99999).setInt("Day1", 1), R::Paid, 1100},
        {"stars to a new panel", Purse::Stars, {}, 10, {}, R::Paid, 10},
        {"stamina for the last stars", Purse::Stars, 10, -10, SettingsStore::Batch().setInt("TiLi", 11), R::Paid, 0},
        {"a star short", Purse::Stars, 9, -10, SettingsStore::Batch().setInt("TiLi", 11), R::Short, 9},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // keys() returns a list of its own, so deleting while walking it does not disturb the
        // loop.
        for (auto& k : store->keys()) store->deleteKey(k);
        if (c.start) store->setInt(Ledger::keyOf(c.purse), *c.start);
        // Cleared after the starting balance is set, so what is recorded from here on comes from
        // the payment alone.
        store->commits.clear();
        coins->heard.clear();
        stars->heard.clear();
        LogCapture log;
        EXPECT_EQ(ledger().pay(c.purse, c.what, c.amount, c.buys), c.result);
        EXPECT_EQ(ledger().balance(c.purse), c.balance);
        Follower* f = c.purse == Purse::Coins ? coins : stars;
        Follower* other = c.purse == Purse::Coins ? stars : coins;
        EXPECT_TRUE(other->heard.empty());
        if (c.result == R::Paid) {
            ASSERT_EQ(store->commits.size(), 1u);
            EXPECT_EQ(store->commits[0].front(), Ledger::keyOf(c.purse));
            // Exactly one call, carrying the new balance rather than the amount paid.
            EXPECT_EQ(f->heard, std::vector<int>{c.balance});
            for (auto& op : c.buys.ops()) {
                // The purse's own key is left out because the payment's sum wins over a value the
                // batch names for it: 1000 + 100 gives 1100, not 99999. The other entries of that
                // batch, such as Day1, must still be stored.
                if (op.key == Ledger::keyOf(c.purse)) continue;
                EXPECT_EQ(store->getInt(op.key), op.i) << op.key;
            }
        } else {
            EXPECT_TRUE(store->commits.empty());
            EXPECT_TRUE(f->heard.empty());
            // The store was emptied for this case, so a key found here could only have come from
            // the refused purchase.
            for (auto& op : c.buys.ops()) EXPECT_FALSE(store->hasKey(op.key)) << op.key;
        }
        // Only a payment that buys nothing is a fault; a short purse is the child's everyday.
        EXPECT_EQ(log.count(LogLevel::Error), c.amount < 0 && c.buys.empty() ? 1 : 0);
        // The picture is for a store that refuses; a payment turned down as Short must not show
        // it.
        EXPECT_EQ(notice(), nullptr);
    }
}

TEST_F(LedgerFixture, ARefusedCommitChangesNothingSaysSoAndShowsThePicture) {
    struct Case {
        Purse purse;
        int amount;
        SettingsStore::Batch buys;
    } cases[] = {
        {Purse::Coins, 500, {}},
        {Purse::Coins, -100, SettingsStore::Batch().setInt("hat", 1)},
        {Purse::Stars, 35, SettingsStore::Batch().setInt("WEEK", 1)},
        {Purse::Stars, -10, SettingsStore::Batch().setInt("TiLi", 11)},
    };
    // Set once, outside the loop, because no case may change them. Both purses can afford their
    // case's price (100 of 1000 coins, 10 of 20 stars), so the refusal comes from the store and
    // not from a short purse.
    store->setInt("CurrentCoins", 1000);
    store->setInt("Coin", 20);
    for (auto& c : cases) {
        SCOPED_TRACE(c.amount);
        store->setFailWrites(true);
        LogCapture log;
        EXPECT_EQ(ledger().pay(c.purse, "a prize", c.amount, c.buys), Ledger::Result::NotSaved);
        // Writing works again before the checks, and the old balances must still be there: the
        // failed payment is not kept for later.
        store->setFailWrites(false);
        EXPECT_EQ(store->getInt("CurrentCoins"), 1000);
        EXPECT_EQ(store->getInt("Coin"), 20);
        for (auto& op : c.buys.ops()) EXPECT_FALSE(store->hasKey(op.key));
        EXPECT_TRUE(coins->heard.empty());
        EXPECT_TRUE(stars->heard.empty());
        EXPECT_TRUE(log.contains(LogLevel::Error, "没能保存：a prize")) << "the log says what was not saved";
        ASSERT_NE(notice(), nullptr);
        // Later siblings are drawn on top, so the picture has to be the canvas's last child.
        EXPECT_EQ(notice()->siblingIndex(), canvas->childCount() - 1) << "drawn over the screen";
        EXPECT_FALSE(notice()->getComponent<Image>()->raycastTarget) << "it must not take the child's taps";
        // The whole showing and fading time, with a tenth of a second to spare.
        e.runSeconds(SaveFailedNotice::kShowSeconds + SaveFailedNotice::kFadeSeconds + 0.1);
        EXPECT_EQ(notice(), nullptr) << "it goes by itself";
    }
    // One picture, shown again, not one more each time.
    int named = 0;
    // Counts by name and so finds a hidden picture too, which notice() would not. After four
    // refusals there must still be one child.
    for (int i = 0; i < canvas->childCount(); ++i) named += canvas->child(i)->name() == "SaveFailed";
    EXPECT_EQ(named, 1);
}

TEST_F(LedgerFixture, AWalletFollowsTheLedgerAndTheParentsResetGoesThroughIt) {
    store->setInt("CurrentCoins", 300);
    // Added after the balance is stored, so it has to read the 300 from the ledger when it starts.
    CoinManager* w = e.createObject("Wallet")->addComponent<CoinManager>();
    EXPECT_EQ(w->currentCoins, 300);
    ledger().pay(Purse::Coins, "reward", 200);
    EXPECT_EQ(w->currentCoins, 500);
    store->setFailWrites(true);
    ledger().pay(Purse::Coins, "reward", 200);
    // 500 and not 700: the wallet must not add up rewards by itself.
    EXPECT_EQ(w->currentCoins, 500) << "the wallet shows only what is stored";
    w->ClearCoins();
    EXPECT_EQ(w->currentCoins, 500) << "a reset the store refused leaves the coins";
    store->setFailWrites(false);
    w->ClearCoins();
    EXPECT_EQ(w->currentCoins, 1000);
    // The reset removes the key instead of writing 1000; a missing key reads as 1000.
    EXPECT_FALSE(store->hasKey("CurrentCoins"));
}

// ---------------------------------------------------------------- the price table

std::string shippedTable() {
    // Read from the source tree, so the tests check the table the game really ships with and must
    // be updated when its prices change.
    std::ifstream in(std::string(JL_SOURCE_DIR) + "/assets/scenes/prices.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(PriceTable, TheShippedTablePassesItsChecks) {
    PriceTable t;
    std::vector<std::string> errors;
    ASSERT_TRUE(PriceTable::parse(shippedTable(), &t, &errors)) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(t.finishedCard, 500);
    // Index 6 is the seventh and last sign-in day.
    EXPECT_EQ(t.signIn[6], 2000);
    EXPECT_EQ(t.wheelPrizes, (std::vector<int>{100, 200, 500}));
    EXPECT_EQ(t.starRaffle[1], 40);
}

TEST(PriceTable, AFaultyTableNamesEachFaultAndTheShippedPricesStay) {
    // Each case spoils one spot of a table that otherwise passes, so the fault reported first must
    // be the one named here. For example, 3000000000 is a whole number but larger than the
    // 2147483647 an int can hold, and the sign-in case drops one 800 so that six days remain.
    struct Case {
        const char* what;
        std::string from, to;  // replaced in the shipped table
        const char* fault;
    } cases[] = {
        {"a negative reward", "\"finishedCard\": 500", "\"finishedCard\": -500", "finishedCard"},
        {"a free unlock", "\"unlock\": 100", "\"unlock\": 0", "unlock"},
        {"a price as text", "\"staminaPrice\": 10", "\"staminaPrice\": \"10\"", "staminaPrice"},
        {"a fraction", "\"speedUp\": 800", "\"speedUp\": 800.5", "speedUp"},
        {"a huge prize", "\"requestMatched\": 100", "\"requestMatched\": 3000000000", "requestMatched"},
        {"six sign-in days", "800, 800, 800, 800, 800, 800, 2000", "800, 800, 800, 800, 800, 2000", "signIn"},
        {"a missing raffle", "\"starRaffle\"", "\"starRaffel\"", "starRaffle"},
        {"weights that do not add up", "\"weight\": 0.1", "\"weight\": 0.2", "wheel"},
        {"a zero weight", "\"weight\": 0.5", "\"weight\": 0", "wheel[0].weight"},
        {"not JSON", "{", "[", "not a JSON object"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = shippedTable();
        size_t at = text.find(c.from);
        // Stops the test if the shipped table no longer contains the text; otherwise the case
        // would go on with an unspoiled table.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        PriceTable t;
        // A marker that is neither the shipped 500 nor the spoiled value, so any write to the
        // table shows.
        t.finishedCard = 7;
        std::vector<std::string> errors;
        EXPECT_FALSE(PriceTable::parse(text, &t, &errors));
        EXPECT_EQ(t.finishedCard, 7) << "a faulty table fills nothing in";
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find(c.fault), std::string::npos) << errors[0];

        // The process id keeps test processes running side by side from sharing a file.
        std::string path = (fs::temp_directory_path() / ("jl_prices_" + std::to_string(::getpid()) + ".json")).string();
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(path) << text;
        Ledger l;
        PriceTable odd;
        // A third value for unlock, neither the shipped 100 nor the spoiled 0. It tells going back
        // to the shipped prices apart from merely keeping the ones set before.
        odd.unlock = 1;
        l.setPrices(odd);
        LogCapture log;
        EXPECT_FALSE(l.loadPrices(path));
        EXPECT_EQ(l.prices().unlock, 100) << "the shipped prices, not a half-read table";
        EXPECT_TRUE(log.contains(LogLevel::Error, c.fault));
        fs::remove(path);
    }
}

TEST(PriceTable, AScenesFolderBringsItsOwnTableAndAFolderWithoutOneTheShippedPrices) {
    std::string tmpl = (fs::temp_directory_path() / "jl_prices_XXXXXX").string();
    // mkdtemp replaces the X's in place, which is why it is given the string's own writable
    // buffer.
    std::string dir = ::mkdtemp(tmpl.data());
    std::string text = shippedTable();
    std::string from = "\"finishedCard\": 500";
    text.replace(text.find(from), from.size(), "\"finishedCard\": 650");
    std::ofstream(dir + "/prices.json") << text;
    Ledger l;
    l.loadFolderPrices(dir);
    EXPECT_EQ(l.prices().finishedCard, 650) << "the folder's table is what the game pays";
    fs::remove(dir + "/prices.json");
    LogCapture log;
    // The same ledger still holds 650 here, so getting 500 shows that a folder without a table
    // resets the prices and does not leave those of the previous folder.
    l.loadFolderPrices(dir);
    EXPECT_EQ(l.prices().finishedCard, 500);
    EXPECT_EQ(log.count(LogLevel::Error), 0) << "a folder of test scenes has no table, by design";
    fs::remove_all(dir);
}

// ---------------------------------------------------------------- a real store on a full disk

// A full disk (no file may grow) and a store the game may read but not write: no payment lands,
// none is reported paid, and the next start sees the world as it was.
TEST(LedgerOnDisk, ABrokenDiskLandsNoPaymentAndTheNextStartSeesTheOldWorld) {
    enum Disk { Full, ReadOnly };
    for (Disk disk : {Full, ReadOnly}) {
        SCOPED_TRACE(disk == Full ? "a full disk" : "a read-only store");
        std::string tmpl = (fs::temp_directory_path() / "jl_ledger_XXXXXX").string();
        std::string dir = ::mkdtemp(tmpl.data());
        std::string path = dir + "/prefs.db";
        {
            // The scope closes the database before the modes change and before the fork, since an
            // SQLite connection must not be carried into a child process.
            auto s = SqliteStore::open(path);
            ASSERT_TRUE(s->setInt("CurrentCoins", 1000));
            ASSERT_TRUE(s->setInt("Coin", 20));
        }
        // The folder loses its write permission as well as the files, because SQLite creates its
        // journal next to the database. The execute bits stay, as without them the files inside
        // could not be reached.
        if (disk == ReadOnly) {
            for (auto& f : fs::directory_iterator(dir)) fs::permissions(f.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        }
        // File size limits and user ids belong to the whole process, so they are changed in a
        // child and the test runner keeps its own. The child reports through its exit status and
        // leaves by _exit, which skips the runner's cleanup.
        pid_t pid = ::fork();
        if (pid == 0) {
            Log::setOutputEnabled(false);
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            ::getrlimit(RLIMIT_FSIZE, &lim);
            // The group is changed before the user, because a process that has given up root may
            // no longer change its group. Status 77 means that the condition could not be set up
            // here.
            if (disk == ReadOnly) {
                // Root ignores file modes: an ordinary user for the child.
                if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
                if (::access(path.c_str(), W_OK) == 0) ::_exit(77);
            }
            Engine e;
            // Opened before the size limit drops, so that only the payments meet the full disk.
            e.setStore(SqliteStore::open(path));
            rlimit none = lim;
            // Only the soft limit goes to zero; the hard limit stays, so the child can raise it
            // again later. With SIGXFSZ ignored, a write beyond the limit fails with an error
            // instead of ending the process.
            none.rlim_cur = 0;
            if (disk == Full && ::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(77);
            // One bit for each broken promise, so a single exit status can report several. All
            // five together make 31, which cannot be mistaken for the 77 used for skipping.
            int bad = 0;
            if (ledger().paid(Purse::Coins, "finished card", 500)) bad |= 1;
            if (ledger().paid(Purse::Coins, "skin", -500, SettingsStore::Batch().setInt("skinA", 1))) bad |= 2;
            if (ledger().paid(Purse::Stars, "star sign-in", 5, SettingsStore::Batch().setInt("WEEK", 1))) bad |= 4;
            // Asks the ledger in the same run, so a balance that moved only in memory is caught
            // too.
            if (ledger().balance(Purse::Coins) != 1000 || ledger().balance(Purse::Stars) != 20) bad |= 8;
            if (disk == Full) {
                ::setrlimit(RLIMIT_FSIZE, &lim);
                // Space again: the next prize lands.
                if (!ledger().paid(Purse::Coins, "lucky wheel", 100)) bad |= 16;
            }
            ::_exit(bad);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Write access comes back before any check that could end the test, and the folder comes
        // before its files; without it the folder's contents could not be removed.
        fs::permissions(dir, fs::perms::owner_all);
        for (auto& f : fs::directory_iterator(dir)) fs::permissions(f.path(), fs::perms::owner_read | fs::perms::owner_write);
        // A child ended by a signal has no exit status to read, so a crash fails here.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) {
            fs::remove_all(dir);
            continue;  // this machine cannot break its disk that way
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1/2/4 a payment reported paid, 8 a balance moved, 16 no recovery";
        auto s = SqliteStore::open(path);
        // On the full disk only the last prize landed, 1000 + 100; the read-only store never had a
        // payment go through.
        EXPECT_EQ(s->getInt("CurrentCoins"), disk == Full ? 1100 : 1000);
        EXPECT_EQ(s->getInt("Coin"), 20);
        EXPECT_FALSE(s->hasKey("skinA"));
        EXPECT_FALSE(s->hasKey("WEEK"));
        // Closes the database before its folder is deleted.
        s.reset();
        fs::remove_all(dir);
    }
}

}  // namespace
