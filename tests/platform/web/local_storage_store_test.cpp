/*
 * Checks that LocalStorageStore keeps settings whole when writes are refused, tabs die halfway or
 * compete, and stored text gets damaged. The store runs against an in-memory area and, in the
 * second half, an in-memory durable copy as well. The fixture holds both through shared pointers,
 * so opening another store on them acts as a page reload. Tests typically write through one store,
 * or seed and damage the raw text directly, then open again and compare the values read with what
 * is stored. Opening also claims the area for the given tab name, so a store opened earlier can no
 * longer write.
 */
#include "platform/web/local_storage_store.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace jl {
namespace {

// localStorage as a map. A full quota refuses one big write (`refuseWrite`: the n-th set from now)
// or, when nothing is left at all, every write after `refuseAfter` sets.
struct FakeArea : StringArea {
    // Raw keys and texts, other pages' keys included. Tests seed and edit the map directly, which
    // bypasses both refusal counters.
    std::map<std::string, std::string> items;
    int refuseAfter = -1;
    int refuseWrite = -1;
    std::vector<std::string> keys() const override {
        std::vector<std::string> k;
        for (auto& [key, v] : items) k.push_back(key);
        return k;
    }
    std::optional<std::string> get(const std::string& key) const override {
        auto it = items.find(key);
        return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool set(const std::string& key, const std::string& value) override {
        // Counts down while armed and then disarms itself: 0 refuses the next set, 2 lets two
        // through and refuses the third, and the field ends at -1. Writes made after the refusal,
        // such as putting old values back, therefore succeed.
        if (refuseWrite >= 0 && refuseWrite-- == 0) return false;
        if (refuseAfter == 0) return false;
        // Only sets that succeed use up the allowance. At 0 it stays there, so each later set
        // fails until a test assigns -1 again.
        if (refuseAfter > 0) --refuseAfter;
        items[key] = value;
        return true;
    }
    // Removal is neither counted nor refused, since a full quota does not stop a delete.
    void remove(const std::string& key) override { items.erase(key); }
};

class LocalStorageStoreTest : public ::testing::Test {
public:
    std::shared_ptr<FakeArea> area = std::make_shared<FakeArea>();
    int64_t now = 1'000'000;
    std::unique_ptr<LocalStorageStore> open(const std::string& tab = "tab1") {
        // The clock reads the fixture's field at each call through the captured pointer, so a
        // store must not outlive the fixture.
        return LocalStorageStore::open(area, tab, [this] { return now; });
    }
};

TEST_F(LocalStorageStoreTest, WritesGoThroughAndAreThereOnTheNextOpen) {
    auto s = open();
    EXPECT_TRUE(s->setInt("CurrentCoins", 1500));
    EXPECT_TRUE(s->setString("SavedSkin_Player1", "skin:2 \"x\""));
    EXPECT_TRUE(s->setInt("Day1", 1));
    EXPECT_TRUE(s->deleteKey("Day1"));
    // In the area the key carries the "jellylive:" prefix, while the encoding is given the plain
    // key. Mixing the two up would give a different checksum.
    EXPECT_EQ(area->items.at("jellylive:CurrentCoins"), LocalStorageStore::encode("CurrentCoins", 1500));
    EXPECT_EQ(area->items.at("jellylive:CurrentCoins").substr(0, 2), "c:");

    auto reloaded = open("tab2");  // a reload: a new page, nothing kept in memory
    EXPECT_EQ(reloaded->getInt("CurrentCoins", 1000), 1500);
    EXPECT_EQ(reloaded->getString("SavedSkin_Player1"), "skin:2 \"x\"");
    EXPECT_FALSE(reloaded->hasKey("Day1"));
    EXPECT_EQ(reloaded->getInt("SavedSkin_Player1", 7), 7);  // a text read as an integer
}

TEST_F(LocalStorageStoreTest, DecodesOnlyWellFormedValues) {
    const std::string coins = LocalStorageStore::encode("k", 900);
    std::string flipped = coins;
    flipped.back() = '1';  // 901 under 900's checksum
    const std::string text = LocalStorageStore::encode("k", std::string("p1_bunny"));
    // Text without "c:" is accepted too, but strictly: after "i:" comes a number and nothing else,
    // and it must fit 32 bits, so 2147483648 is refused while -2147483648 loads. That minimum is
    // spelled -2147483647 - 1 because the literal 2147483648 does not fit an int. After "s:" the
    // rest is taken as it stands, so "s:" is an empty text and "s:i:3" is the text "i:3".
    // "c:00000000:i:900" has the right shape and fails on its checksum alone.
    struct Case {
        std::string text;
        std::optional<PrefValue> value;
    } cases[] = {
        {coins, PrefValue{900}},
        {text, PrefValue{std::string("p1_bunny")}},
        {flipped, std::nullopt},
        {"c:00000000:i:900", std::nullopt},
        {"c:zz:i:1", std::nullopt},
        {"c:", std::nullopt},
        {"i:42", PrefValue{42}},  // written before checksums

        {"i:-2147483648", PrefValue{-2147483647 - 1}},
        {"s:", PrefValue{std::string()}},
        {"s:i:3", PrefValue{std::string("i:3")}},
        {"i:", std::nullopt},
        {"i:12x", std::nullopt},
        {"i: 12", std::nullopt},
        {"i:2147483648", std::nullopt},
        {"5", std::nullopt},
        {"", std::nullopt},
    };
    // The key must be "k" here, because the two checksummed texts were encoded under it.
    for (auto& c : cases) EXPECT_EQ(LocalStorageStore::decode("k", c.text), c.value) << c.text;
    EXPECT_EQ(LocalStorageStore::decode("other key", coins), std::nullopt) << "the checksum covers the key";
}

TEST_F(LocalStorageStoreTest, AnUnreadableEntryIsMovedAsideAndTheRestLoads) {
    std::string flipped = LocalStorageStore::encode("SavedSkin_Player1", std::string("p1_bunny"));
    // Turns the final 'y' (0x79) into 'x' (0x78). "p1_bunnx" is still a well-formed text, so only
    // the checksum can show the damage.
    flipped.back() ^= 0x01;
    area->items = {{"jellylive:CurrentCoins", "i:12abc"}, {"jellylive:Day1", "i:1"}, {"other-game:x", "junk"},
                   {"jellylive:SavedSkin_Player1", flipped}};
    // Must exist before the open, because the errors are logged while the store loads.
    LogCapture log;
    auto s = open();
    EXPECT_FALSE(s->hasKey("CurrentCoins"));
    EXPECT_EQ(s->getInt("Day1"), 1);
    EXPECT_EQ(s->keys(), std::vector<std::string>{"Day1"});  // another page's keys are not ours
    // The '~' in place of the ':' keeps the moved entry out of the "jellylive:" keys, so it is not
    // loaded again, while its raw text is preserved.
    EXPECT_EQ(area->items.at("jellylive~corrupt:CurrentCoins"), "i:12abc");
    EXPECT_EQ(area->items.count("jellylive:CurrentCoins"), 0u);
    EXPECT_EQ(area->items.at("other-game:x"), "junk");
    EXPECT_TRUE(log.contains(LogLevel::Error, "jellylive:CurrentCoins"));
    EXPECT_EQ(area->items.at("jellylive~corrupt:SavedSkin_Player1"), flipped);
    EXPECT_TRUE(log.contains(LogLevel::Error, "jellylive:SavedSkin_Player1"));
}

TEST_F(LocalStorageStoreTest, ARefusedWriteFailsAndChangesNothing) {
    auto s = open();
    ASSERT_TRUE(s->setInt("CurrentCoins", 1000));
    auto before = area->items;
    // Set only now, because the first write above has to land. From here on no set succeeds.
    area->refuseAfter = 0;
    LogCapture log;
    EXPECT_FALSE(s->setInt("CurrentCoins", 2000));
    // The value in memory must not run ahead of the area: after a refusal the store still answers
    // with what is stored.
    EXPECT_EQ(s->getInt("CurrentCoins"), 1000);
    EXPECT_EQ(area->items, before);
    EXPECT_TRUE(log.contains(LogLevel::Error, "CurrentCoins"));
}

TEST_F(LocalStorageStoreTest, ABatchLandsWholeOrNotAtAll) {
    auto s = open();
    ASSERT_TRUE(s->setInt("CurrentCoins", 1000));
    ASSERT_TRUE(s->setInt("skin_a", 0));
    // Four changes of different kinds: two overwrite existing keys, one deletes a key that is not
    // there, and one adds a new key. The same batch is committed again and again below.
    auto pay = SettingsStore::Batch().setInt("CurrentCoins", 700).setInt("skin_a", 1).deleteKey("Day1").setString("SavedSkin_Player1", "skin_a");

    auto before = area->items;
    for (int refused : {0, 1, 2, 3}) {  // the journal, then each change in turn
        // The delete needs no set, so the journal and the three values make up sets 0 to 3. Each
        // refusal hits one set only, which leaves the store able to write the old values back.
        area->refuseWrite = refused;
        LogCapture log;
        EXPECT_FALSE(s->commit(pay)) << refused;
        // Equality with the snapshot also proves that the journal itself was removed after the
        // undo.
        EXPECT_EQ(area->items, before) << "write " << refused << " refused";
        EXPECT_EQ(s->getInt("CurrentCoins"), 1000);
        EXPECT_TRUE(log.contains(LogLevel::Error, "a batch of 4 changes"));
    }
    // Nothing fits any more, not even the values going back: the journal keeps them for later.
    area->refuseAfter = 2;
    // Two sets get through, the journal and one change. The third is refused, and so is restoring
    // the old value, so a half-written batch stays in the area next to its journal.
    EXPECT_FALSE(s->commit(pay));
    EXPECT_NE(area->items, before);
    area->refuseAfter = -1;
    // A reload: the new page puts the old values back before it reads one.
    s = open("tab2");
    EXPECT_EQ(s->getInt("CurrentCoins"), 1000);
    // Opening as tab2 replaced the claim. That is the one difference allowed from the snapshot, so
    // the leftover journal has to be gone too.
    before["jellylive~owner"] = "tab2";
    EXPECT_EQ(area->items, before);
    ASSERT_TRUE(s->commit(pay));
    EXPECT_EQ(s->getInt("CurrentCoins"), 700);
    EXPECT_EQ(s->getInt("skin_a"), 1);
    auto reloaded = open("tab3");
    EXPECT_EQ(reloaded->getInt("CurrentCoins"), 700);
    EXPECT_EQ(reloaded->getString("SavedSkin_Player1"), "skin_a");
    // Searching backwards from position 0 can match only at the start of the key, so this is a
    // "does not begin with" test: a successful commit leaves no journal either.
    for (auto& [k, v] : area->items) EXPECT_NE(k.rfind(LocalStorageStore::kJournalPrefix, 0), 0u) << k;
}

TEST_F(LocalStorageStoreTest, ABatchCutOffByADeadTabIsUndoneOnTheNextOpen) {
    // The tab died after paying and before the skin landed: the journal holds the values before.
    area->items = {{"jellylive:CurrentCoins", "i:700"},
                   {"jellylive~batch:old", R"({"at": 1000, "old": [["CurrentCoins", "i:1000"], ["skin_a", null]]})"}};
    // Each pair under "old" holds a key and its stored text before the batch, with null for a key
    // that did not exist. This journal has no "new" list to compare against, and its old values go
    // back all the same: 700 becomes 1000 and skin_a stays absent.
    LogCapture log;
    auto s = open();
    EXPECT_EQ(s->getInt("CurrentCoins"), 1000);
    EXPECT_FALSE(s->hasKey("skin_a"));
    EXPECT_EQ(area->items.count("jellylive~batch:old"), 0u);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "undone"));
}

