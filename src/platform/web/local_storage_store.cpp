/*
 * Keeps settings as checksummed texts in a StringArea and mirrors the whole set to a DurableCopy.
 * Opening claims the area, undoes batches that were cut off, then load() picks one whole world,
 * brings the other up to it and fills values_. The setters wrap their change in a Batch for
 * commit(), which checks the owner, settles waiting journals, writes the area, and only then
 * updates values_ and the copy. That order matters because keepCopy() encodes the copy from
 * values_. seq_ numbers the saves so that a later load() can tell which world is newer.
 */
#include "platform/web/local_storage_store.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace jl {

namespace {

// The store's own keys begin with "jellylive~", so a setting can never collide with them, whatever
// its name.
std::string full(const std::string& key) { return LocalStorageStore::kPrefix + key; }

// rfind from position 0 can only match at the start, so a long text is not searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "i:<decimal>" or "s:<text>", the form before checksums.
std::optional<PrefValue> decodeBare(std::string_view text) {
    // Nothing after "s:" is a valid empty string, while "i:" without digits is no value.
    if (text.substr(0, 2) == "s:") return PrefValue{std::string(text.substr(2))};
    if (text.substr(0, 2) != "i:" || text.size() == 2) return std::nullopt;
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data() + 2, end, v);
    // The rest must be one whole number that fits an int: "i:12x" stops at the x and
    // "i:99999999999" is out of range, so both give nullopt.
    if (ec != std::errc() || p != end) return std::nullopt;
    return PrefValue{v};
}

constexpr size_t kSumLength = 8;  // hex digits between "c:" and ":"

}  // namespace

std::string LocalStorageStore::encode(const std::string& key, const PrefValue& v) {
    char sum[16];
    // Zero padding gives exactly the kSumLength digits that decode() expects: a sum of 0x1a2b
    // becomes "c:00001a2b:". With the closing zero byte that fills 12 of the 16 chars.
    std::snprintf(sum, sizeof sum, "c:%08x:", static_cast<unsigned>(prefChecksum(key, v)));
    if (auto* i = std::get_if<int>(&v)) return sum + ("i:" + std::to_string(*i));
    return sum + ("s:" + std::get<std::string>(v));
}

std::optional<PrefValue> LocalStorageStore::decode(const std::string& key, const std::string& text) {
    if (!startsWith(text, "c:")) return decodeBare(text);
    // "c:" sits at 0 and 1, the digits at 2 to 9, the second colon at 10, and the bare form starts
    // at 11. The size is tested first so that index 10 exists.
    if (text.size() < 3 + kSumLength || text[2 + kSumLength] != ':') return std::nullopt;
    uint32_t sum = 0;
    const char* digits = text.data() + 2;
    auto [p, ec] = std::from_chars(digits, digits + kSumLength, sum, 16);
    // from_chars stops at the first character that is no hex digit, so p falls short unless all
    // eight are digits.
    if (ec != std::errc() || p != digits + kSumLength) return std::nullopt;
    auto v = decodeBare(std::string_view(text).substr(3 + kSumLength));
    // The sum is taken over the decoded value, not over the text it was read from.
    if (!v || prefChecksum(key, *v) != sum) return std::nullopt;
    return v;
}

// {"seq": n, "entries": {key: stored text, ...}}
std::string DurableCopy::encode(const World& world) {
    nlohmann::json j{{"seq", world.seq}, {"entries", nlohmann::json::object()}};
    for (auto& [k, v] : world.entries) j["entries"][k] = v;
    // The replace handler writes invalid UTF-8 as U+FFFD, where the default one would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<DurableCopy::World> DurableCopy::decode(const std::string& text) {
    // With exceptions off, broken JSON comes back as a discarded value, which is no object and
    // fails the next test.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object() || !j.contains("seq") || !j["seq"].is_number_integer() || !j.contains("entries") ||
        !j["entries"].is_object())
        return std::nullopt;
    World w;
    w.seq = j["seq"].get<int64_t>();
    for (auto& [k, v] : j["entries"].items()) {
        // One entry that is not text rejects the whole world, because load() takes a world whole.
        if (!v.is_string()) return std::nullopt;
        w.entries[k] = v.get<std::string>();
    }
    return w;
}

