/*
 * Reads the price table from JSON and moves both purses' balances in the settings store. A price
 * file is taken whole or replaced by the built-in table, so no half-read prices come into use. A
 * payment passes its checks, is committed together with what it buys, and only then reaches the
 * purse's subscribers. Balances are not cached here: each query reads the store again.
 */
#include "game/economy/Ledger.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/panels/SaveFailedNotice.h"
#include "scene/registered.h"

namespace jl {

void CoinChangedEvent::invoke(int value) {
    // Copy: a subscriber may subscribe or unsubscribe while being called.
    auto list = entries_;
    for (auto& e : list) {
        // An owner can also expire during this very loop, when an earlier subscriber destroys it;
        // the copied list still holds its entry.
        if (e.ownerToken.expired()) continue;
        // A faulty subscriber must not keep the others from hearing.
        Engine::guarded("OnCoinChanged", nullptr, [&] { e.call(value); });
    }
}

namespace {
const StaticReset ledgerReset{[] { Ledger::get().reset(); }};

// The largest single amount the table may hold: far above any prize, far below overflow.
constexpr int kMaxAmount = 1000000;

using Json = nlohmann::json;

// Checks values and collects complaints. A failure sets ok to false for good but doesn't stop the
// reading, so one pass can report several mistakes in a file. The errors list may be null.
struct Reader {
    const Json& j;
    std::vector<std::string>* errors;
    bool ok = true;

    void fail(const std::string& why) {
        ok = false;
        if (errors) errors->push_back(why);
    }
    // Writes out only when the value passes. 5.0 is refused because JSON numbers with a fraction
    // part are not integers, and 0 is refused because the range starts at 1.
    bool amount(const Json& v, const std::string& where, int* out) {
        if (!v.is_number_integer()) {
            fail(where + ": not a whole number");
            return false;
        }
        long long x = v.get<long long>();
        if (x <= 0 || x > kMaxAmount) {
            fail(where + ": " + std::to_string(x) + " is outside 1 .. " + std::to_string(kMaxAmount));
            return false;
        }
        *out = static_cast<int>(x);
        return true;
    }
    void one(const char* key, int* out) {
        if (!j.contains(key)) return fail(std::string(key) + ": missing");
        amount(j[key], key, out);
    }
    template <size_t N>
    void list(const char* key, std::array<int, N>* out) {
        if (!j.contains(key)) return fail(std::string(key) + ": missing");
        const Json& v = j[key];
        if (!v.is_array() || v.size() != N) return fail(std::string(key) + ": expected a list of " + std::to_string(N) + " amounts");
        for (size_t i = 0; i < N; ++i) amount(v[i], std::string(key) + "[" + std::to_string(i) + "]", &(*out)[i]);
    }
};
}  // namespace

// Fills a local table and copies it to out only when every check passed; on failure out keeps what
// it had.
bool PriceTable::parse(const std::string& text, PriceTable* out, std::vector<std::string>* errors) {
    // The false turns exceptions off: malformed text gives a discarded value, tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (errors) errors->push_back("not a JSON object");
        return false;
    }
    PriceTable t;
    Reader r{j, errors};
    r.one("finishedCard", &t.finishedCard);
    r.one("requestMatched", &t.requestMatched);
    r.one("speedUp", &t.speedUp);
    r.one("unlock", &t.unlock);
    r.list("signIn", &t.signIn);
    r.list("starSignIn", &t.starSignIn);
    r.list("starRaffle", &t.starRaffle);
    r.one("starIncentive", &t.starIncentive);
    r.one("staminaPrice", &t.staminaPrice);
    if (!j.contains("wheel") || !j["wheel"].is_array() || j["wheel"].empty()) {
        r.fail("wheel: expected a list of {\"prize\", \"weight\"}");
    } else {
        // The file's wheel replaces the default entries instead of being appended to them.
        t.wheelPrizes.clear();
        t.wheelWeights.clear();
        double total = 0;
        for (size_t i = 0; i < j["wheel"].size(); ++i) {
            const Json& e = j["wheel"][i];
            std::string where = "wheel[" + std::to_string(i) + "]";
            if (!e.is_object() || !e.contains("prize") || !e.contains("weight")) {
                r.fail(where + ": expected {\"prize\", \"weight\"}");
                continue;
            }
            int prize = 0;
            r.amount(e["prize"], where + ".prize", &prize);
            const Json& w = e["weight"];
            // A weight that is not a number becomes -1, so the positive check below reports it
            // too.
            double weight = w.is_number() ? w.get<double>() : -1;
            if (!(weight > 0) || !std::isfinite(weight)) r.fail(where + ".weight: not a positive number");
            // Prize and weight are pushed as a pair even after a failure, which keeps both lists
            // aligned by index.
            t.wheelPrizes.push_back(prize);
            t.wheelWeights.push_back(static_cast<float>(weight));
            total += weight > 0 ? weight : 0;
        }
        // The draw is uniform over the sum of the weights: a table whose weights do not add up to one
        // would still work, but it is almost surely a typing slip.
        if (r.ok && std::fabs(total - 1.0) > 1e-4) r.fail("wheel: the weights add up to " + std::to_string(total) + ", not 1");
    }
    if (r.ok) *out = t;
    return r.ok;
}

