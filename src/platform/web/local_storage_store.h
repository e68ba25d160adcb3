// The settings store of the browser build, kept in the page's localStorage (or any area of string
// values with atomic single-key writes).
//
// Every value lives under kPrefix + its key, as "i:<decimal>" or "s:<text>", and is written through
// on every set and delete. A batch of several changes first writes a journal of the values it
// replaces under kJournalPrefix + the tab's id; if the tab dies halfway, the next open puts those
// values back, so a batch lands whole or not at all. A batch that a write refuses halfway (the
// quota) is rolled back at once; what cannot be put back then stays in the journal for the next open.
//
// Tabs: every tab of the origin shares the area. A write lands whole per key and the last write of
// a key wins; a tab learns the other tabs' writes through externalChange (the storage event).
// A journal is only taken for a dead tab's once it is older than kJournalStaleMs, since another
// tab may still be finishing it.
//
// An entry that cannot be decoded is moved aside to kCorruptPrefix + its key, with an error.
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
    static constexpr int64_t kJournalStaleMs = 10000;
    using NowMs = std::function<int64_t()>;

    // Loads the values, first undoing the half-done batches of dead tabs. tabId keeps this tab's
    // journal apart from the others'.
    static std::unique_ptr<LocalStorageStore> open(std::shared_ptr<StringArea> area, std::string tabId, NowMs now);

    bool setInt(const std::string& key, int value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool deleteKey(const std::string& key) override;
    bool save() override { return true; }  // every write is already through
    bool commit(const Batch& batch) override;

    // Another tab wrote `fullKey` (null: removed; an empty key: the whole area was cleared).
    void externalChange(const std::string& fullKey, const std::optional<std::string>& value);

    static std::string encode(const PrefValue& v);
    static std::optional<PrefValue> decode(const std::string& text);

private:
    LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now);
    void load();
    void recoverJournals();
    bool undoJournal(const std::string& key);  // true when every value went back
    bool writeOp(const Batch::Op& op);
    bool restore(const std::string& key, const std::optional<std::string>& old);

    std::shared_ptr<StringArea> area_;
    std::string tabId_;
    NowMs now_;
};

}  // namespace jl