LocalStorageStore::LocalStorageStore(std::shared_ptr<StringArea> area, std::string tabId, NowMs now,
                                     std::shared_ptr<DurableCopy> copy)
    : area_(std::move(area)), tabId_(std::move(tabId)), now_(std::move(now)), copy_(std::move(copy)) {}

// The claim comes first, so a store in another tab finds itself disowned at its next write.
// Journals are undone before load(), which would otherwise read half a batch as settled values. A
// refused claim only warns, since stillOurs() claims again at the first write if it finds no
// owner.
std::unique_ptr<LocalStorageStore> LocalStorageStore::open(std::shared_ptr<StringArea> area, std::string tabId,
                                                           NowMs now, std::shared_ptr<DurableCopy> copy) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<LocalStorageStore> s(
        new LocalStorageStore(std::move(area), std::move(tabId), std::move(now), std::move(copy)));
    if (!s->area_->set(kOwnerKey, s->tabId_))
        Log::warning("settings store (localStorage): could not mark this tab as the one that plays");
    s->recoverJournals();
    s->load();
    return s;
}

namespace {

// One of the two worlds that load() compares. It counts as sound when it is readable and bad stays
// empty.
struct Side {
    const char* name = "";
    int64_t seq = 0;
    std::map<std::string, std::string> entries;
    std::vector<std::string> bad;  // keys whose entry fails
    bool readable = true;
};

void check(Side& side, PrefMap* values) {
    for (auto& [key, text] : side.entries) {
        auto v = LocalStorageStore::decode(key, text);
        if (!v) side.bad.push_back(key);
        else if (values) values->set(key, *v);
    }
}

// A missing, malformed, overflowing or non-positive number counts as 0, which ranks the area
// behind any readable copy numbered 1 or more.
int64_t parseSeq(const std::optional<std::string>& text) {
    int64_t n = 0;
    if (!text) return 0;
    auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    return ec == std::errc() && p == text->data() + text->size() && n > 0 ? n : 0;
}

}  // namespace

// Changes the area only; load() drops the entry from its own map afterwards.
void LocalStorageStore::moveAside(const std::string& key, const std::string& text) {
    std::string aside = kCorruptPrefix + key;
    Log::error(format("settings store (localStorage): the value of \"{0}\" cannot be read or fails its checksum; "
                      "moved aside to \"{1}\", the key reads as its default",
                      clipForLog(full(key)), clipForLog(aside)));
    area_->set(aside, text);
    area_->remove(full(key));
}

