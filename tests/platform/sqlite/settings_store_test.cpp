/*
 * Checks the key-value settings store, first through one typed suite that holds the memory and
 * SQLite stores to the same contract, then through SQLite cases for bad files, lost values, failed
 * checksums, rival openers, refused writes and killed processes. A typical SQLite test writes
 * through a store, closes it, harms the file or its last-good copy behind the store's back,
 * reopens it and compares the values and the logged errors. Closing comes first because a store
 * that is still open makes a second open of the same file come back refused. The fixture shares
 * the folder, the two paths and the log capture, and tests clear the log after their preparation
 * so that later counts cover just the step under test.
 */
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "engine/log.h"
#include "support/killed_child.h"

namespace fs = std::filesystem;

namespace jl {
namespace {

// A fresh folder per test, removed afterwards (permissions restored first).
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X characters, so it needs a mutable buffer. It
        // returns that same buffer, which is copied into dir_ before tmpl goes away.
        std::string tmpl = (fs::temp_directory_path() / "jl_store_XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
    }
    // Entries cannot be removed from a folder without write permission, and the read-only test
    // takes that away, even when it stops early. The error_code overloads keep a failed clean-up
    // from throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& path() const { return dir_; }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    // The file names that start with `prefix`.
    std::vector<std::string> namesStarting(const std::string& prefix) const { return namesIn(dir_, prefix); }
    // Static, so that it also lists folders below the temporary one. Searching backwards from
    // position 0 can match only at the start, which makes rfind a prefix test, and sorting is
    // needed because directory iteration has no set order.
    static std::vector<std::string> namesIn(const std::string& dir, const std::string& prefix) {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(dir))
            if (std::string s = e.path().filename().string(); s.rfind(prefix, 0) == 0) n.push_back(s);
        std::sort(n.begin(), n.end());
        return n;
    }

private:
    std::string dir_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the first row of SQLite's own check, which is "ok" for a sound file; the other texts
// tell how far it got. Opening without the create flag keeps a missing file missing. The check
// covers structure, so a changed value in a well-formed row still gives "ok", which the bit-flip
// tests depend on.
std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        result = "cannot run";
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The statement goes before the connection, since sqlite3_close refuses to close while one
        // is outstanding. The text was already copied into result, because the column's memory
        // ends with the statement.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// Keys and values that would break a store that splices text into SQL, or that trims or
// re-encodes it.
const std::vector<std::pair<std::string, PrefValue>>& trickyEntries() {
    // The entries with a nul inside give their length, 10 and 3 bytes; without it the string
    // constructor would stop at the nul and store "nul" and "a". The keys are distinct, so the
    // number of entries is also the number of stored keys.
    static const std::vector<std::pair<std::string, PrefValue>> entries = {
        {"it's", 1},
        {"\"quoted\"", std::string("say \"hi\"")},
        {"'); DROP TABLE prefs; --", std::string("'); DELETE FROM prefs; --")},
        {"", std::string("empty key")},
        {"金币", std::string("玩家1 的皮肤")},
        {std::string("nul\0inside", 10), std::string("a\0b", 3)},
        {"?1 %s :name @x $y", std::string("?2")},
        {" padded ", std::string("  ")},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"zero text", std::string("")},
    };
    return entries;
}

// ---- Both stores ----

struct MemoryFactory {
    std::unique_ptr<SettingsStore> make() { return std::make_unique<MemoryStore>(); }
};
struct SqliteFactory {
    TempDir dir;
    std::unique_ptr<SettingsStore> make() { return SqliteStore::open(dir.file("prefs.db")); }
};

template <class F>
class SettingsStoreApi : public ::testing::Test {
protected:
    // The order of these members matters: the factory must exist before store is initialised from
    // it, and it is destroyed after it, so the SQLite file is closed before its folder is removed.
    F factory;
    std::unique_ptr<SettingsStore> store = factory.make();
    LogCapture log;
};
using Factories = ::testing::Types<MemoryFactory, SqliteFactory>;
class FactoryNames {
public:
    template <class T>
    static std::string GetName(int) {
        // Whatever is not the memory factory is called Sqlite, so a third factory in the list
        // needs its own branch here.
        return std::is_same_v<T, MemoryFactory> ? "Memory" : "Sqlite";
    }
};
TYPED_TEST_SUITE(SettingsStoreApi, Factories, FactoryNames);

TYPED_TEST(SettingsStoreApi, MissingKeyGivesDefault) {
    // The base fixture depends on a template parameter, so its members have to be reached through
    // this->; a bare name would not be looked up there.
    auto& s = *this->store;
    EXPECT_FALSE(s.hasKey("CurrentCoins"));
    EXPECT_EQ(s.getInt("CurrentCoins", 1000), 1000);
    EXPECT_EQ(s.getInt("CurrentCoins"), 0);
    EXPECT_EQ(s.getString("SavedSkin_Player1", "default"), "default");
    EXPECT_EQ(s.getString("SavedSkin_Player1"), "");
    EXPECT_FALSE(s.get("CurrentCoins").has_value());
    EXPECT_TRUE(s.keys().empty());
}

TYPED_TEST(SettingsStoreApi, SetOverwriteAndDelete) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("Day1", 1));
    EXPECT_TRUE(s.hasKey("Day1"));
    EXPECT_EQ(s.getInt("Day1", -1), 1);
    ASSERT_TRUE(s.setInt("Day1", 0));
    EXPECT_EQ(s.getInt("Day1", -1), 0);
    // Overwriting with the other type replaces the type too.
    ASSERT_TRUE(s.setString("Day1", "x"));
    EXPECT_EQ(s.get("Day1"), PrefValue(std::string("x")));
    ASSERT_TRUE(s.deleteKey("Day1"));
    EXPECT_FALSE(s.hasKey("Day1"));
    EXPECT_EQ(s.getInt("Day1", 5), 5);
    // Deleting an absent key counts as success: the result tells whether the key is gone, not
    // whether it was there.
    EXPECT_TRUE(s.deleteKey("never there"));
    EXPECT_TRUE(s.save());
    EXPECT_EQ(this->log.count(LogLevel::Error), 0);
}

TYPED_TEST(SettingsStoreApi, OtherTypeReadsAsDefault) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("coins", 42));
    ASSERT_TRUE(s.setString("date", "12"));
    EXPECT_EQ(s.getString("coins", "def"), "def");
    EXPECT_EQ(s.getInt("date", -7), -7);  // a number in text is still text
    EXPECT_EQ(s.get("coins"), PrefValue(42));
    EXPECT_EQ(s.get("date"), PrefValue(std::string("12")));
}