// A tab killed in the middle of a purchase and reopened at once: its journal is recovered before
// the game reads a value, and only the keys that still hold what the batch wrote go back.
TEST_F(LocalStorageStoreTest, AJournalIsRecoveredAtOnceAndUndoesOnlyWhatItsBatchWrote) {
    auto enc = [](const char* k, PrefValue v) { return LocalStorageStore::encode(k, v); };
    // The journal used for every case says coins went from 1000 to 500 and p1_cat from absent to
    // 1. In the first three cases each key holds either its old or its new text, as a tab killed
    // at some point of the commit would leave it, and the old state must return. In the last case
    // coins are 0, which matches neither side. Nothing is put back then, not even p1_cat, although
    // it still holds exactly what the batch wrote.
    struct Case {
        const char* name;
        std::map<std::string, std::string> area;  // besides the journal
        std::map<std::string, std::optional<PrefValue>> expected;
    } cases[] = {
        {"paid, item not yet written", {{"jellylive:CurrentCoins", enc("CurrentCoins", 500)}},
         {{"CurrentCoins", PrefValue{1000}}, {"p1_cat", std::nullopt}}},
        {"both written, journal not yet removed",
         {{"jellylive:CurrentCoins", enc("CurrentCoins", 500)}, {"jellylive:p1_cat", enc("p1_cat", 1)}},
         {{"CurrentCoins", PrefValue{1000}}, {"p1_cat", std::nullopt}}},
        {"nothing written yet", {{"jellylive:CurrentCoins", enc("CurrentCoins", 1000)}},
         {{"CurrentCoins", PrefValue{1000}}, {"p1_cat", std::nullopt}}},
        // A journal left behind (its undo was refused) meets later writes: they stay.
        {"later purchase", {{"jellylive:CurrentCoins", enc("CurrentCoins", 0)}, {"jellylive:p1_cat", enc("p1_cat", 1)}},
         {{"CurrentCoins", PrefValue{0}}, {"p1_cat", PrefValue{1}}}},
    };
    // The arrays are spelled out because nlohmann::json turns a braced list of pairs that each
    // start with a string into an object. The journal needs lists of [key, text] pairs.
    const std::string journal = nlohmann::json{
        {"at", now - 50},  // 50 ms ago
        {"old", nlohmann::json::array({nlohmann::json::array({"CurrentCoins", enc("CurrentCoins", 1000)}),
                                       nlohmann::json::array({"p1_cat", nullptr})})},
        {"new", nlohmann::json::array({nlohmann::json::array({"CurrentCoins", enc("CurrentCoins", 500)}),
                                       nlohmann::json::array({"p1_cat", enc("p1_cat", 1)})})}}.dump();
    for (auto& c : cases) {
        // Replaces the whole map, so the claim and values of the previous case do not leak into
        // this one.
        area->items = c.area;
        area->items["jellylive~batch:killed"] = journal;
        auto s = open("reopened");
        for (auto& [k, v] : c.expected) EXPECT_EQ(s->get(k), v) << c.name << ": " << k;
        EXPECT_EQ(area->items.count("jellylive~batch:killed"), 0u) << c.name;
    }
}