// Reads both worlds, chooses one, brings the area to it, then rebuilds values_ and the copy. With
// the area at save 7 and the copy at save 9, both sound, the copy is taken: area entries it lacks
// are removed, differing ones are overwritten, and the area's number becomes 9.
void LocalStorageStore::load() {
    values_.clear();
    const std::string prefix = kPrefix;
    Side area;
    area.name = "localStorage";
    area.seq = parseSeq(area_->get(kSeqKey));
    for (auto& k : area_->keys()) {
        // The colon in kPrefix keeps out the owner, the number, journals and texts moved aside,
        // which all have "~" in that place.
        if (!startsWith(k, kPrefix)) continue;
        if (auto text = area_->get(k)) area.entries[k.substr(prefix.size())] = *text;
    }
    check(area, nullptr);
    std::optional<Side> kept;
    if (copy_) {
        std::string why;
        auto w = copy_->read(&why);
        // No world and no reason means that nothing was kept yet, so kept stays empty. No world
        // with a reason is a copy that exists but cannot be read, and it counts as unsound.
        if (w || !why.empty()) {
            kept.emplace();
            kept->name = "the durable copy";
            if (w) {
                kept->seq = w->seq;
                kept->entries = std::move(w->entries);
                check(*kept, nullptr);
            } else {
                kept->readable = false;
                Log::warning("settings store (localStorage): the durable copy cannot be read (" + clipForLog(why) + ")");
            }
        }
    }
    auto sound = [](const Side& x) { return x.readable && x.bad.empty(); };
    // The newer world first (the area on a tie: it is what this browser last showed).
    Side* first = &area;
    Side* second = kept ? &*kept : nullptr;
    if (second && second->readable && second->seq > area.seq) std::swap(first, second);
    // Soundness outranks age: a copy at save 9 with one bad entry gives way to a sound area at
    // save 7. If neither is sound, the one ranked first stays chosen and its entries that still
    // decode are used.
    Side* chosen = sound(*first) ? first : second && sound(*second) ? second : first;
    if (kept)
        for (auto& key : kept->bad)
            Log::error(format("settings store (localStorage): the durable copy's value of \"{0}\" fails its checksum",
                              clipForLog(key)));

    if (chosen != &area) {
        for (auto& key : area.bad)
            Log::error(format("settings store (localStorage): the value of \"{0}\" cannot be read or fails its checksum",
                              clipForLog(full(key))));
        // The whole other world goes into the area: every entry it lacks goes too.
        if (area.seq < chosen->seq && sound(area))
            Log::warning(format("settings store (localStorage): the browser lost its last saves (save {0}, the durable "
                                "copy has save {1}); took the whole durable copy back",
                                area.seq, chosen->seq));
        else
            Log::error(format("settings store (localStorage): put back the whole durable copy (save {0}, {1} values) "
                              "so that every balance stays with what it paid for",
                              chosen->seq, chosen->entries.size()));
        // The loop walks the map read earlier, not the area, so removing keys does not disturb it.
        for (auto& [key, text] : area.entries)
            if (!chosen->entries.count(key)) area_->remove(full(key));
        // Texts that are already equal are skipped, which spares writes that the quota could
        // refuse.
        for (auto& [key, text] : chosen->entries)
            if (area_->get(full(key)) != text && !area_->set(full(key), text))
                Log::error("settings store (localStorage): could not put back the value of \"" + clipForLog(key) + "\"");
    } else if (!area.bad.empty()) {
        for (auto& key : area.bad) moveAside(key, area.entries[key]);
        // Only the entries go; area.bad stays filled so that the soundness test below still sees
        // the damage and sets damaged_.
        for (auto& key : area.bad) area.entries.erase(key);
    }
    if (!sound(*chosen)) {
        damaged_ = true;
        Log::error("settings store (localStorage): values are damaged and no sound copy can restore them; they read as "
                   "their defaults");
    }
    for (auto& [key, text] : chosen->entries)
        if (auto v = decode(key, text)) values_.set(key, *v);
    // What was taken is now the newest world, whichever number it had.
    seq_ = std::max(area.seq, kept ? kept->seq : 0);
    if (area.seq != seq_ || chosen != &area) area_->set(kSeqKey, std::to_string(seq_));
    // The copy follows what was taken: a copy behind, damaged, or missing (the first start with one).
    if (copy_) {
        DurableCopy::World now{seq_, {}};
        // Values are encoded anew, so an entry from before checksums gets one here. The copy's old
        // text then differs and the copy is rewritten.
        for (auto& key : values_.keys()) now.entries[key] = encode(key, *values_.get(key));
        bool same = kept && kept->readable && kept->seq == seq_ && kept->entries == now.entries;
        if (!same) copy_->write(now);
    }
}

// Call this only once values_ holds the new state, because the copy is built from it. The whole
// world is encoded each time, however small the change.
void LocalStorageStore::keepCopy() {
    ++seq_;
    // Written after the values: a crash in between leaves the area looking older than it is, and
    // the copy (when it landed) is then taken, which holds the same values.
    area_->set(kSeqKey, std::to_string(seq_));
    if (!copy_) return;
    DurableCopy::World w{seq_, {}};
    for (auto& key : values_.keys()) w.entries[key] = encode(key, *values_.get(key));
    copy_->write(w);
}

// A journal: {"at": ms, "old": [[key, value or null], ...], "new": [[key, value or null], ...]}: the
// values before the batch and each value it writes. Journals from before "new" undo every key.
void LocalStorageStore::recoverJournals() {
    // keys() returns a list of its own, so undoJournal() may remove keys during the loop. The
    // prefix matches the journal of any tab id, not just this one's.
    for (auto& k : area_->keys()) {
        if (!startsWith(k, kJournalPrefix)) continue;
        if (undoJournal(k)) Log::warning("settings store (localStorage): a batch cut off halfway was undone (" + clipForLog(k) + ")");
        else pending_.push_back(k);
    }
}