TYPED_TEST(SettingsStoreApi, BatchAppliesItsOpsInOrder) {
    auto& s = *this->store;
    ASSERT_TRUE(s.setInt("CurrentCoins", 1000));
    ASSERT_TRUE(s.setInt("stale", 1));
    SettingsStore::Batch b;
    // The order decides the outcome: tmp is set and then deleted, so it must not remain, and the
    // coins go from 1000 to 700 and, by the line below, to 600. Applying deletes before sets would
    // leave tmp behind.
    b.setInt("CurrentCoins", 700).setInt("skinA", 1).setString("tmp", "t").deleteKey("stale").deleteKey("tmp");
    b.setInt("CurrentCoins", 600);
    ASSERT_TRUE(s.commit(b));
    EXPECT_EQ(s.getInt("CurrentCoins"), 600);
    EXPECT_EQ(s.getInt("skinA"), 1);
    EXPECT_FALSE(s.hasKey("tmp"));
    EXPECT_FALSE(s.hasKey("stale"));
    EXPECT_EQ(s.keys(), (std::vector<std::string>{"CurrentCoins", "skinA"}));
    // An empty batch succeeds and changes nothing.
    EXPECT_TRUE(s.commit(SettingsStore::Batch{}));
    EXPECT_EQ(s.keys().size(), 2u);
}

TYPED_TEST(SettingsStoreApi, KeysAndValuesAreKeptLiterally) {
    auto& s = *this->store;
    for (auto& [k, v] : trickyEntries()) {
        bool ok = std::holds_alternative<int>(v) ? s.setInt(k, std::get<int>(v)) : s.setString(k, std::get<std::string>(v));
        ASSERT_TRUE(ok) << k;
    }
    std::vector<std::string> expected;
    for (auto& [k, v] : trickyEntries()) {
        EXPECT_EQ(s.get(k), v) << k;
        expected.push_back(k);
    }
    // std::string compares by unsigned bytes, and keys() must follow the same order: the empty key
    // comes first and the Chinese one, whose bytes are above 0x7f, last.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s.keys(), expected);
    ASSERT_TRUE(s.deleteKey("'); DROP TABLE prefs; --"));
    EXPECT_TRUE(s.hasKey("it's"));
    EXPECT_EQ(s.keys().size(), expected.size() - 1);
}

TEST(SettingsStoreMemory, FailingWritesKeepTheOldValueAndLog) {
    MemoryStore s;
    ASSERT_TRUE(s.setInt("CurrentCoins", 300));
    s.setFailWrites(true);
    LogCapture log;
    EXPECT_FALSE(s.setInt("CurrentCoins", 100));
    EXPECT_FALSE(s.deleteKey("CurrentCoins"));
    EXPECT_FALSE(s.commit(SettingsStore::Batch().setInt("CurrentCoins", 1).setInt("skin", 1)));
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.getInt("CurrentCoins"), 300);
    EXPECT_FALSE(s.hasKey("skin"));
    // Four calls failed after the capture began, but three errors are expected, so a failure's
    // return value and its log line are separate promises.
    EXPECT_EQ(log.count(LogLevel::Error), 3);
}

// ---- SQLite store ----

class SettingsStoreSqlite : public ::testing::Test {
public:
    // Members are initialised from top to bottom: path needs dir, and lastGood needs path. They
    // are public because the case tables' lambdas and storeWithLastGood work on the fixture from
    // outside.
    TempDir dir;
    std::string path = dir.file("prefs.db");
    std::string lastGood = SqliteStore::lastGoodPath(path);
    LogCapture log;

    std::unique_ptr<SqliteStore> open() { return SqliteStore::open(path); }

    // A store with enough rows to span many pages.
    void fillStore(int rows) {
        // The values of 300 rows take 60000 bytes, more than fourteen blocks of 4096, so halving
        // the file or damaging its fourth block hits used data. The store closes on return, which
        // leaves the file free to be altered.
        auto s = open();
        SettingsStore::Batch b;
        for (int i = 0; i < rows; ++i) b.setString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
        b.setInt("CurrentCoins", 500);
        ASSERT_TRUE(s->commit(b));
    }

    // Errors that name `needle`.
    bool loggedError(const std::string& needle) const { return log.contains(LogLevel::Error, needle); }
};

TEST_F(SettingsStoreSqlite, ValuesSurviveReopening) {
    {
        auto s = open();
        for (auto& [k, v] : trickyEntries()) {
            bool ok = std::holds_alternative<int>(v) ? s->setInt(k, std::get<int>(v)) : s->setString(k, std::get<std::string>(v));
            ASSERT_TRUE(ok) << k;
        }
        // The batch deletes a key that held an integer and the next line brings it back as text,
        // so the reopened store must show neither the old value nor the old type.
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 900).setInt("skin", 1).deleteKey("it's")));
        ASSERT_TRUE(s->setString("it's", "back as text"));
    }
    auto s = open();
    for (auto& [k, v] : trickyEntries()) {
        if (k != "it's") {
            EXPECT_EQ(s->get(k), v) << k;
        }
    }
    EXPECT_EQ(s->get("it's"), PrefValue(std::string("back as text")));
    EXPECT_EQ(s->getInt("CurrentCoins"), 900);
    // The two extra keys are CurrentCoins and skin; "it's" was deleted and set again, so it counts
    // once, among the tricky entries.
    EXPECT_EQ(s->keys().size(), trickyEntries().size() + 2);
    EXPECT_TRUE(s->writable());
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_TRUE(fs::exists(lastGood));
}

TEST_F(SettingsStoreSqlite, UsesWalAndKeepsTypesOnDisk) {
    {
        auto s = open();
        ASSERT_TRUE(s->setInt("n", 7));
        ASSERT_TRUE(s->setString("t", "7"));
        // Every write is on disk before it returns: another connection sees it at once.
        sqlite3* db = nullptr;
        // A plain SQLite connection is not subject to the store's refusal of a second opener, so
        // it can look at the rows while the store is still open.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, typeof(ival), typeof(tval) FROM prefs ORDER BY key", -1, &st, nullptr), SQLITE_OK);
        std::vector<std::string> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // typeof gives the text "null" for an empty column and not an SQL NULL, so these
            // pointers can go straight into strings.
            rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ":" +
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + ":" +
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        }
        sqlite3_finalize(st);
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
        sqlite3_finalize(st);
        sqlite3_close(db);
        // One value column is filled per row, according to type. The text "7" stays text and does
        // not turn into a number on disk.
        EXPECT_EQ(rows, (std::vector<std::string>{"n:integer:null", "t:null:text"}));
    }
}

// Files that are not a usable store: each is moved aside (bytes intact), an error names both
// paths, and the store starts empty and works.
struct BadFile {
    // make must leave an unusable file at the fixture's path and no last-good copy beside it.
    const char* name;
    std::function<void(SettingsStoreSqlite&)> make;
};

class SettingsStoreSqliteBadFile : public SettingsStoreSqlite, public ::testing::WithParamInterface<BadFile> {};

