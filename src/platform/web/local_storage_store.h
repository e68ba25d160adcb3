// The settings store of the browser build, kept in the page's localStorage (or any area of string
// values with atomic single-key writes).
//
// Every value lives under kPrefix + its key, as "c:<checksum>:i:<decimal>" or "c:<checksum>:s:<text>"
// (prefChecksum in hex; entries from before checksums, "i:…" and "s:…", read as they are), and is
// written through on every set and delete. A batch of several changes first writes a journal of the
// values it replaces and the values it writes under kJournalPrefix + the tab's id; if the tab dies
// halfway, the next open puts the old values back, so a batch lands whole or not at all. Only a key
// that still holds what the batch wrote goes back: a later write stays. A batch that a write refuses
// halfway (the quota) is rolled back at once; what cannot be put back then stays in the journal.
//
// One writer: the page lets one tab play (a Web Lock) and that tab's store claims kOwnerKey when it
// opens. Every write checks the claim; a store whose claim another tab took (or that the page tells
// with surrender()) refuses every write from then on and calls its lost handler once. Because no
// other tab writes while this one opens, every journal found then is a dead tab's and is recovered
// at once, before any value is read.
//
// The durable copy: localStorage reaches the disk only some time after a write, so a browser that
// crashes loses the last writes. After every commit the store also hands the whole world (every
// entry, and a number that grows with each commit, kept in localStorage under kSeqKey too) to a
// DurableCopy (the page's IndexedDB, one record written with strict durability), which is also the
// last-good copy. On open the newer of the two whole worlds that passes every checksum is taken
// and the other is brought up to it; never single values of one mixed into the other, which could
// pair a balance with purchases it did not pay for. When neither passes, the entries that fail are
// moved aside to kCorruptPrefix + their key, with an error, the keys read as their defaults, and
// damaged() tells the page to say so to the parent. Without a copy (none given, or the browser has
// no IndexedDB) an entry that fails is moved aside the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings_store.h"

namespace jl {

class StringArea {
public:
    virtual ~StringArea() = default;
    virtual std::vector<std::string> keys() const = 0;
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    virtual bool set(const std::string& key, const std::string& value) = 0;  // false: refused (quota)
    virtual void remove(const std::string& key) = 0;
};

// The whole store kept apart from localStorage, durable a moment after each write.
class DurableCopy {
public:
    struct World {
        int64_t seq = 0;
        std::map<std::string, std::string> entries;  // key (without kPrefix) -> its stored text
        bool operator==(const World&) const = default;
    };
    virtual ~DurableCopy() = default;
    // What was kept when the page started: nullopt when nothing was; *error when the record could
    // not be read (it counts as a copy that fails its checks).
    virtual std::optional<World> read(std::string* error) = 0;
    virtual void write(const World& world) = 0;  // replaces the kept world

    static std::string encode(const World& world);
    static std::optional<World> decode(const std::string& text);
};

class LocalStorageStore : public CachedStore {
public:
    static constexpr const char* kPrefix = "jellylive:";
    static constexpr const char* kJournalPrefix = "jellylive~batch:";
    static constexpr const char* kCorruptPrefix = "jellylive~corrupt:";
    static constexpr const char* kOwnerKey = "jellylive~owner";
    static constexpr const char* kSeqKey = "jellylive~seq";
    using NowMs = std::function<int64_t()>;

    // Claims the area for tabId, undoes the half-done batches of dead tabs, then loads the values
    // (from the newer sound one of the area and the copy, when there is a copy).
    static std::unique_ptr<LocalStorageStore> open(std::shared_ptr<StringArea> area, std::string tabId, NowMs now,
                                                   std::shared_ptr<DurableCopy> copy = nullptr);

    bool setInt(const std::string& key, int value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool deleteKey(const std::string& key) override;
    bool save() override { return true; }  // every write is already through
    bool commit(const Batch& batch) override;
    // Every value, every entry moved aside and every journal go, and the copy keeps an empty world.
    bool clear() override;
    // Values were lost to damage that no copy could repair (they read as their defaults).
    bool damaged() const { return damaged_; }

    // Another tab wrote `fullKey` (null: removed; an empty key: the whole area was cleared).
    void externalChange(const std::string& fullKey, const std::optional<std::string>& value);

    // Another tab plays now: from here on every write is refused.
    void surrender();
    bool lost() const { return lost_; }
    void setOnLost(std::function<void()> fn) { onLost_ = std::move(fn); }  // called once, when lost

    static std::string encode(const std::string& key, const PrefValue& v);  // with its checksum
    // The value of an entry, or nullopt when it is not one or its checksum fails.
    static std::optional<PrefValue> decode(const std::string& key, const std::string& text);

private:
    LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now, std::shared_ptr<DurableCopy> copy);
    void load();
    void moveAside(const std::string& key, const std::string& text);
    void keepCopy();
    void recoverJournals();
    bool undoJournal(const std::string& key);  // true when every value went back
    bool writeOp(const Batch::Op& op);
    bool restore(const std::string& key, const std::optional<std::string>& old);
    bool stillOurs();
    bool settleJournals();

    std::shared_ptr<StringArea> area_;
    std::string tabId_;
    NowMs now_;
    bool lost_ = false;
    std::function<void()> onLost_;
    std::vector<std::string> pending_;  // journals whose undo the browser refused so far
    std::shared_ptr<DurableCopy> copy_;
    int64_t seq_ = 0;
    bool damaged_ = false;
};

}  // namespace jl