Ledger& Ledger::get() {
    static Ledger l;
    return l;
}

void Ledger::reset() {
    prices_ = PriceTable{};
    coinsChanged_.clear();
    starsChanged_.clear();
}

// A folder without a price file is normal and gets the built-in prices without an error being
// logged.
void Ledger::loadFolderPrices(const std::string& dir) {
    std::error_code ec;
    std::string file = (std::filesystem::path(dir) / kPriceFile).string();
    if (std::filesystem::exists(file, ec)) loadPrices(file);
    else setPrices(PriceTable{});
}

// Any failure puts the built-in prices in place, not the ones loaded before, and returns false.
bool Ledger::loadPrices(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::error("价格表 " + path + " 读不到，使用内置价格");
        prices_ = PriceTable{};
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> errors;
    PriceTable t;
    if (!PriceTable::parse(ss.str(), &t, &errors)) {
        for (auto& e : errors) Log::error("价格表 " + path + ": " + e);
        Log::error("价格表 " + path + " 有误，使用内置价格");
        prices_ = PriceTable{};
        return false;
    }
    prices_ = t;
    return true;
}

int Ledger::balance(Purse purse) const {
    return Engine::current().store().getInt(keyOf(purse), purse == Purse::Coins ? CoinsDefault : StarsDefault);
}

// A positive amount is added, a negative one taken. Short and NotSaved both return before the
// subscribers are called, so they keep showing the old balance.
Ledger::Result Ledger::pay(Purse purse, const std::string& reason, int amount, const SettingsStore::Batch& what,
                           Object* near) {
    // A payment always buys something: coins that leave with nothing to show for them are a fault.
    if (amount < 0 && what.empty()) {
        Log::error(format("{0}: {1} 付出却什么也没买到，已拒绝", reason, amount));
        return Result::Short;
    }
    // Wide arithmetic lets the cap below work: 2147483000 + 1000 gives 2147484000, which would
    // overflow an int, and is then cut to INT_MAX.
    long long before = balance(purse);
    long long after = before + amount;
    // Only a payment can fall short: taking 30 from 20 is refused, while adding to a negative
    // balance goes through even if the result is still below zero.
    if (amount < 0 && after < 0) {
        Log::info(purse == Purse::Coins ? "金币不足" : "星星不足");
        return Result::Short;
    }
    if (after > INT_MAX) {
        Log::warning(format("金币已达上限 {0}，超出部分未加入", INT_MAX));
        after = INT_MAX;
    }
    // The new balance and the purchase share one batch, so a single commit decides over both.
    SettingsStore::Batch batch;
    batch.setInt(keyOf(purse), static_cast<int>(after));
    for (const auto& op : what.ops()) {
        if (op.key == keyOf(purse)) continue;  // the balance is the ledger's alone
        if (op.kind == SettingsStore::Batch::Op::SetInt) batch.setInt(op.key, op.i);
        else if (op.kind == SettingsStore::Batch::Op::SetString) batch.setString(op.key, op.s);
        else batch.deleteKey(op.key);
    }
    SettingsStore& store = Engine::current().store();
    if (!store.commit(batch)) {
        Log::error(format("没能保存：{0} {1}{2}，什么也没有改变", reason, amount >= 0 ? "+" : "", amount));
        SaveFailedNotice::Show(near);
        return Result::NotSaved;
    }
    store.save();
    // Subscribers get the capped balance, after the commit, because CoinManager takes this value
    // as its own.
    onChanged(purse).invoke(static_cast<int>(after));
    return Result::Paid;
}

bool Ledger::clear(Purse purse, const std::string& reason) {
    if (!Engine::current().store().deleteKey(keyOf(purse))) {
        Log::error(format("没能保存：{0}，什么也没有改变", reason));
        SaveFailedNotice::Show(nullptr);
        return false;
    }
    // With the key deleted, balance() falls back to the purse's default, and that is what the
    // subscribers hear, not necessarily zero.
    onChanged(purse).invoke(balance(purse));
    return true;
}

}  // namespace jl