// Without a last-good copy there is nothing to restore from, which is why an empty store is the
// right outcome here. With a copy the same damage would bring the values back.
TEST_P(SettingsStoreSqliteBadFile, IsMovedAsideAndTheStoreStartsEmpty) {
    GetParam().make(*this);
    ASSERT_FALSE(fs::exists(lastGood));
    std::string before = readFile(path);
    log.clear();

    auto s = open();
    // The names come sorted, so the moved store itself is first; a side file adds a suffix to that
    // name and sorts after it.
    auto aside = dir.namesStarting("prefs.db.corrupt-");
    ASSERT_FALSE(aside.empty()) << "nothing moved aside; files: " << ::testing::PrintToString(dir.names());
    EXPECT_EQ(readFile(dir.file(aside[0])), before);
    EXPECT_TRUE(loggedError(path)) << "no error naming the store";
    EXPECT_TRUE(loggedError(dir.file(aside[0]))) << "no error naming the moved file";
    EXPECT_TRUE(s->keys().empty());
    EXPECT_TRUE(s->writable());
    ASSERT_TRUE(s->setInt("CurrentCoins", 1));
    // Lets go of the file before it is opened again; otherwise the next open would be refused as
    // in use.
    s.reset();
    log.clear();
    EXPECT_EQ(open()->getInt("CurrentCoins"), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsStoreSqliteBadFile,
    ::testing::Values(
        BadFile{"Garbage", [](SettingsStoreSqlite& t) { writeFile(t.path, std::string(5000, '\x5a') + "not a database"); }},
        BadFile{"TruncatedToHalf",
                [](SettingsStoreSqlite& t) {
                    t.fillStore(300);
                    // The start of the file survives, so it still looks like a SQLite database and
                    // the loss shows only when its pages are checked.
                    fs::resize_file(t.path, fs::file_size(t.path) / 2);
                    fs::remove(t.lastGood);
                }},
        BadFile{"TruncatedInsideTheHeader",
                [](SettingsStoreSqlite& t) {
                    t.fillStore(10);
                    // SQLite's header takes 100 bytes, so 60 cut it short.
                    fs::resize_file(t.path, 60);
                    fs::remove(t.lastGood);
                }},
        BadFile{"CorruptPage",  // readable, but fails the quick check
                [](SettingsStoreSqlite& t) {
                    t.fillStore(300);
                    fs::remove(t.lastGood);
                    std::string bytes = readFile(t.path);
                    // Offset 4096 * 3 = 12288 is where the fourth page starts with pages of 4096
                    // bytes. The 64 bytes overwrite the page's own header, while the first page
                    // and the file size stay as they were.
                    for (size_t i = 4096 * 3; i < 4096 * 3 + 64; ++i) bytes[i] = '\xff';
                    writeFile(t.path, bytes);
                }},
        BadFile{"OtherDatabase",
                [](SettingsStoreSqlite& t) {
                    sqlite3* db = nullptr;
                    sqlite3_open(t.path.c_str(), &db);
                    // This is a perfectly sound SQLite database; what makes it unusable is that it
                    // holds someone else's table.
                    sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('a', 1);",
                                 nullptr, nullptr, nullptr);
                    sqlite3_close(db);
                }},
        BadFile{"OurIdButNoTable",
                [](SettingsStoreSqlite& t) {
                    t.fillStore(1);
                    fs::remove(t.lastGood);
                    sqlite3* db = nullptr;
                    sqlite3_open(t.path.c_str(), &db);
                    // Swapping tables leaves the application id in the file's header, so a check
                    // of the id alone would accept this file.
                    sqlite3_exec(db, "DROP TABLE prefs; CREATE TABLE other(x);", nullptr, nullptr, nullptr);
                    sqlite3_close(db);
                }}),
    [](const ::testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST_F(SettingsStoreSqlite, BadFileIsMovedAsideWithItsWal) {
    writeFile(path, "garbage");
    // SQLite finds a write-ahead log by the database's name. One left behind would sit next to the
    // new store, and the moved file would lose the changes recorded in it.
    writeFile(path + "-wal", "wal bytes");
    auto s = open();
    auto aside = dir.namesStarting("prefs.db.corrupt-");
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(readFile(dir.file(aside[0])), "garbage");
    EXPECT_EQ(readFile(dir.file(aside[0] + "-wal")), "wal bytes") << ::testing::PrintToString(dir.names());
}

TEST_F(SettingsStoreSqlite, TwoBadFilesInARowKeepBoth) {
    writeFile(path, "first garbage");
    open();
    // Takes away whatever copy the first open left, so the second bad file also meets a store with
    // nothing to restore from.
    fs::remove(lastGood);
    writeFile(path, "second garbage");
    open();
    auto aside = dir.namesStarting("prefs.db.corrupt-");
    ASSERT_EQ(aside.size(), 2u);
    // The contents are sorted before comparing because the order of the two generated names is not
    // part of the promise. What matters is that the second move did not overwrite the first.
    std::vector<std::string> contents{readFile(dir.file(aside[0])), readFile(dir.file(aside[1]))};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first garbage", "second garbage"}));
}

TEST_F(SettingsStoreSqlite, BadStoreIsRestoredFromTheLastGoodCopy) {
    {
        auto s = open();
        ASSERT_TRUE(s->setInt("CurrentCoins", 750));
        ASSERT_TRUE(s->setString("SavedSkin_Player1", "skin2"));
    }
    // The returned store is a temporary, so this statement opens the file and closes it again at
    // once.
    open();  // a clean open takes the last-good copy
    ASSERT_TRUE(fs::exists(lastGood));
    std::string goodCopy = readFile(lastGood);
    writeFile(path, "garbage over the wallet");
    log.clear();

    auto s = open();
    EXPECT_EQ(s->getInt("CurrentCoins"), 750);
    EXPECT_EQ(s->getString("SavedSkin_Player1"), "skin2");
    EXPECT_TRUE(log.contains(LogLevel::Error, "restored from the last-good copy " + lastGood));
    EXPECT_EQ(dir.namesStarting("prefs.db.corrupt-").size(), 1u);
    // Restoring must read from the copy and leave its bytes alone, so that it is still there if
    // the restored file fails as well.
    EXPECT_EQ(readFile(lastGood), goodCopy);
    ASSERT_TRUE(s->setInt("CurrentCoins", 740));
    s.reset();
    EXPECT_EQ(open()->getInt("CurrentCoins"), 740);
}

TEST_F(SettingsStoreSqlite, BadStoreAndBadLastGoodCopyAreKeptAsideAndSaidSo) {
    writeFile(path, "garbage");
    writeFile(lastGood, "garbage too");
    auto s = open();
    EXPECT_TRUE(s->keys().empty());
    EXPECT_TRUE(s->writable());
    EXPECT_TRUE(s->damaged()) << "the parent must hear of it";
    EXPECT_TRUE(log.contains(LogLevel::Error, "the last-good copy " + lastGood + " failed its check"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "starting with an empty store"));
    auto aside = dir.namesStarting("prefs.db.lastgood.corrupt-");
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(dir.names());
    EXPECT_EQ(readFile(dir.file(aside[0])), "garbage too");
    ASSERT_TRUE(s->setInt("CurrentCoins", 1000));
    // The reset cannot be left to the assignment below: that runs open() first and frees the old
    // store afterwards, so the new one would be refused as in use.
    s.reset();
    log.clear();
    s = open();
    EXPECT_FALSE(s->damaged());
    EXPECT_EQ(s->getInt("CurrentCoins"), 1000);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(SettingsStoreSqlite, LastGoodCopyFollowsEveryWrite) {
    auto s = open();
    for (int coins : {1800, 1300, 800}) {
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", coins).setInt("skin" + std::to_string(coins), 1)));
        // The copy is a complete database on its own, holding this write.
        EXPECT_EQ(integrityCheck(lastGood), "ok");
        // copy_file fails when its target exists, so the copy of the previous round goes first.
        // Opening a duplicate keeps the store under test from sharing its last-good file with a
        // second store.
        fs::remove(dir.file("copy.db"));
        fs::copy_file(lastGood, dir.file("copy.db"));
        auto copy = SqliteStore::open(dir.file("copy.db"));
        EXPECT_EQ(copy->getInt("CurrentCoins"), coins);
        EXPECT_EQ(copy->keys(), s->keys());
    }
    ASSERT_TRUE(s->deleteKey("skin1800"));
    EXPECT_TRUE(dir.namesStarting("prefs.db.lastgood.tmp").empty());
    s.reset();
    // The deletion has to reach the copy as well. Had skin1800 stayed there, this open would take
    // the missing key for a loss and bring it back.
    EXPECT_FALSE(open()->hasKey("skin1800"));
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(SettingsStoreSqlite, MissingFolderGivesAStoreThatRefusesWrites) {
    // A store that cannot be opened still comes back as an object: reads give defaults and writes
    // return false, so callers do not have to handle a null.
    auto s = SqliteStore::open(dir.file("no/such/folder/prefs.db"));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(loggedError("no/such/folder/prefs.db"));
    EXPECT_FALSE(s->writable());
    EXPECT_FALSE(s->setInt("CurrentCoins", 5));
    EXPECT_FALSE(s->hasKey("CurrentCoins"));
    EXPECT_FALSE(s->save());
}

// ---- No silent reset ----

// A store that has been opened once with values, so its last-good copy holds them.
void storeWithLastGood(SettingsStoreSqlite& t) {
    {
        auto s = t.open();
        ASSERT_TRUE(s->setInt("CurrentCoins", 900));
        ASSERT_TRUE(s->setString("SavedSkin_Player1", "p1_bunny"));
        ASSERT_TRUE(s->setInt("p1_bunny", 1));
    }
    t.open();
    ASSERT_TRUE(fs::exists(t.lastGood));
}

// The side files go with the database, because a remaining write-ahead log could be read against
// whatever file is put in its place. The last-good copy stays, since the loss tests restore from
// it. Removing a file that is not there is no error.
void removeStore(const std::string& path) {
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(path + side);
}

// damage gets the path of a closed store whose last-good copy holds three values; says is a piece
// of the error text that this kind of loss must produce.
struct LostStore {
    const char* name;
    std::function<void(const std::string& path)> damage;
    const char* says;
};

class SettingsStoreSqliteLost : public SettingsStoreSqlite, public ::testing::WithParamInterface<LostStore> {};

TEST_P(SettingsStoreSqliteLost, IsRestoredFromTheLastGoodCopyWithAnError) {
    storeWithLastGood(*this);
    std::string goodCopy = readFile(lastGood);
    GetParam().damage(path);
    log.clear();
    {
        auto s = open();
        EXPECT_EQ(s->getInt("CurrentCoins"), 900);
        EXPECT_EQ(s->getString("SavedSkin_Player1"), "p1_bunny");
        EXPECT_EQ(s->getInt("p1_bunny"), 1);
        EXPECT_TRUE(loggedError(GetParam().says)) << ::testing::PrintToString(log.lines().size());
        EXPECT_TRUE(loggedError(lastGood));
        // Compared before the next write, which may renew the copy.
        EXPECT_EQ(readFile(lastGood), goodCopy) << "the last-good copy was replaced";
        ASSERT_TRUE(s->setInt("CurrentCoins", 880));
    }
    log.clear();
    EXPECT_EQ(open()->getInt("CurrentCoins"), 880);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsStoreSqliteLost,
    ::testing::Values(
        LostStore{"EmptyFile", [](const std::string& p) { removeStore(p); writeFile(p, ""); }, "opened empty"},
        LostStore{"OneByteFile", [](const std::string& p) { removeStore(p); writeFile(p, "S"); }, "last-good"},
        LostStore{"Deleted", [](const std::string& p) { removeStore(p); }, "was missing"},
        // A good, empty store in its place (a sync tool, a careless copy).
        LostStore{"FreshStoreInItsPlace",
                  [](const std::string& p) {
                      removeStore(p);
                      TempDir other;
                      // The temporary store is closed at the end of this statement, so the file
                      // copied below is complete and no longer held.
                      SqliteStore::open(other.file("new.db"));
                      fs::copy_file(other.file("new.db"), p);
                  },
                  "opened empty"},
        LostStore{"OneRowGone",  // an older file, or a row lost outside the game
                  [](const std::string& p) {
                      sqlite3* db = nullptr;
                      sqlite3_open(p.c_str(), &db);
                      // The remaining rows are sound, so neither the structure check nor a
                      // checksum can notice this. Only the comparison with the copy does: it has
                      // three values and the store two, hence "lacks 1 values".
                      sqlite3_exec(db, "DELETE FROM prefs WHERE key = 'p1_bunny'", nullptr, nullptr, nullptr);
                      sqlite3_close(db);
                  },
                  "lacks 1 values"}),
    [](const ::testing::TestParamInfo<LostStore>& i) { return std::string(i.param.name); });

// The counterpart of the lost row above: the same key is gone, but it was deleted through the
// store, so the copy lacks it too and the next open finds nothing to restore.
TEST_F(SettingsStoreSqlite, WhatTheGameDeletesStaysDeleted) {
    storeWithLastGood(*this);
    {
        auto s = open();
        ASSERT_TRUE(s->deleteKey("p1_bunny"));
        ASSERT_TRUE(s->commit(SettingsStore::Batch().deleteKey("SavedSkin_Player1").setInt("CurrentCoins", 400)));
    }
    for (int run = 0; run < 2; ++run) {  // the first open takes the copy, the second reads against it
        log.clear();
        auto s = open();
        EXPECT_EQ(s->keys(), std::vector<std::string>{"CurrentCoins"}) << "run " << run;
        EXPECT_EQ(log.count(LogLevel::Error), 0) << "run " << run;
    }
    // Every key deleted by the game: an empty store that is not a loss.
    ASSERT_TRUE(open()->deleteKey("CurrentCoins"));
    log.clear();
    EXPECT_TRUE(open()->keys().empty());
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(SettingsStoreSqlite, ClearRemovesTheValuesAndTheLastGoodCopy) {
    storeWithLastGood(*this);
    {
        auto s = open();
        // If the copy outlived a clear, the next open would see an empty store beside a full copy
        // and bring the cleared values back.
        ASSERT_TRUE(s->clear());
        EXPECT_TRUE(s->keys().empty());
        EXPECT_FALSE(fs::exists(lastGood));
        ASSERT_TRUE(s->setInt("CurrentCoins", 1200));  // the game goes on
    }
    log.clear();
    auto s = open();
    EXPECT_EQ(s->keys(), std::vector<std::string>{"CurrentCoins"});
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    MemoryStore m;
    ASSERT_TRUE(m.setInt("a", 1) && m.setString("b", "x"));
    EXPECT_TRUE(m.clear());
    EXPECT_TRUE(m.keys().empty());
}

// ---- Values that prove themselves ----

// Flips bits of the first place where `after` is followed by `bytes` in the file.
bool flipAfter(const std::string& path, const std::string& after, size_t offset, unsigned char mask) {
    // Works on the closed file as raw bytes, and relies on the value following its key directly.
    // offset counts from the first byte after the key, and the mask is applied with exclusive or,
    // so a second call would undo the first. A key that is not found leaves the file as it was and
    // gives false.
    std::string b = readFile(path);
    size_t at = b.find(after);
    if (at == std::string::npos) return false;
    b[at + after.size() + offset] = char(b[at + after.size() + offset] ^ mask);
    writeFile(path, b);
    return true;
}

// The wallet: day 1 pays 1800 at sign-in, day 2 opens clean and buys two skins (800 left), then
// damage hits the store. Whatever comes back, the balance must be the one that paid for the skins
// owned with it, and when nothing can come back the parent hears of it.
enum class CopyState { Current, OneWriteBehind, Missing, AlsoDamaged };

// Three outcomes are covered. With a current copy the whole last state returns: 800 coins and both
// skins. With a copy one write behind, the state before the last purchase returns: 1300 coins and
// skinA. With no usable copy just the damaged balance is dropped, the skins stay, and damaged()
// reports it.
struct Flip {
    const char* name;
    CopyState copy;
    const char* key;  // the row whose bytes are hit
    size_t offset;    // bytes after the key
    unsigned char mask;
    int coins;  // what each reads after the open: -1 for the default
    bool skinA, skinB;
    bool damaged;
};

class SettingsStoreSqliteFlip : public SettingsStoreSqlite, public ::testing::WithParamInterface<Flip> {};

TEST_P(SettingsStoreSqliteFlip, DamageNeverSplitsABalanceFromWhatItBought) {
    const Flip& f = GetParam();
    ASSERT_TRUE(open()->setInt("CurrentCoins", 1800));
    std::string behind;
    {
        auto s = open();
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 1300).setInt("skinA", 1)));
        // Taken between the two purchases, so it is a genuine copy holding 1300 coins and skinA
        // but not skinB.
        behind = readFile(lastGood);
        ASSERT_TRUE(s->commit(SettingsStore::Batch().setInt("CurrentCoins", 800).setInt("skinB", 1)));
    }
    // The store is closed by now, so nothing renews the copy after it is put back to the older
    // state.
    if (f.copy == CopyState::OneWriteBehind) writeFile(lastGood, behind);  // killed between a write and its copy
    if (f.copy == CopyState::Missing) fs::remove(lastGood);
    if (f.copy == CopyState::AlsoDamaged) {
        ASSERT_TRUE(flipAfter(lastGood, f.key, f.offset, f.mask));
    }
    // 800 is stored as the bytes 03 20 right after its key; 0x40 on the first makes it 17184.
    ASSERT_TRUE(flipAfter(path, f.key, f.offset, f.mask));
    ASSERT_EQ(integrityCheck(path), "ok") << "the flip broke the file's structure, not a value";
    log.clear();
    {
        auto s = open();
        // A default of -1 cannot be mistaken for a balance, so it tells a dropped row from one
        // that reads as zero.
        EXPECT_EQ(s->getInt("CurrentCoins", -1), f.coins);
        EXPECT_EQ(s->hasKey("skinA"), f.skinA);
        EXPECT_EQ(s->hasKey("skinB"), f.skinB);
        EXPECT_EQ(s->damaged(), f.damaged);
        EXPECT_TRUE(loggedError("\"" + std::string(f.key) + "\" failed its checksum"));
        EXPECT_EQ(dir.namesStarting("prefs.db.lastgood.corrupt-").size(), f.copy == CopyState::AlsoDamaged ? 1u : 0u);
    }
    log.clear();
    auto s = open();  // repaired for good, and the copy follows again
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_FALSE(s->damaged());
    EXPECT_EQ(s->getInt("CurrentCoins", -1), f.coins);
    EXPECT_TRUE(fs::exists(lastGood));
}

// The low-bit case turns 03 20 into 03 21, or 800 into 801. That is a believable balance which no
// range check would catch, so the checksum has to.
INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsStoreSqliteFlip,
    ::testing::Values(Flip{"Coins", CopyState::Current, "CurrentCoins", 0, 0x40, 800, true, true, false},
                      Flip{"LowBitOfCoins", CopyState::Current, "CurrentCoins", 1, 0x01, 800, true, true, false},
                      Flip{"OwnedSkin", CopyState::Current, "skinB", 0, 0x01, 800, true, true, false},
                      Flip{"CoinsCopyOneWriteBehind", CopyState::OneWriteBehind, "CurrentCoins", 0, 0x40, 1300, true, false, false},
                      Flip{"SkinCopyOneWriteBehind", CopyState::OneWriteBehind, "skinA", 0, 0x01, 1300, true, false, false},
                      Flip{"CoinsNoCopy", CopyState::Missing, "CurrentCoins", 0, 0x40, -1, true, true, true},
                      Flip{"CoinsCopyDamagedToo", CopyState::AlsoDamaged, "CurrentCoins", 0, 0x40, -1, true, true, true}),
    [](const ::testing::TestParamInfo<Flip>& i) { return std::string(i.param.name); });

TEST_F(SettingsStoreSqlite, ATextValueThatFailsItsChecksumComesBackWithItsWorld) {
    storeWithLastGood(*this);
    // Offset 3 falls on the b of p1_bunny, and the mask turns 0x62 into 0x60, a backquote. The
    // text keeps its length, so the file's structure is untouched.
    ASSERT_TRUE(flipAfter(path, "SavedSkin_Player1", 3, 0x02));
    auto s = open();
    EXPECT_EQ(s->getString("SavedSkin_Player1"), "p1_bunny");
    EXPECT_EQ(s->getInt("CurrentCoins"), 900);
    EXPECT_FALSE(s->damaged());
    EXPECT_TRUE(loggedError("put back the whole last-good copy"));
}

TEST_F(SettingsStoreSqlite, AStoreFromBeforeChecksumsReadsAsItIsAndGainsThem) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The table is built by hand in the older layout, which has no sum column.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ival INTEGER, tval TEXT,"
                           " CHECK((kind = 0 AND ival IS NOT NULL AND tval IS NULL) OR"
                           "       (kind = 1 AND tval IS NOT NULL AND ival IS NULL))) WITHOUT ROWID;"
                           "PRAGMA application_id=1246516052; PRAGMA user_version=1;"
                           "INSERT INTO prefs VALUES('CurrentCoins', 0, 900, NULL), ('SavedSkin_Player1', 1, NULL, 'p1_cat');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    {
        auto s = open();
        EXPECT_EQ(s->getInt("CurrentCoins"), 900);
        EXPECT_EQ(s->getString("SavedSkin_Player1"), "p1_cat");
        EXPECT_EQ(log.count(LogLevel::Error), 0);
        ASSERT_TRUE(s->setInt("Day1", 1));
    }
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs WHERE sum IS NOT NULL", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Three means that the two old rows were given checksums too, and not just Day1, which was
    // written after the upgrade.
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Now a flipped bit shows.
    ASSERT_TRUE(flipAfter(path, "CurrentCoins", 0, 0x40));
    log.clear();
    // 900 is stored as 03 84; with 0x40 flipped in its first byte it reads 43 84, which is 17284.
    // The old store would have returned that number without a word.
    EXPECT_NE(open()->getInt("CurrentCoins"), 17284);
    EXPECT_TRUE(loggedError("failed its checksum"));
}

