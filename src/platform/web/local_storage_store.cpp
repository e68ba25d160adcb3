/*
 * Keeps settings in a string area and mirrors them in the cached values. Opening claims the area,
 * undoes leftover journals and only then loads the cache, in that order. A write passes the
 * ownership check, then settles waiting journals, then reaches the area, and the cache changes
 * only after the area has accepted everything. A batch of several changes is bracketed by a
 * journal, which is written before the first change and removed after the last. Changes reported
 * from outside update the cache or end this store's ownership, without writing to the area.
 */
#include "platform/web/local_storage_store.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace jl {

namespace {

std::string full(const std::string& key) { return LocalStorageStore::kPrefix + key; }

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "i:<decimal>" or "s:<text>", the form before checksums.
std::optional<PrefValue> decodeBare(std::string_view text) {
    if (text.substr(0, 2) == "s:") return PrefValue{std::string(text.substr(2))};
    if (text.substr(0, 2) != "i:" || text.size() == 2) return std::nullopt;
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data() + 2, end, v);
    // The whole rest must be one number that fits an int: "i:12x" stops at the x, and
    // "i:99999999999" is out of range. Both are refused.
    if (ec != std::errc() || p != end) return std::nullopt;
    return PrefValue{v};
}

constexpr size_t kSumLength = 8;  // hex digits between "c:" and ":"

}  // namespace

std::string LocalStorageStore::encode(const std::string& key, const PrefValue& v) {
    // The text takes 11 characters and a terminator: "c:", eight hex digits and ":".
    char sum[16];
    std::snprintf(sum, sizeof sum, "c:%08x:", static_cast<unsigned>(prefChecksum(key, v)));
    if (auto* i = std::get_if<int>(&v)) return sum + ("i:" + std::to_string(*i));
    return sum + ("s:" + std::get<std::string>(v));
}

std::optional<PrefValue> LocalStorageStore::decode(const std::string& key, const std::string& text) {
    if (!startsWith(text, "c:")) return decodeBare(text);
    // The second colon sits at index 10 and the bare form starts at index 11, so anything shorter
    // than 11 characters cannot be an entry.
    if (text.size() < 3 + kSumLength || text[2 + kSumLength] != ':') return std::nullopt;
    uint32_t sum = 0;
    const char* digits = text.data() + 2;
    auto [p, ec] = std::from_chars(digits, digits + kSumLength, sum, 16);
    // Parsing stops at the first character that is not a hex digit, so this insists on all eight.
    if (ec != std::errc() || p != digits + kSumLength) return std::nullopt;
    auto v = decodeBare(std::string_view(text).substr(3 + kSumLength));
    // The key goes into the checksum along with the value, so the sum is checked for this entry
    // under this key.
    if (!v || prefChecksum(key, *v) != sum) return std::nullopt;
    return v;
}

LocalStorageStore::LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now)
    : area_(std::move(area)), tabId_(std::move(tabId)), now_(std::move(now)) {}

std::unique_ptr<LocalStorageStore> LocalStorageStore::open(std::shared_ptr<StringArea> area, std::string tabId,
                                                           NowMs now) {
    std::unique_ptr<LocalStorageStore> s(new LocalStorageStore(std::move(area), std::move(tabId), std::move(now)));
    // The claim comes first, so that a store still open in another tab finds it at its next write
    // and gives up. A refused claim is only logged, and opening goes on.
    if (!s->area_->set(kOwnerKey, s->tabId_))
        Log::warning("settings store (localStorage): could not mark this tab as the one that plays");
    // Journals are undone before loading, or the cache would pick up values from half a batch.
    s->recoverJournals();
    s->load();
    return s;
}

