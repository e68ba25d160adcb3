#include "platform/web/local_storage_store.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace jl {

namespace {

std::string full(const std::string& key) { return LocalStorageStore::kPrefix + key; }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string LocalStorageStore::encode(const PrefValue& v) {
    if (auto* i = std::get_if<int>(&v)) return "i:" + std::to_string(*i);
    return "s:" + std::get<std::string>(v);
}

std::optional<PrefValue> LocalStorageStore::decode(const std::string& text) {
    if (startsWith(text, "s:")) return PrefValue{text.substr(2)};
    if (!startsWith(text, "i:") || text.size() == 2) return std::nullopt;
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data() + 2, end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return PrefValue{v};
}

LocalStorageStore::LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now)
    : area_(std::move(area)), tabId_(std::move(tabId)), now_(std::move(now)) {}

std::unique_ptr<LocalStorageStore> LocalStorageStore::open(std::shared_ptr<StringArea> area, std::string tabId,
                                                           NowMs now) {
    std::unique_ptr<LocalStorageStore> s(new LocalStorageStore(std::move(area), std::move(tabId), std::move(now)));
    s->recoverJournals();
    s->load();
    return s;
}

void LocalStorageStore::load() {
    values_.clear();
    const std::string prefix = kPrefix;
    for (auto& k : area_->keys()) {
        if (!startsWith(k, kPrefix)) continue;
        auto text = area_->get(k);
        if (!text) continue;
        if (auto v = decode(*text)) {
            values_.set(k.substr(prefix.size()), *v);
            continue;
        }
        std::string aside = kCorruptPrefix + k.substr(prefix.size());
        Log::error(format("settings store (localStorage): the value of \"{0}\" cannot be read; moved aside to \"{1}\"",
                          k, aside));
        area_->set(aside, *text);
        area_->remove(k);
    }
}

// A journal: {"at": ms, "old": [[key, value or null], ...]}, the values before the batch.
void LocalStorageStore::recoverJournals() {
    for (auto& k : area_->keys()) {
        if (!startsWith(k, kJournalPrefix)) continue;
        auto j = nlohmann::json::parse(area_->get(k).value_or(""), nullptr, false);
        bool fresh = j.is_object() && j.contains("at") && j["at"].is_number_integer() &&
                     now_() - j["at"].get<int64_t>() < kJournalStaleMs;
        if (fresh && k != kJournalPrefix + tabId_) continue;  // a live tab may still be finishing it
        if (undoJournal(k)) Log::warning("settings store (localStorage): a batch cut off halfway was undone (" + k + ")");
    }
}

bool LocalStorageStore::undoJournal(const std::string& key) {
    auto text = area_->get(key);
    if (!text) return true;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("old") || !j["old"].is_array()) {
        Log::error("settings store (localStorage): a batch journal cannot be read; dropped: " + key);
        area_->remove(key);
        return false;
    }
    bool undone = true;
    for (auto& e : j["old"]) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string()) continue;
        std::optional<std::string> old;
        if (e[1].is_string()) old = e[1].get<std::string>();
        undone = restore(e[0].get<std::string>(), old) && undone;
    }
    if (undone) area_->remove(key);  // otherwise a later try finishes it
    return undone;
}

bool LocalStorageStore::restore(const std::string& key, const std::optional<std::string>& old) {
    if (!old) {
        area_->remove(full(key));
        return true;
    }
    if (area_->set(full(key), *old)) return true;
    Log::error("settings store (localStorage): could not put back the value of \"" + key + "\"");
    return false;
}

bool LocalStorageStore::writeOp(const Batch::Op& op) {
    switch (op.kind) {
        case Batch::Op::SetInt: return area_->set(full(op.key), encode(op.i));
        case Batch::Op::SetString: return area_->set(full(op.key), encode(op.s));
        case Batch::Op::Delete: area_->remove(full(op.key)); return true;
    }
    return false;
}

bool LocalStorageStore::setInt(const std::string& key, int value) { return commit(Batch().setInt(key, value)); }
bool LocalStorageStore::setString(const std::string& key, const std::string& value) {
    return commit(Batch().setString(key, value));
}
bool LocalStorageStore::deleteKey(const std::string& key) { return commit(Batch().deleteKey(key)); }

bool LocalStorageStore::commit(const Batch& batch) {
    if (batch.empty()) return true;
    const auto& ops = batch.ops();
    auto refused = [&](const std::string& what) {
        Log::error("settings store (localStorage): could not save " + what + " (the browser refused the write)");
        return false;
    };
    if (ops.size() == 1) {  // one setItem is atomic by itself
        if (!writeOp(ops[0])) return refused("key \"" + ops[0].key + "\"");
        values_.apply(batch);
        return true;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old;
    nlohmann::json journal{{"at", now_()}, {"old", nlohmann::json::array()}};
    for (auto& op : ops) {
        auto before = area_->get(full(op.key));
        old.emplace_back(op.key, before);
        journal["old"].push_back({op.key, before ? nlohmann::json(*before) : nlohmann::json()});
    }
    const std::string journalKey = kJournalPrefix + tabId_;
    // A rollback of ours that could not finish goes first: its journal is about to be replaced.
    if (area_->get(journalKey) && !undoJournal(journalKey)) return refused(format("a batch of {0} changes", ops.size()));
    if (!area_->set(journalKey, journal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)))
        return refused(format("a batch of {0} changes", ops.size()));
    for (size_t i = 0; i < ops.size(); ++i) {
        if (writeOp(ops[i])) continue;
        bool undone = true;
        for (size_t k = i + 1; k-- > 0;) undone = restore(old[k].first, old[k].second) && undone;
        // What could not be put back now is put back by the next open, from the journal.
        if (undone) area_->remove(journalKey);
        return refused(format("a batch of {0} changes", ops.size()));
    }
    area_->remove(journalKey);
    values_.apply(batch);
    return true;
}

void LocalStorageStore::externalChange(const std::string& fullKey, const std::optional<std::string>& value) {
    if (fullKey.empty()) {  // the area was cleared
        values_.clear();
        return;
    }
    if (!startsWith(fullKey, kPrefix)) return;
    std::string key = fullKey.substr(std::string(kPrefix).size());
    if (!value) {
        values_.erase(key);
        return;
    }
    if (auto v = decode(*value)) values_.set(key, *v);
}

}  // namespace jl