TEST(SettingsStoreLog, LongStoredTextIsCutForTheLog) {
    EXPECT_EQ(clipForLog("short"), "short");
    // 1 << 20 is 1048576, the size the shortened text must still report.
    std::string big(1 << 20, 'x');
    std::string cut = clipForLog(big);
    EXPECT_LT(cut.size(), 120u);
    EXPECT_NE(cut.find("1048576 bytes"), std::string::npos);
    std::string han;
    for (int i = 0; i < 40; ++i) han += "皮";  // three bytes each
    // The limit of 10 bytes falls inside the fourth character, which covers bytes 10 to 12, so the
    // cut must move back to 9 to keep the text valid UTF-8.
    std::string c = clipForLog(han, 10);
    EXPECT_EQ(c.substr(0, 9), "皮皮皮") << "cut inside a character";
    MemoryStore s;
    s.setFailWrites(true);
    LogCapture log;
    // The key is the long part here, since a failed write names its key in the log.
    s.setString(big, "v");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_LT(log.lines()[0].text.size(), 300u);
}

// ---- One writer ----

TEST_F(SettingsStoreSqlite, ASecondOpenInThisProcessIsRefused) {
    // Ordinary POSIX record locks do not conflict within one process, so such a lock alone would
    // let the second open through.
    auto first = open();
    ASSERT_TRUE(first->setInt("CurrentCoins", 700));
    log.clear();
    {
        auto second = open();
        EXPECT_TRUE(second->inUse());
        EXPECT_FALSE(second->writable());
        EXPECT_TRUE(second->keys().empty()) << "a refused store reads nothing";
        EXPECT_FALSE(second->setInt("CurrentCoins", 1700));
        EXPECT_TRUE(loggedError("in use by another copy of the game"));
    }
    // The refused store has been destroyed by now. Its end must not release the hold that belongs
    // to the first one, which has to go on writing.
    EXPECT_FALSE(first->inUse());
    ASSERT_TRUE(first->setInt("CurrentCoins", 650));
    first.reset();
    auto again = open();
    EXPECT_FALSE(again->inUse());
    EXPECT_EQ(again->getInt("CurrentCoins"), 650);
}