TEST_F(LocalStorageStoreTest, AnUnreadableJournalIsDroppedWithAnError) {
    area->items = {{"jellylive:CurrentCoins", "i:700"}, {"jellylive~batch:x", "{\"at\": "}};
    LogCapture log;
    auto s = open();
    // With no readable old values there is nothing to undo, so the stored 700 stands.
    EXPECT_EQ(s->getInt("CurrentCoins"), 700);
    EXPECT_EQ(area->items.count("jellylive~batch:x"), 0u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "journal"));
}

TEST_F(LocalStorageStoreTest, AnotherTabsWritesShowUp) {
    auto s = open();
    ASSERT_TRUE(s->setInt("CurrentCoins", 1000));
    ASSERT_TRUE(s->setInt("Day1", 1));
    // Only the event is delivered; the area still holds 1000. Reading 1800 below shows that the
    // store answers from memory and that the event updated it.
    s->externalChange("jellylive:CurrentCoins", "i:1800");
    s->externalChange("jellylive:Day1", std::nullopt);
    s->externalChange("jellylive:Day2", "i:zz");       // not a value: ignored
    s->externalChange("someone-else:Day3", "i:1");   // not ours
    EXPECT_EQ(s->getInt("CurrentCoins"), 1800);
    EXPECT_FALSE(s->hasKey("Day1"));
    EXPECT_FALSE(s->hasKey("Day2"));
    EXPECT_FALSE(s->hasKey("Day3"));
    s->externalChange("", std::nullopt);  // localStorage.clear() in another tab
    EXPECT_TRUE(s->keys().empty());
}

