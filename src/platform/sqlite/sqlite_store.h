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
//
// One writer: the store holds an exclusive lock on "<path>.lock" while it is open. A second open,
// in this process or another, gets a store that is inUse(): no values, every write refused.
//
// Opening: a file that cannot be read as a store (not a database, truncated, another schema, fails
// its quick check) is renamed to "<path>.corrupt-<UTC timestamp>" with its -wal and -shm, and an
// error names both paths. If "<path>.lastgood" exists and passes the same check, it takes the
// store's place (another error says so); otherwise the store starts empty on a fresh file.
// A value whose checksum fails is put back from the last-good copy, or dropped (its key's default)
// when the copy has none, with an error. Values of the copy that the store lacks and the game did
// not delete (an empty, missing or older store file) are put back from it, with an error.
// After a clean open of an existing file with values (none failed) the store is copied to
// "<path>.lastgood". Rows written before checksums existed are read as they are and stamped.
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
    static std::string lastGoodPath(const std::string& path) { return path + ".lastgood"; }
    static std::string lockPath(const std::string& path) { return path + ".lock"; }

private:
    explicit SqliteStore(std::string path);
    bool write(const Batch& batch);
    void checkAgainstLastGood(bool existed, const std::vector<std::string>& failed);

    std::string path_;
    std::unique_ptr<detail::SqliteDb> db_;
    int lockFd_ = -1;
    bool inUse_ = false;
};

}  // namespace jl