// Other names for the same store file: each is refused while the first name holds it.
struct OtherName {
    const char* name;
    std::function<std::string(SettingsStoreSqlite&)> make;  // returns the second name
};

class SettingsStoreSqliteOtherName : public SettingsStoreSqlite, public ::testing::WithParamInterface<OtherName> {};

TEST_P(SettingsStoreSqliteOtherName, IsRefusedWhileTheFileIsHeld) {
    // Creates the file and closes it again, because a hard link can be made only to a file that
    // exists.
    ASSERT_TRUE(open()->setInt("CurrentCoins", 700));
    std::string other = GetParam().make(*this);
    auto first = open();
    ASSERT_FALSE(first->inUse());
    {
        auto second = SqliteStore::open(other);
        EXPECT_TRUE(second->inUse());
        EXPECT_FALSE(second->setInt("CurrentCoins", 1700));
    }
    ASSERT_TRUE(first->setInt("CurrentCoins", 650));
    first.reset();
    // This store stays open to the end of the test, so the block below also checks the other
    // direction: the second name shuts out the first.
    auto viaOther = SqliteStore::open(other);  // free again: the other name works on the same values
    EXPECT_FALSE(viaOther->inUse());
    EXPECT_EQ(viaOther->getInt("CurrentCoins"), 650);
    {
        auto byFirstName = open();
        EXPECT_TRUE(byFirstName->inUse());
    }
}

