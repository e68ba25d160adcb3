/*
 * Holds typed settings in a map and funnels writes through batches. MemoryStore's single-key
 * setters wrap their change in a batch of one and hand it to commit, so the failure check and its
 * log line sit in one place. commit applies the batch to the same PrefMap that CachedStore reads
 * from, so a change is visible as soon as it returns.
 */
#include "engine/settings_store.h"

#include "engine/log.h"

namespace jl {

uint32_t prefChecksum(const std::string& key, const PrefValue& value) {
    uint32_t h = 2166136261u;
    auto mix = [&h](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Through uint8_t because char may be signed: a byte from 0x80 up would otherwise
            // extend its sign into the upper bits and change the hash.
            h ^= static_cast<uint8_t>(p[i]);
            h *= 16777619u;
        }
    };
    mix(key.data(), key.size());
    if (auto* i = std::get_if<int>(&value)) {
        // The zero byte and type letter part key from value: key "ab" with text "c" feeds other
        // bytes than key "a" with text "bc".
        const char tag[2] = {0, 'i'};
        mix(tag, 2);
        uint32_t u = static_cast<uint32_t>(*i);
        // Lowest byte first by shifts, so the result does not depend on the machine's byte order;
        // 258 feeds 2, 1, 0, 0.
        const char bytes[4] = {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
        mix(bytes, 4);
    } else {
        const char tag[2] = {0, 's'};
        mix(tag, 2);
        const std::string& t = std::get<std::string>(value);
        mix(t.data(), t.size());
    }
    return h;
}

std::string clipForLog(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
    return text.substr(0, cut) + format("… ({0} bytes)", text.size());
}

bool SettingsStore::clear() {
    // One batch for the whole store, so a failed write cannot leave it half cleared.
    Batch all;
    for (auto& k : keys()) all.deleteKey(k);
    return commit(all);
}

// ---- PrefMap ----

int PrefMap::getInt(const std::string& key, int def) const {
    auto it = values_.find(key);
    // The type is checked first because std::get throws on the other type; find, unlike
    // operator[], adds no entry for a missing key.
    if (it == values_.end() || !std::holds_alternative<int>(it->second)) return def;
    return std::get<int>(it->second);
}

std::string PrefMap::getString(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return def;
    return std::get<std::string>(it->second);
}

std::optional<PrefValue> PrefMap::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> PrefMap::keys() const {
    std::vector<std::string> k;
    k.reserve(values_.size());
    for (auto& [key, v] : values_) k.push_back(key);
    return k;
}

void PrefMap::apply(const SettingsStore::Batch& batch) {
    using Op = SettingsStore::Batch::Op;
    // Applied in order, so the last change to a key wins: a set followed by a delete leaves no
    // value.
    for (auto& op : batch.ops()) {
        switch (op.kind) {
            case Op::SetInt: values_[op.key] = op.i; break;
            case Op::SetString: values_[op.key] = op.s; break;
            case Op::Delete: values_.erase(op.key); break;
        }
    }
}

SettingsStore::Batch SettingsStore::Batch::one(Op::Kind kind, const std::string& key, int i, const std::string& s) {
    Batch b;
    switch (kind) {
        case Op::SetInt: b.setInt(key, i); break;
        case Op::SetString: b.setString(key, s); break;
        case Op::Delete: b.deleteKey(key); break;
    }
    return b;
}

std::string SettingsStore::Batch::describe() const {
    if (ops().size() == 1) return "key \"" + clipForLog(ops()[0].key) + "\"";
    return format("a batch of {0} changes", ops().size());
}

// ---- MemoryStore ----

bool MemoryStore::refuse(const std::string& what) {
    Log::error(format("settings store (memory): could not save {0} (writes are failing)", what));
    return false;
}

bool MemoryStore::setInt(const std::string& key, int value) { return commit(Batch::one(Batch::Op::SetInt, key, value, {})); }
bool MemoryStore::setString(const std::string& key, const std::string& value) {
    return commit(Batch::one(Batch::Op::SetString, key, 0, value));
}
bool MemoryStore::deleteKey(const std::string& key) { return commit(Batch::one(Batch::Op::Delete, key, 0, {})); }
bool MemoryStore::save() { return !failWrites_; }

bool MemoryStore::commit(const Batch& batch) {
    // An empty batch succeeds even while writes are set to fail, as there is nothing to save.
    if (batch.empty()) return true;
    // Must come before apply, so a refused batch leaves the values untouched.
    if (failWrites_) return refuse(batch.describe());
    values_.apply(batch);
    return true;
}

}  // namespace jl