TEST_F(LocalStorageStoreTest, ATabWhoseClaimIsTakenStopsWriting) {
    auto first = open("first");
    ASSERT_TRUE(first->setInt("CurrentCoins", 1000));
    int lostCalls = 0;
    // Two writes are refused below, yet the callback must run just once.
    first->setOnLost([&] { ++lostCalls; });
    auto second = open("second");  // the player took the game over in another tab
    ASSERT_TRUE(second->commit(SettingsStore::Batch().setInt("CurrentCoins", 500).setInt("p1_cat", 1)));
    LogCapture log;
    // The first tab's stale view would put the coins back: refused, before anything is written.
    auto before = area->items;
    // The single set and the batch are both turned down before touching the area. The unchanged
    // snapshot means that not even a journal was written for the batch.
    EXPECT_FALSE(first->setInt("CurrentCoins", 1000));
    EXPECT_FALSE(first->commit(SettingsStore::Batch().setInt("CurrentCoins", 900).setInt("p1_bunny", 1)));
    EXPECT_EQ(area->items, before);
    EXPECT_TRUE(first->lost());
    EXPECT_EQ(lostCalls, 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "another tab"));
    // Reads through a fresh store, so the 500 comes from the area and not from the second tab's
    // memory.
    EXPECT_EQ(open("third")->getInt("CurrentCoins"), 500);

    // Told by the page (the lock was taken), or by the storage event of the claim.
    auto a = open("a");
    a->surrender();
    EXPECT_FALSE(a->setInt("x", 1));
    auto b = open("b");
    // The area still names "b" as owner here, so the event alone is enough to make the store give
    // up.
    b->externalChange(LocalStorageStore::kOwnerKey, std::string("c"));
    EXPECT_TRUE(b->lost());
    auto c = open("c");
    // A missing claim does not count as someone else's; only a different name does. Otherwise
    // clearing the site's data would stop the one tab that is still playing.
    area->items.erase(LocalStorageStore::kOwnerKey);  // the site's data cleared: still ours
    EXPECT_TRUE(c->setInt("x", 1));
}

}  // namespace
}  // namespace jl