INSTANTIATE_TEST_SUITE_P(
    SettingsStore, SettingsStoreSqliteOtherName,
    ::testing::Values(OtherName{"SymbolicLink",
                                [](SettingsStoreSqlite& t) {
                                    fs::create_directory(t.dir.file("b"));
                                    fs::create_symlink(t.path, t.dir.file("b/prefs.db"));
                                    return t.dir.file("b/prefs.db");
                                }},
                      OtherName{"RelativeSymbolicLink",
                                [](SettingsStoreSqlite& t) {
                                    fs::create_directory(t.dir.file("b"));
                                    // A relative target is resolved from the link's own folder,
                                    // here b, and not from the working directory.
                                    fs::create_symlink("../prefs.db", t.dir.file("b/link.db"));
                                    return t.dir.file("b/link.db");
                                }},
                      OtherName{"HardLink",
                                [](SettingsStoreSqlite& t) {
                                    fs::create_directory(t.dir.file("b"));
                                    // A hard link has no target to follow, and both names are
                                    // equally real. Cleaning up the paths cannot show that they
                                    // are one file; that takes the identity of the file itself.
                                    fs::create_hard_link(t.path, t.dir.file("b/prefs.db"));
                                    return t.dir.file("b/prefs.db");
                                }},
                      OtherName{"DotDotPath",
                                [](SettingsStoreSqlite& t) {
                                    fs::create_directory(t.dir.file("b"));
                                    return t.dir.file("b/../prefs.db");
                                }}),
    [](const ::testing::TestParamInfo<OtherName>& i) { return std::string(i.param.name); });

TEST_F(SettingsStoreSqlite, ASymlinkedStoreIsRestoredInPlaceOfItsTarget) {
    fs::create_directory(dir.file("real"));
    std::string target = dir.file("real/store.db");
    std::string link = dir.file("link.db");
    // The target does not exist yet, so the first open has to create it through the link.
    fs::create_symlink(target, link);
    ASSERT_TRUE(SqliteStore::open(link)->commit(SettingsStore::Batch().setInt("CurrentCoins", 800).setInt("skinA", 1)));
    // The copy lies beside the real file, not beside the link, so it is found whichever name is
    // used.
    ASSERT_TRUE(fs::exists(SqliteStore::lastGoodPath(target)));
    writeFile(target, "garbage over the wallet");
    log.clear();
    auto s = SqliteStore::open(link);
    EXPECT_EQ(s->getInt("CurrentCoins"), 800);
    EXPECT_EQ(s->getInt("skinA"), 0 + 1);
    // Moving a restored file over the path as given would replace the link and leave the real
    // store damaged, so the link has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(integrityCheck(target), "ok");
    EXPECT_EQ(TempDir::namesIn(dir.file("real"), "store.db.corrupt-").size(), 1u);
}

// Runs `body` in a child process and returns its exit code (-signal when killed).
int runInChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    // _exit skips the destructors of the copied test objects, so the child does not delete the
    // parent's temporary folder or flush its buffered output twice. Checks made in the child would
    // not reach the parent's results, hence the exit code. Objects local to body are still
    // destroyed when it returns.
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Exit codes of the children below: 0 = all as expected, 77 = cannot set the case up.
constexpr int kSkip = 77;