// A journal that could not be undone yet is retried before every write: no write may land while
// one waits, or its undo would later meet values written after it.
bool LocalStorageStore::settleJournals() {
    // Stops at the first refusal with that journal still queued, and commit() then refuses its own
    // write.
    while (!pending_.empty()) {
        if (!undoJournal(pending_.back())) return false;
        pending_.pop_back();
    }
    return true;
}

// Works in two passes: the first only compares and may drop the journal, the second puts values
// back. A second pass cut short can be repeated, because keys already restored equal their old
// text and are skipped.
bool LocalStorageStore::undoJournal(const std::string& key) {
    auto text = area_->get(key);
    if (!text) return true;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object() || !j.contains("old") || !j["old"].is_array()) {
        Log::error("settings store (localStorage): a batch journal cannot be read; dropped: " + clipForLog(key));
        area_->remove(key);
        return false;
    }
    // Null in a pair stands for a key that did not exist and comes out as nullopt. A malformed
    // pair returns false and is skipped.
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
            // If a batch changed 1 to 5, finding 1 or 5 now allows the undo, while finding 7 means
            // a later write and drops the journal.
            bool explained = now == old;
            // All of "new" is searched, not just the pair at the same place, because a key that
            // occurs twice in a batch may hold either of its written values.
            for (auto& n : j["new"]) {
                std::string nk;
                std::optional<std::string> nv;
                if (!explained && entry(n, &nk, &nv) && nk == k && nv == now) explained = true;
            }
            if (explained) continue;
            Log::warning("settings store (localStorage): a batch journal older than later writes was dropped (" +
                         clipForLog(key) + ")");
            // No value has been put back yet at this point, so dropping the journal leaves the
            // later state whole.
            area_->remove(key);
            return true;
        }
    }
    bool undone = true;
    for (auto& e : j["old"]) {
        std::string k;
        std::optional<std::string> old;
        if (!entry(e, &k, &old)) continue;
        // restore() stands before the && so that one refusal does not keep the remaining keys from
        // being put back.
        if (area_->get(full(k)) != old) undone = restore(k, old) && undone;
    }
    if (undone) area_->remove(key);  // otherwise a later try finishes it
    return undone;
}

// A nullopt means that the key was absent before the batch, so putting it back means removing it.
bool LocalStorageStore::restore(const std::string& key, const std::optional<std::string>& old) {
    if (!old) {
        area_->remove(full(key));
        return true;
    }
    if (area_->set(full(key), *old)) return true;
    Log::error("settings store (localStorage): could not put back the value of \"" + clipForLog(key) + "\"");
    return false;
}

// Only a set can report a refusal; a delete counts as done.
bool LocalStorageStore::writeOp(const Batch::Op& op) {
    switch (op.kind) {
        case Batch::Op::SetInt: return area_->set(full(op.key), encode(op.key, op.i));
        case Batch::Op::SetString: return area_->set(full(op.key), encode(op.key, op.s));
        case Batch::Op::Delete: area_->remove(full(op.key)); return true;
    }
    return false;
}

// lost_ is set before the handler runs, so a handler that calls back in here returns at once and
// is not run twice.
void LocalStorageStore::surrender() {
    if (lost_) return;
    lost_ = true;
    Log::error("settings store (localStorage): the game was opened in another tab; this tab saves nothing from now on");
    if (onLost_) onLost_();
}

// A lost claim is final: lost_ is tested before the area, so even an emptied area is not claimed
// back.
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

// The single setters are batches of one, so they pass the same owner and journal checks.
bool LocalStorageStore::setInt(const std::string& key, int value) { return commit(Batch().setInt(key, value)); }
bool LocalStorageStore::setString(const std::string& key, const std::string& value) {
    return commit(Batch().setString(key, value));
}
bool LocalStorageStore::deleteKey(const std::string& key) { return commit(Batch().deleteKey(key)); }