void LocalStorageStore::load() {
    values_.clear();
    const std::string prefix = kPrefix;
    for (auto& k : area_->keys()) {
        // The owner, journal and corrupt keys have "~" where this prefix has ":", so they are not
        // taken for settings.
        if (!startsWith(k, kPrefix)) continue;
        auto text = area_->get(k);
        if (!text) continue;
        std::string key = k.substr(prefix.size());
        if (auto v = decode(key, *text)) {
            values_.set(key, *v);
            continue;
        }
        std::string aside = kCorruptPrefix + key;
        Log::error(format("settings store (localStorage): the value of \"{0}\" cannot be read or fails its checksum; "
                          "moved aside to \"{1}\", the key reads as its default",
                          clipForLog(k), clipForLog(aside)));
        area_->set(aside, *text);
        area_->remove(k);
    }
}

// A journal: {"at": ms, "old": [[key, value or null], ...], "new": [[key, value or null], ...]}: the
// values before the batch and each value it writes. Journals from before "new" undo every key.
void LocalStorageStore::recoverJournals() {
    for (auto& k : area_->keys()) {
        if (!startsWith(k, kJournalPrefix)) continue;
        if (undoJournal(k)) Log::warning("settings store (localStorage): a batch cut off halfway was undone (" + clipForLog(k) + ")");
        else pending_.push_back(k);
    }
}

// A journal that could not be undone yet is retried before every write: no write may land while
// one waits, or its undo would later meet values written after it.
bool LocalStorageStore::settleJournals() {
    while (!pending_.empty()) {
        // The journal leaves the list only after its undo succeeded. On a failure it stays last
        // and is tried again at the next write.
        if (!undoJournal(pending_.back())) return false;
        pending_.pop_back();
    }
    return true;
}

bool LocalStorageStore::undoJournal(const std::string& key) {
    auto text = area_->get(key);
    // A journal that is already gone counts as settled, so an entry waiting in pending_ for it can
    // be cleared.
    if (!text) return true;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("old") || !j["old"].is_array()) {
        Log::error("settings store (localStorage): a batch journal cannot be read; dropped: " + clipForLog(key));
        area_->remove(key);
        return false;
    }
    // Reads one [key, value] pair. A value that is not a string becomes nullopt, which stands for
    // an absent key. Malformed pairs are skipped by the callers.
    auto entry = [](const nlohmann::json& e, std::string* k, std::optional<std::string>* v) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string()) return false;
        *k = e[0].get<std::string>();
        *v = e[1].is_string() ? std::optional<std::string>(e[1].get<std::string>()) : std::nullopt;
        return true;
    };
    if (j.contains("new") && j["new"].is_array()) {
        // The batch goes back only while its keys hold nothing but their old values and what it
        // wrote; anything else there was written after it, by a run that saw it, and stays.
        for (auto& e : j["old"]) {
            std::string k;
            std::optional<std::string> old;
            if (!entry(e, &k, &old)) continue;
            auto now = area_->get(full(k));
            // Two absent values compare equal as well. With old value A and written value B,
            // finding A or B lets the undo go on, while finding C drops the whole journal. This
            // pass writes no setting, so the decision falls before any value is put back.
            bool explained = now == old;
            for (auto& n : j["new"]) {
                std::string nk;
                std::optional<std::string> nv;
                if (!explained && entry(n, &nk, &nv) && nk == k && nv == now) explained = true;
            }
            if (explained) continue;
            Log::warning("settings store (localStorage): a batch journal older than later writes was dropped (" +
                         clipForLog(key) + ")");
            area_->remove(key);
            return true;
        }
    }
    bool undone = true;
    for (auto& e : j["old"]) {
        std::string k;
        std::optional<std::string> old;
        if (!entry(e, &k, &old)) continue;
        // Values already back in place are skipped, so a retry writes just what is still missing.
        // restore() stands left of && so that it runs even after an earlier key failed.
        if (area_->get(full(k)) != old) undone = restore(k, old) && undone;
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
    Log::error("settings store (localStorage): could not put back the value of \"" + clipForLog(key) + "\"");
    return false;
}