TEST_F(SettingsStoreSqlite, WritesOnAFullDiskFailAndKeepTheOldValue) {
    {
        auto s = open();
        ASSERT_TRUE(s->setInt("CurrentCoins", 500));
        ASSERT_TRUE(s->setString("note", "old"));
    }
    // File limits and signal handling belong to the whole process, so they are changed in a child.
    // The store is opened before the limit applies. Ignoring SIGXFSZ makes a write past the limit
    // fail with an error; by default the signal would end the child.
    int code = runInChild([&]() {
        Log::setOutputEnabled(false);
        auto s = open();
        LogCapture childLog;
        ::signal(SIGXFSZ, SIG_IGN);
        // No file may grow by a byte: the same as a full disk for SQLite.
        rlimit lim{};
        ::getrlimit(RLIMIT_FSIZE, &lim);
        // Only the soft limit drops to zero. The hard limit stays, which lets the child raise the
        // soft one again afterwards without special rights.
        rlimit none = lim;
        none.rlim_cur = 0;
        if (::setrlimit(RLIMIT_FSIZE, &none) != 0) return kSkip;
        // A failed check sets its own bit, so one exit code can name several: 5 would mean that
        // both the first setInt and the batch went through.
        int bad = 0;
        if (s->setInt("CurrentCoins", 400)) bad |= 1;
        if (s->setString("note", std::string(100000, 'n'))) bad |= 2;
        if (s->commit(SettingsStore::Batch().setInt("CurrentCoins", 300).setInt("skinA", 1))) bad |= 4;
        if (s->deleteKey("note")) bad |= 8;
        // Reads have to match the disk: a refused write must not leave its value behind in memory,
        // nor half of the batch.
        if (s->getInt("CurrentCoins") != 500 || s->getString("note") != "old" || s->hasKey("skinA")) bad |= 16;
        // Four refused calls make four errors, so the batch of two changes counts as one.
        if (childLog.count(LogLevel::Error) != 4 || !childLog.contains(LogLevel::Error, "CurrentCoins")) bad |= 32;
        // Space again: the game goes on and the store works.
        ::setrlimit(RLIMIT_FSIZE, &lim);
        if (!s->setInt("CurrentCoins", 450)) bad |= 64;
        return bad;
    });
    if (code == kSkip) GTEST_SKIP() << "cannot limit file sizes here";
    EXPECT_EQ(code, 0) << "bits: 1/2/4/8 a write succeeded, 16 memory changed, 32 errors not logged, 64 no recovery";
    EXPECT_EQ(integrityCheck(path), "ok");
    auto s = open();
    EXPECT_EQ(s->getInt("CurrentCoins"), 450);
    EXPECT_EQ(s->getString("note"), "old");
    EXPECT_FALSE(s->hasKey("skinA"));
}

TEST_F(SettingsStoreSqlite, ReadOnlyStoreReadsButRefusesWrites) {
    {
        auto s = open();
        ASSERT_TRUE(s->setInt("CurrentCoins", 500));
    }
    // The folder loses its write permission as well as the file, because SQLite would otherwise be
    // free to create side files next to the store.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int code = runInChild([&]() {
        Log::setOutputEnabled(false);
        // Root ignores file modes; drop to an ordinary user for the child.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return kSkip;
        // Asked after the change of user, so it covers whatever else might still allow writing.
        // The group was changed before the user, since an ordinary user may no longer do so.
        if (::access(path.c_str(), W_OK) == 0) return kSkip;
        LogCapture childLog;
        auto s = open();
        int bad = 0;
        if (s->getInt("CurrentCoins") != 500) bad |= 1;
        if (s->writable() || s->save()) bad |= 2;
        if (s->setInt("CurrentCoins", 400) || s->commit(SettingsStore::Batch().setInt("a", 1).setInt("b", 2))) bad |= 4;
        if (s->getInt("CurrentCoins") != 500 || s->hasKey("a")) bad |= 8;
        if (!childLog.contains(LogLevel::Error, path) || childLog.count(LogLevel::Error) < 3) bad |= 16;
        // Being read-only is not damage, so the file must not be moved aside as a corrupt one
        // would be.
        if (!fs::exists(path)) bad |= 32;
        return bad;
    });
    if (code == kSkip) GTEST_SKIP() << "cannot make the store read-only for this process";
    EXPECT_EQ(code, 0) << "bits: 1 value unreadable, 2 claims writable, 4 a write succeeded, 8 memory changed, "
                          "16 errors not logged, 32 file moved";
    // The folder becomes writable again before the open below, which may need to create side
    // files.
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(open()->getInt("CurrentCoins"), 500);
    EXPECT_TRUE(dir.namesStarting("prefs.db.corrupt-").empty());
}

