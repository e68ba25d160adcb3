// The settings store on disk (desktop and headless): SQLite. The web build keeps its values in
// localStorage instead and never links this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/settings_store.h"

namespace jl {

namespace detail {
struct SqliteDb;
}

// One SQLite file in WAL mode with synchronous=FULL; reads come from a copy in memory that is
// loaded from the file on open and changed only after the file has taken the write. Each row
// carries prefChecksum of its key and value; a deleted key leaves a tombstone until the next copy.
// A store path that is a symbolic link stands for the file it names: locks, copies and restores
// all act on that file.
//
// One writer per file: the store holds an exclusive lock on "<file>.lock" and on the database
// file itself while it is open, so another name for the same file (a hard or symbolic link) is
// refused too. A second open, in this process or another, gets a store that is inUse(): no
// values, every write refused.
//
// The last-good copy "<file>.lastgood" follows the store after every write and after each clean
// open (written aside, read back against the values in memory, synced, renamed into place).
//
// Opening: a file that cannot be read as a store (not a database, truncated, another schema, fails
// its quick check) is renamed to "<file>.corrupt-<UTC timestamp>" with its -wal and -shm, and an
// error names both paths; the last-good copy takes its place when it passes the same check.
// A store with a value whose checksum fails, or that lacks values of the copy the game did not
// delete (an empty, missing or older store file), takes back the whole copy, with errors: never
// single values, which could pair a balance with purchases it did not pay for. When there is no
// good copy to take, the damaged values read as their defaults, the bad copy is moved aside to
// "<file>.lastgood.corrupt-<stamp>", and damaged() tells the game to say so to the parent.
// Rows written before checksums existed are read as they are and stamped.
// A file that can be read but not written opens read-only: values read as stored, writes fail.
class SqliteStore : public CachedStore {
public:
    static std::unique_ptr<SqliteStore> open(const std::string& path);  // never null
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    bool setInt(const std::string& key, int value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool deleteKey(const std::string& key) override;
    bool save() override;
    bool commit(const Batch& batch) override;
    bool clear() override;

    const std::string& path() const { return path_; }
    bool writable() const;  // false when no file could be opened for writing: every write fails
    bool inUse() const { return inUse_; }  // another open store holds the file: nothing was read
    // Values were lost to damage that no copy could repair (they read as their defaults).
    bool damaged() const { return damaged_; }
    static std::string lastGoodPath(const std::string& path) { return path + ".lastgood"; }
    static std::string lockPath(const std::string& path) { return path + ".lock"; }

private:
    explicit SqliteStore(std::string path);
    bool write(const Batch& batch, bool refreshCopy = false);
    bool lockFile();
    void checkAgainstLastGood(bool existed, const std::vector<std::string>& failed);

    std::string path_;
    std::string file_;  // path_ with its links followed
    std::unique_ptr<detail::SqliteDb> db_;
    int lockFd_ = -1;
    int fileLockFd_ = -1;
    bool inUse_ = false;
    bool damaged_ = false;
};

}  // namespace jl
