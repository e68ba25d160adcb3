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
// An entry that cannot be decoded or fails its checksum is moved aside to kCorruptPrefix + its key,
// with an error, and the key reads as its default.
#pragma once

#include <cstdint>
#include <functional>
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

class LocalStorageStore : public CachedStore {
public:
    static constexpr const char* kPrefix = "jellylive:";
    static constexpr const char* kJournalPrefix = "jellylive~batch:";
    static constexpr const char* kCorruptPrefix = "jellylive~corrupt:";
    static constexpr const char* kOwnerKey = "jellylive~owner";
    using NowMs = std::function<int64_t()>;

    // Claims the area for tabId, undoes the half-done batches of dead tabs, then loads the values.
    static std::unique_ptr<LocalStorageStore> open(std::shared_ptr<StringArea> area, std::string tabId, NowMs now);

    bool setInt(const std::string& key, int value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool deleteKey(const std::string& key) override;
    bool save() override { return true; }  // every write is already through
    bool commit(const Batch& batch) override;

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
    LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now);
    void load();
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
};

}  // namespace jl