TEST_F(SettingsStoreSqlite, AnotherProcessCannotOpenTheStoreWhileItIsOpen) {
    {
        auto s = open();
        ASSERT_TRUE(s->setInt("CurrentCoins", 500));
    }
    // go carries the holder's word that its store is open, and done carries the parent's
    // permission to write and quit.
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t holder = ::fork();
    if (holder == 0) {  // the window: holds the store until told to spend and quit
        Log::setOutputEnabled(false);
        auto s = open();
        char c = 1;
        if (::write(go[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(3);
        ::_exit(s->setInt("CurrentCoins", 100) ? 0 : 1);
    }
    char c = 0;
    // Blocks until the holder has the store. Without this wait the second process might open
    // first, and the roles would be swapped.
    ASSERT_EQ(::read(go[0], &c, 1), 1);
    int code = runInChild([&]() {  // the second game, from its stale view
        Log::setOutputEnabled(false);
        LogCapture childLog;
        auto s = open();
        // hasKey must be false although the file holds 500: a refused store does not show even a
        // read-only view, which could be out of date.
        if (!s->inUse() || s->setInt("CurrentCoins", 500) || s->hasKey("CurrentCoins")) return 1;
        return childLog.contains(LogLevel::Error, path) ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "1: the second process could use the store, 2: no error naming it";
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
    auto s = open();
    EXPECT_FALSE(s->inUse());
    // 100 is the holder's write, made after the second process had tried to put back 500.
    EXPECT_EQ(s->getInt("CurrentCoins"), 100);
}

TEST_F(SettingsStoreSqlite, GamesCreatingAFreshStoreAtOnceGetOneWriter) {
    constexpr int kGames = 6;
    for (int round = 0; round < 5; ++round) {
        removeStore(path);
        fs::remove(SqliteStore::lockPath(path));
        // start is a gate that opens for all the children at once, result collects one letter from
        // each, and hold keeps the winner's store open. Without hold, a slow child could find the
        // store free again and become a second writer.
        int start[2], result[2], hold[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(result), 0);
        ASSERT_EQ(::pipe(hold), 0);
        std::vector<pid_t> kids;
        for (int i = 0; i < kGames; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                Log::setOutputEnabled(false);
                char c;
                ::close(start[1]);
                ::close(hold[1]);
                // A read gives 0 only when no write end is open any more. That is why the child
                // closed its own copy above; the parent closes the last one after all the forks.
                if (::read(start[0], &c, 1) != 0) ::_exit(3);  // all go when the pipe closes
                auto s = SqliteStore::open(path);
                // The coin value differs by child, and a letter is sent whether or not the store
                // was obtained, so the parent can count the answers.
                c = s->inUse() ? 'n' : s->setInt("CurrentCoins", 1000 + i) ? 'w' : 'f';
                if (::write(result[1], &c, 1) != 1) ::_exit(4);
                ::read(hold[0], &c, 1);  // keeps the store open until every game has answered
                ::_exit(0);
            }
            kids.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);
        ::close(result[1]);
        ::close(hold[0]);
        std::string answers;
        char c;
        while (answers.size() < kGames && ::read(result[0], &c, 1) == 1) answers += c;
        ::close(hold[1]);
        ::close(result[0]);
        for (pid_t k : kids) ::waitpid(k, nullptr, 0);
        // Answers arrive in any order. Sorted, five refusals and one writer read "nnnnnw", as n
        // comes before w.
        std::sort(answers.begin(), answers.end());
        EXPECT_EQ(answers, "nnnnnw") << "round " << round << ": n refused, w wrote, f a write failed";
    }
    EXPECT_EQ(integrityCheck(path), "ok");
}

// ---- The kill test ----

// A child writes increasing values (a counter, and now and then a batch that pays and buys) and
// reports each acknowledged write through a pipe; the parent kills it at a random moment and checks
// that the reopened file is sound and holds everything that was reported, and, with a value damaged
// after the kill, that the store comes back as one whole world.
struct Report {
    // Fixed-width fields make a record of 8 bytes, which the parent cuts out of the byte stream by
    // size.
    int32_t what;  // 0 counter, 1 batch
    int32_t value;
};

// A report is sent after its write has returned success, and that order carries the test: a
// reported value must be on disk, while one written just before the kill may be unreported. Both
// counters start from the stored values, so a new child carries on where the killed one stopped.
[[noreturn]] void killChild(const std::string& path, int out) {
    Log::setOutputEnabled(false);
    auto s = SqliteStore::open(path);
    int counter = s->getInt("counter");
    int pay = s->getInt("pay");
    auto report = [&](int32_t what, int32_t value) {
        Report r{what, value};
        if (::write(out, &r, sizeof r) != sizeof r) ::_exit(4);
    };
    for (;;) {
        if (!s->setInt("counter", ++counter)) ::_exit(2);
        report(0, counter);
        if (counter % 3 == 0) {
            ++pay;
            SettingsStore::Batch b;
            // The batch keeps three rows in step: paid repeats pay as text, and odd exists just
            // for even values of pay. With pay at 1 there is no odd, and with pay at 2 odd is 2,
            // so a half-applied batch shows as a mismatch.
            b.setInt("pay", pay).setString("paid", std::to_string(pay));
            if (pay % 2 == 0) b.setInt("odd", pay);
            else b.deleteKey("odd");
            if (!s->commit(b)) ::_exit(3);
            report(1, pay);
        }
    }
}

TEST(SettingsStoreKill, AcknowledgedWritesSurviveSigkill) {
    const char* longRun = std::getenv("JL_LONG");
    // JL_LONG=1 raises the number of kills from 40 to 1000.
    const int kills = longRun && std::string(longRun) == "1" ? 1000 : 40;
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    // The seed changes with each run and is attached to failure messages by the trace below, so
    // the sequence of delays can be repeated, though not the exact timing of the child.
    unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 40000);

    int counter = 0, pay = 0, reports = 0;
    for (int k = 0; k < kills; ++k) {
        test::KilledChild child;
        ASSERT_TRUE(child.start([&](int fd) { killChild(path, fd); }));
        // Most kills land while the child writes: start the delay at its first report, so a slow or
        // busy machine still kills mid-loop. Every fourth kill may land before the store is open.
        if (k % 4 != 0) child.drain(10000);
        // Going on reading during the delay of up to 40 ms keeps the pipe from filling up, which
        // would block the child in its report instead of in a write.
        child.drainUntil(std::chrono::steady_clock::now() + std::chrono::microseconds(delayUs(rng)));
        int status = child.kill();
        const std::string& buf = child.out();
        // A child that ended by itself ran into a failed write or report, which its exit code of
        // 2, 3 or 4 tells apart.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended by itself, status " << status;
        // Takes whole records and leaves out a partial one at the end. memcpy is used because the
        // bytes in the buffer need not be aligned for Report, and the last value of each kind
        // wins.
        for (size_t i = 0; i + sizeof(Report) <= buf.size(); i += sizeof(Report)) {
            Report r;
            std::memcpy(&r, buf.data() + i, sizeof r);
            (r.what == 0 ? counter : pay) = r.value;
            ++reports;
        }

        if (!fs::exists(path)) {  // killed before it made the file
            // A missing file is fine only as long as no write was ever reported.
            ASSERT_EQ(counter, 0) << "kill " << k << ": the store file is gone";
            continue;
        }
        ASSERT_EQ(integrityCheck(path), "ok") << "kill " << k;
        // Every third kill a value is damaged too (its checksum no longer holds): the store must
        // come back as one whole world from its copy, which the kill may have left a write behind.
        const bool damage = k % 3 == 2 && pay > 0;
        // Damage falls on kills 2, 5, 8 and so on, once a payment has been seen, so the row to
        // change exists.
        if (damage) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            // Plain SQL changes the number but not the checksum stored with it, so the row no
            // longer matches.
            ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET ival = ival + 7 WHERE key = 'pay'", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        LogCapture log;
        auto s = SqliteStore::open(path);
        if (damage) {
            ASSERT_TRUE(log.contains(LogLevel::Error, "put back the whole last-good copy")) << "kill " << k;
            ASSERT_FALSE(s->damaged()) << "kill " << k;
        } else {
            ASSERT_EQ(log.count(LogLevel::Error), 0) << "kill " << k << ": " << log.lines().front().text;
        }
        // At most one more than reported: acknowledged, then killed before the report; after damage
        // one less too: the last write, killed before its copy.
        int c = s->getInt("counter"), p = s->getInt("pay");
        // With 12 reported, an undamaged store may hold 12 or 13. After damage the copy may be one
        // write behind, which allows 11 as well.
        const int behind = damage ? 1 : 0;
        ASSERT_TRUE(c >= counter - behind && c <= counter + 1) << "kill " << k << ": counter " << c << ", reported " << counter;
        ASSERT_TRUE(p >= pay - behind && p <= pay + 1) << "kill " << k << ": pay " << p << ", reported " << pay;
        // The default "0" covers a store that was killed before its first batch, when p is 0 as
        // well.
        ASSERT_EQ(s->getString("paid", "0"), std::to_string(p)) << "kill " << k << ": half a batch";
        ASSERT_EQ(s->hasKey("odd"), p % 2 == 0 && p > 0) << "kill " << k;
        // The next child continues from what the store holds, not from what was reported, so the
        // bounds have to start there too.
        counter = c;
        pay = p;
    }
    // Guards against an empty success, in which each child was killed before it reported a write.
    EXPECT_GT(reports, 0);
    RecordProperty("reported_writes", reports);
}

}  // namespace
}  // namespace jl