namespace jl {
namespace {

// The page's IndexedDB record, as text; `landing` false: writes are lost (the browser died first).
struct FakeCopy : DurableCopy {
    std::optional<std::string> record;
    bool landing = true;
    int writes = 0;
    std::optional<World> read(std::string* error) override {
        // Having no record is not an error, so the message is left alone. It is filled in only
        // when a record exists but does not decode, which lets the caller tell the two apart.
        if (!record) return std::nullopt;
        auto w = decode(*record);
        if (!w) *error = "not a world";
        return w;
    }
    void write(const World& world) override {
        ++writes;
        if (landing) record = encode(world);
    }
    // Needs a record that is present and decodes, as the result is dereferenced unchecked. Tests
    // call it after an open or commit has written one, or before damaging it.
    World world() const { return *decode(*record); }
};

// The wallet in the browser: day 1 pays 1800, then two skins are bought (800 left). Each case
// then loses or damages something, and the open must bring back one whole world.
class LocalStorageCopyTest : public LocalStorageStoreTest {
public:
    std::shared_ptr<FakeCopy> copy = std::make_shared<FakeCopy>();
    // Area and copy as they were after the second of three writes: coins 1300 and skinA, sequence
    // number 2. Putting one of them back simulates a last write that never reached that side.
    std::map<std::string, std::string> areaAfterFirstSkin;
    std::optional<std::string> copyAfterFirstSkin;

    std::unique_ptr<LocalStorageStore> openWithCopy(const std::string& tab = "tab1") {
        return LocalStorageStore::open(area, tab, [this] { return now; }, copy);
    }
    // Leaves both sides at sequence number 3, since a batch counts as one write however many
    // changes it holds. A failed ASSERT returns from this helper only, so the calling test would
    // carry on.
    void play() {
        auto s = openWithCopy();
        ASSERT_TRUE(s->setInt("CurrentCoins", 1800));
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 1300).setInt("skinA", 1)));
        areaAfterFirstSkin = area->items;
        copyAfterFirstSkin = copy->record;
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 800).setInt("skinB", 1)));
    }
    // Turns 800 into 801 and leaves the checksum as it was, so the entry still looks like a number
    // but no longer decodes. The coins entry must exist, or at() throws.
    void flipCoins(std::map<std::string, std::string>& items) {
        std::string& v = items.at("jellylive:CurrentCoins");
        v.back() = char(v.back() ^ 0x01);
    }
};

struct CopyCase {
    // Also becomes the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // Runs after play() and before the next open. It takes the fixture, so it can alter the area,
    // the copy or both.
    std::function<void(LocalStorageCopyTest&)> damage;
    int coins;  // -1: the default
    bool skinA, skinB, damaged;
    const char* logged;  // a line that says what happened (nullptr: nothing to say)
};