bool LocalStorageStore::writeOp(const Batch::Op& op) {
    switch (op.kind) {
        case Batch::Op::SetInt: return area_->set(full(op.key), encode(op.key, op.i));
        case Batch::Op::SetString: return area_->set(full(op.key), encode(op.key, op.s));
        // The area's remove reports no result, so a delete counts as done.
        case Batch::Op::Delete: area_->remove(full(op.key)); return true;
    }
    return false;
}

void LocalStorageStore::surrender() {
    if (lost_) return;
    // Set before the handler runs, so a handler that calls back into the store finds it already
    // lost and is not called again.
    lost_ = true;
    Log::error("settings store (localStorage): the game was opened in another tab; this tab saves nothing from now on");
    if (onLost_) onLost_();
}

bool LocalStorageStore::stillOurs() {
    if (lost_) return false;
    auto owner = area_->get(kOwnerKey);
    if (!owner) {  // the site's data was cleared: nobody else claims it
        area_->set(kOwnerKey, tabId_);
        return true;
    }
    if (*owner == tabId_) return true;
    surrender();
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
    auto describe = [&] { return ops.size() == 1 ? "key \"" + clipForLog(ops[0].key) + "\"" : format("a batch of {0} changes", ops.size()); };
    // Ownership is checked before the journals are settled, because undoing a journal writes to
    // the area too.
    if (!stillOurs()) {
        Log::error("settings store (localStorage): could not save " + describe() + " (the game plays in another tab)");
        return false;
    }
    auto refused = [&]() {
        Log::error("settings store (localStorage): could not save " + describe() + " (the browser refused the write)");
        return false;
    };
    if (!settleJournals()) return refused();
    if (ops.size() == 1) {  // one setItem is atomic by itself
        if (!writeOp(ops[0])) return refused();
        values_.apply(batch);
        return true;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> old;
    nlohmann::json journal{{"at", now_()}, {"old", nlohmann::json::array()}, {"new", nlohmann::json::array()}};
    // All old values are read before the first write, so a key that occurs twice in the batch has
    // its original value in both entries.
    for (auto& op : ops) {
        auto before = area_->get(full(op.key));
        old.emplace_back(op.key, before);
        journal["old"].push_back({op.key, before ? nlohmann::json(*before) : nlohmann::json()});
        // Stays null for a delete, which undoJournal() reads as an absent key.
        nlohmann::json written;
        if (op.kind == Batch::Op::SetInt) written = encode(op.key, op.i);
        else if (op.kind == Batch::Op::SetString) written = encode(op.key, op.s);
        journal["new"].push_back({op.key, written});
    }
    const std::string journalKey = kJournalPrefix + tabId_;
    // The journal has to be stored before any setting changes. If it is refused here, nothing has
    // been touched and there is nothing to roll back.
    if (!area_->set(journalKey, journal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) return refused();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (writeOp(ops[i])) continue;
        bool undone = true;
        // Walks back from the refused change to the first: with i = 2 it restores 2, 1 and 0.
        // Later changes were not written yet.
        for (size_t k = i + 1; k-- > 0;) undone = restore(old[k].first, old[k].second) && undone;
        // What could not be put back now is put back before the next write, or by the next open.
        if (undone) area_->remove(journalKey);
        else pending_.push_back(journalKey);
        return refused();
    }
    // From here on the batch stands, since the next open finds no journal to undo it with.
    area_->remove(journalKey);
    values_.apply(batch);
    return true;
}

void LocalStorageStore::externalChange(const std::string& fullKey, const std::optional<std::string>& value) {
    if (fullKey.empty()) {  // the area was cleared
        values_.clear();
        return;
    }
    if (fullKey == kOwnerKey) {
        // A removed claim is not a loss: stillOurs() writes it again at the next write. Only
        // another tab's id ends this store's ownership.
        if (value && *value != tabId_) surrender();
        return;
    }
    if (!startsWith(fullKey, kPrefix)) return;
    std::string key = fullKey.substr(std::string(kPrefix).size());
    if (!value) {
        values_.erase(key);
        return;
    }
    if (auto v = decode(key, *value)) values_.set(key, *v);
}

}  // namespace jl
