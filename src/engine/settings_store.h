// The settings store: integer and text values under text keys, each kept with its type.
// Every set, delete and batch is durable when it returns true; a write that fails returns false,
// logs an error and leaves the store (memory and disk) as it was. Single-threaded, like the game.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jl {

using PrefValue = std::variant<int, std::string>;

// The checksum each stored value carries: of its key, its type and its value (32-bit FNV-1a, so any
// one changed byte always changes it).
uint32_t prefChecksum(const std::string& key, const PrefValue& value);

// Text from the store as it goes into a log line: long values are cut, with their length.
std::string clipForLog(const std::string& text, size_t max = 80);

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual bool hasKey(const std::string& key) const = 0;
    virtual int getInt(const std::string& key, int def = 0) const = 0;  // a text value reads as def
    virtual std::string getString(const std::string& key, const std::string& def = "") const = 0;  // an int reads as def
    virtual std::optional<PrefValue> get(const std::string& key) const = 0;  // raw value or nullopt
    virtual bool setInt(const std::string& key, int value) = 0;  // true = durable on return
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    virtual bool deleteKey(const std::string& key) = 0;
    virtual bool save() = 0;  // flush point

    // Several sets and deletes that commit together (a payment and what it buys).
    class Batch {
    public:
        struct Op {
            enum Kind { SetInt, SetString, Delete } kind;
            std::string key;
            int i = 0;
            std::string s;
        };
        Batch& setInt(std::string k, int v) { ops_.push_back({Op::SetInt, std::move(k), v, {}}); return *this; }
        Batch& setString(std::string k, std::string v) { ops_.push_back({Op::SetString, std::move(k), 0, std::move(v)}); return *this; }
        Batch& deleteKey(std::string k) { ops_.push_back({Op::Delete, std::move(k), 0, {}}); return *this; }
        const std::vector<Op>& ops() const { return ops_; }  // in the order they were added
        bool empty() const { return ops_.empty(); }
        static Batch one(Op::Kind kind, const std::string& key, int i, const std::string& s);
        std::string describe() const;  // for log lines: the key, or how many changes

    private:
        std::vector<Op> ops_;
    };
    virtual bool commit(const Batch& batch) = 0;  // all or nothing
    virtual std::vector<std::string> keys() const = 0;  // sorted
    // Removes every value, as the parents' clean-data action does (a file store also drops its
    // backup copy, so nothing comes back). True when durable.
    virtual bool clear();
};

// The values as the game sees them; both stores answer reads from one of these.
class PrefMap {
public:
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    int getInt(const std::string& key, int def) const;
    std::string getString(const std::string& key, const std::string& def) const;
    std::optional<PrefValue> get(const std::string& key) const;
    std::vector<std::string> keys() const;
    void set(const std::string& key, PrefValue value) { values_[key] = std::move(value); }
    void erase(const std::string& key) { values_.erase(key); }
    void apply(const SettingsStore::Batch& batch);
    void clear() { values_.clear(); }
    size_t size() const { return values_.size(); }
    bool operator==(const PrefMap& other) const { return values_ == other.values_; }

private:
    std::map<std::string, PrefValue> values_;
};

// Answers every read from the values in memory; the stores below differ in how they write.
class CachedStore : public SettingsStore {
public:
    bool hasKey(const std::string& key) const override { return values_.has(key); }
    int getInt(const std::string& key, int def = 0) const override { return values_.getInt(key, def); }
    std::string getString(const std::string& key, const std::string& def = "") const override {
        return values_.getString(key, def);
    }
    std::optional<PrefValue> get(const std::string& key) const override { return values_.get(key); }
    std::vector<std::string> keys() const override { return values_.keys(); }

protected:
    PrefMap values_;
};

// In memory only: tests, and the driver without a store file.
class MemoryStore : public CachedStore {
public:
    bool setInt(const std::string& key, int value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool deleteKey(const std::string& key) override;
    bool save() override;
    bool commit(const Batch& batch) override;

    // From now on every write fails as a full or read-only disk would (for tests of callers).
    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    bool refuse(const std::string& what);
    bool failWrites_ = false;
};

}  // namespace jl