class LocalStorageCopyCases : public LocalStorageCopyTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(LocalStorageCopyCases, OneWholeWorldComesBack) {
    const CopyCase& c = GetParam();
    play();
    c.damage(*this);
    LogCapture log;
    {
        // Opened under a new tab name, as after a restart. Choosing between area and copy and any
        // repair happen inside this call, so everything below checks its outcome.
        auto s = openWithCopy("tab2");
        EXPECT_EQ(s->getInt("CurrentCoins", -1), c.coins);
        EXPECT_EQ(s->hasKey("skinA"), c.skinA);
        EXPECT_EQ(s->hasKey("skinB"), c.skinB);
        EXPECT_EQ(s->damaged(), c.damaged);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        }
        // The area and the copy agree again, on what the store reads.
        auto w = copy->world();
        // The area keeps the sequence number as decimal text. Equal numbers matter because the
        // next open uses them to decide which side is newer.
        EXPECT_EQ(w.seq, std::stoll(area->items.at(LocalStorageStore::kSeqKey)));
        for (auto& k : s->keys()) EXPECT_EQ(w.entries.at(k), area->items.at("jellylive:" + k)) << k;
        // The loop above proves that each key read is in the copy; equal sizes prove that the copy
        // holds nothing more.
        EXPECT_EQ(w.entries.size(), s->keys().size());
    }
    log.clear();
    // A second open shows that the repair was written out and not just held in memory: the same
    // coins come back, with no error logged and no damage reported, even in the cases where the
    // first open did report it.
    auto again = openWithCopy("tab3");
    EXPECT_FALSE(again->damaged());
    EXPECT_EQ(again->getInt("CurrentCoins", -1), c.coins);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// The higher sequence number wins if its values are sound. An area set back to 2 loses to a copy
// at 3 and 800 returns, while a copy at 2 loses to an area at 3. When the winner is damaged, the
// other side is used whole. If neither is sound, the readable entries of the area stay, the coins
// fall back to the default and the store reports damage.
INSTANTIATE_TEST_SUITE_P(
    LocalStorage, LocalStorageCopyCases,
    ::testing::Values(
        CopyCase{"BrowserLostItsLastSaves", [](LocalStorageCopyTest& t) { t.area->items = t.areaAfterFirstSkin; }, 800, true,
                 true, false, "the browser lost its last saves"},
        CopyCase{"AreaCleared", [](LocalStorageCopyTest& t) { t.area->items.clear(); }, 800, true, true, false,
                 "the browser lost its last saves"},
        CopyCase{"CopyNeverLanded", [](LocalStorageCopyTest& t) { t.copy->record = t.copyAfterFirstSkin; }, 800, true, true,
                 false, nullptr},
        CopyCase{"DamagedCoinsCopyCurrent", [](LocalStorageCopyTest& t) { t.flipCoins(t.area->items); }, 800, true, true,
                 false, "put back the whole durable copy"},
        CopyCase{"DamagedCoinsCopyOneWriteBehind",
                 [](LocalStorageCopyTest& t) {
                     // Coins are unreadable at sequence number 3 and the copy is at 2. The whole
                     // older world returns, with 1300 coins and without skinB, although skinB is
                     // still sound in the area. Taking only the coins from the copy would hand out
                     // skinB unpaid.
                     t.flipCoins(t.area->items);
                     t.copy->record = t.copyAfterFirstSkin;
                 },
                 1300, true, false, false, "put back the whole durable copy"},
        CopyCase{"DamagedCoinsNoCopy",
                 [](LocalStorageCopyTest& t) {
                     t.flipCoins(t.area->items);
                     t.copy->record.reset();
                 },
                 -1, true, true, true, "no sound copy"},
        CopyCase{"DamagedCoinsCopyDamagedToo",
                 [](LocalStorageCopyTest& t) {
                     t.flipCoins(t.area->items);
                     auto w = t.copy->world();
                     // Encoded again afterwards, so the record as a whole still parses and just
                     // the coins entry inside it fails.
                     w.entries["CurrentCoins"].back() ^= 0x01;
                     t.copy->record = DurableCopy::encode(w);
                 },
                 -1, true, true, true, "no sound copy"},
        CopyCase{"CopyUnreadable", [](LocalStorageCopyTest& t) { t.copy->record = "{\"seq\": \"x\"}"; }, 800, true, true,
                 false, "the durable copy cannot be read"},
        CopyCase{"NewerCopyDamagedAreaSound",
                 [](LocalStorageCopyTest& t) {
                     t.area->items = t.areaAfterFirstSkin;
                     auto w = t.copy->world();
                     // Makes the newer copy (3) unsound in one entry, so the sound but older area
                     // (2) has to win, with 1300 coins and skinA only.
                     w.entries["skinB"] = "c:00000000:i:1";
                     t.copy->record = DurableCopy::encode(w);
                 },
                 1300, true, false, false, "fails its checksum"}),
    [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

TEST_F(LocalStorageCopyTest, EveryCommitHandsTheCopyTheWholeWorld) {
    auto s = openWithCopy();
    EXPECT_EQ(copy->writes, 1) << "the first start with a copy takes one";
    ASSERT_TRUE(s->setInt("CurrentCoins", 1800));
    ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 1300).setString("SavedSkin_Player1", "p1_cat")));
    ASSERT_TRUE(s->deleteKey("SavedSkin_Player1"));
    auto w = copy->world();
    EXPECT_EQ(w.seq, 3);
    // The deleted skin must be missing here: the copy receives the complete set of entries, not
    // the latest change, and stores each as the same encoded text the area has.
    EXPECT_EQ(w.entries, (std::map<std::string, std::string>{{"CurrentCoins", LocalStorageStore::encode("CurrentCoins", 1300)}}));
    area->refuseAfter = 0;  // a refused write reaches neither
    EXPECT_FALSE(s->setInt("CurrentCoins", 1));
    // Still 3, so a write the area refuses does not use up a sequence number in the copy.
    EXPECT_EQ(copy->world().seq, 3);
}