// On false, values_ and the copy still hold the last save that went through.
bool LocalStorageStore::commit(const Batch& batch) {
    if (batch.empty()) return true;
    const auto& ops = batch.ops();
    auto describe = [&] { return ops.size() == 1 ? "key \"" + clipForLog(ops[0].key) + "\"" : format("a batch of {0} changes", ops.size()); };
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
        keepCopy();
        return true;
    }
    // Every earlier text is read before the first write. If a key occurs twice, both records then
    // hold the text from before the batch, so a rollback ends there in any order.
    std::vector<std::pair<std::string, std::optional<std::string>>> old;
    nlohmann::json journal{{"at", now_()}, {"old", nlohmann::json::array()}, {"new", nlohmann::json::array()}};
    for (auto& op : ops) {
        auto before = area_->get(full(op.key));
        old.emplace_back(op.key, before);
        journal["old"].push_back({op.key, before ? nlohmann::json(*before) : nlohmann::json()});
        nlohmann::json written;
        if (op.kind == Batch::Op::SetInt) written = encode(op.key, op.i);
        else if (op.kind == Batch::Op::SetString) written = encode(op.key, op.s);
        // For a delete, written is still null, which undoJournal() matches against a missing key.
        journal["new"].push_back({op.key, written});
    }
    const std::string journalKey = kJournalPrefix + tabId_;
    // The journal must be in place before the first value changes, or a tab dying halfway would
    // leave part of the batch with no way back. Settling older journals first keeps this write
    // from replacing one that still waits under the same key.
    if (!area_->set(journalKey, journal.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) return refused();
    for (size_t i = 0; i < ops.size(); ++i) {
        if (writeOp(ops[i])) continue;
        bool undone = true;
        // Counts down from the refused change itself: with i = 2 it restores 2, 1 and 0.
        for (size_t k = i + 1; k-- > 0;) undone = restore(old[k].first, old[k].second) && undone;
        // What could not be put back now is put back before the next write, or by the next open.
        if (undone) area_->remove(journalKey);
        else pending_.push_back(journalKey);
        return refused();
    }
    // Removing the journal settles the batch: a tab that dies before this line has it undone at
    // the next open, one that dies after it keeps it.
    area_->remove(journalKey);
    values_.apply(batch);
    keepCopy();
    return true;
}

bool LocalStorageStore::clear() {
    Batch all;
    for (auto& k : keys()) all.deleteKey(k);
    // Adds entries that the area holds but values_ does not, such as texts that fail to decode;
    // has() keeps a key from being listed twice.
    for (auto& k : area_->keys())
        if (startsWith(k, kPrefix) && !values_.has(k.substr(std::string(kPrefix).size()))) all.deleteKey(k.substr(std::string(kPrefix).size()));
    if (all.empty()) {
        if (!stillOurs()) return false;
        keepCopy();  // the copy keeps an empty world
    } else if (!commit(all)) {
        return false;
    }
    // Reached only when the values are gone, so a refused clear keeps the texts moved aside. The
    // owner and number keys match neither prefix and stay.
    for (auto& k : area_->keys())
        if (startsWith(k, kCorruptPrefix) || startsWith(k, kJournalPrefix)) area_->remove(k);
    return true;
}

// Apart from a change of owner, this touches values_ only: nothing is written back and seq_ stays.
void LocalStorageStore::externalChange(const std::string& fullKey, const std::optional<std::string>& value) {
    if (fullKey.empty()) {  // the area was cleared
        values_.clear();
        return;
    }
    if (fullKey == kOwnerKey) {
        // A removed owner key is nobody's claim, so the store carries on and stillOurs() claims it
        // again at the next write.
        if (value && *value != tabId_) surrender();
        return;
    }
    if (!startsWith(fullKey, kPrefix)) return;
    std::string key = fullKey.substr(std::string(kPrefix).size());
    if (!value) {
        values_.erase(key);
        return;
    }
    // A text that fails to decode is ignored, and the value known so far stays.
    if (auto v = decode(key, *value)) values_.set(key, *v);
}

}  // namespace jl
