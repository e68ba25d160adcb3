// The settings store: integer and text values under text keys. (Interface and the in-memory store;
// the SQLite store comes with its own file.)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace jl {

using PrefValue = std::variant<int, std::string>;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual bool hasKey(const std::string& key) const = 0;
    virtual int getInt(const std::string& key, int def = 0) const = 0;  // a text value reads as def
    virtual std::string getString(const std::string& key, const std::string& def = "") const = 0;
    virtual std::optional<PrefValue> get(const std::string& key) const = 0;
    virtual bool setInt(const std::string& key, int value) = 0;  // true = durable on return
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    virtual bool deleteKey(const std::string& key) = 0;
    virtual bool save() = 0;  // flush point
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
        const std::vector<Op>& ops() const { return ops_; }

    private:
        std::vector<Op> ops_;
    };
    virtual bool commit(const Batch& batch) = 0;  // all or nothing
    virtual std::vector<std::string> keys() const = 0;  // sorted
};

class MemoryStore : public SettingsStore {
public:
    bool hasKey(const std::string& key) const override { return values_.count(key) != 0; }
    int getInt(const std::string& key, int def = 0) const override {
        auto it = values_.find(key);
        if (it == values_.end() || !std::holds_alternative<int>(it->second)) return def;
        return std::get<int>(it->second);
    }
    std::string getString(const std::string& key, const std::string& def = "") const override {
        auto it = values_.find(key);
        if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return def;
        return std::get<std::string>(it->second);
    }
    std::optional<PrefValue> get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    bool setInt(const std::string& key, int value) override { values_[key] = value; return true; }
    bool setString(const std::string& key, const std::string& value) override { values_[key] = value; return true; }
    bool deleteKey(const std::string& key) override { values_.erase(key); return true; }
    bool save() override { return true; }
    bool commit(const Batch& batch) override {
        for (auto& op : batch.ops()) {
            if (op.kind == Batch::Op::SetInt) values_[op.key] = op.i;
            else if (op.kind == Batch::Op::SetString) values_[op.key] = op.s;
            else values_.erase(op.key);
        }
        return true;
    }
    std::vector<std::string> keys() const override {
        std::vector<std::string> k;
        for (auto& [key, v] : values_) k.push_back(key);
        return k;
    }

private:
    std::map<std::string, PrefValue> values_;
};

}  // namespace jl