TEST_F(LocalStorageCopyTest, AStoreFromBeforeTheCopyIsCopiedAtItsFirstStart) {
    auto old = open();  // no copy: as the page was before
    ASSERT_TRUE(old->commit(SettingsStore::Batch().setInt("CurrentCoins", 700).setInt("skinA", 1)));
    old.reset();
    // Makes the area look as if it had never carried a sequence number. The values must still be
    // accepted and copied.
    area->items.erase(LocalStorageStore::kSeqKey);
    auto s = openWithCopy("tab2");
    EXPECT_EQ(s->getInt("CurrentCoins"), 700);
    // Just the coins and skinA: bookkeeping keys such as the claim are not part of the copied
    // world.
    EXPECT_EQ(copy->world().entries.size(), 2u);
}

TEST_F(LocalStorageCopyTest, ClearLeavesNothingToComeBack) {
    play();
    // Plants a set-aside entry and one that cannot be decoded. Neither is a readable setting, but
    // clearing has to remove both.
    area->items["jellylive~corrupt:x"] = "bad";
    area->items["jellylive:legacy"] = "not decodable";
    auto s = openWithCopy("tab2");
    ASSERT_TRUE(s->clear());
    EXPECT_TRUE(s->keys().empty());
    // The sequence number has to survive the clear. Without it an older copy would look newer than
    // the emptied area and bring the old values back, as happens when the area is wiped from
    // outside.
    for (auto& [k, v] : area->items)
        EXPECT_TRUE(k == LocalStorageStore::kOwnerKey || k == LocalStorageStore::kSeqKey) << "left: " << k;
    EXPECT_TRUE(copy->world().entries.empty());
    // Whichever of the two reached the disk before a crash, the values stay gone.
    auto clearedArea = area->items;
    area->items = areaAfterFirstSkin;  // the area's clear was lost, the copy's landed
    // The area is back at number 2 with 1300 coins, but the copy of the cleared state is newer and
    // empty, so the empty world wins. Opening may change the area, hence the saved state restored
    // next.
    EXPECT_TRUE(openWithCopy("tab3")->keys().empty());
    area->items = clearedArea;
    copy->record = copyAfterFirstSkin;  // the copy's clear was lost
    // The reverse: the copy still offers the world of number 2, and the number kept in the cleared
    // area outranks it.
    EXPECT_TRUE(openWithCopy("tab4")->keys().empty());
}

}  // namespace
}  // namespace jl
