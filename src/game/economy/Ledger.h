// The ledger: every coin and star the game pays out or takes moves through here. A payment commits
// the new balance and what it buys or grants (an owned skin, a claimed day) in one store batch, and
// only then tells the balance's followers; a commit the store refuses changes nothing, is logged and
// shows the "could not save" picture, so a child never sees a prize that is not stored.
// The prices and rewards come from the price table (prices.json beside the scenes).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings_store.h"

namespace jl {

class Object;

// The two wallets: the game's coins and the stamina panel's own (shown as stars).
enum class Purse { Coins, Stars };

// Subscribers to a balance, called with the new balance. A subscriber is its owner plus its method,
// so removing with a fresh (owner, method) pair drops the earlier subscription; a subscriber whose
// owner was destroyed is skipped.
class CoinChangedEvent {
public:
    template <class C>
    void add(C* owner, void (C::*method)(int)) {
        Entry e{owner, methodKey(method), owner ? owner->token() : std::weak_ptr<void>(), {}};
        e.call = [owner, method](int v) { (owner->*method)(v); };
        entries_.push_back(std::move(e));
    }
    template <class C>
    void remove(C* owner, void (C::*method)(int)) {
        std::string key = methodKey(method);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->owner == owner && it->method == key) {
                entries_.erase(it);
                return;
            }
    }
    void invoke(int value);
    int count() const { return static_cast<int>(entries_.size()); }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        const void* owner;
        std::string method;
        std::weak_ptr<void> ownerToken;
        std::function<void(int)> call;
    };
    template <class M>
    static std::string methodKey(M m) {
        return std::string(reinterpret_cast<const char*>(&m), sizeof(m));
    }
    std::vector<Entry> entries_;
};

// What the game pays and charges. Read from prices.json; the values below are what the game ships
// with, used when the file is missing or does not pass its checks.
struct PriceTable {
    int finishedCard = 500;  // the finished card's reward
    int requestMatched = 100;  // a jelly made as the viewer wished
    int speedUp = 800;       // the rewarded advert
    int unlock = 100;        // a coin unlock button
    std::array<int, 7> signIn{800, 800, 800, 800, 800, 800, 2000};  // the seven-day sign-in, day 1 .. 7
    std::vector<int> wheelPrizes{100, 200, 500};
    std::vector<float> wheelWeights{0.5f, 0.4f, 0.1f};
    // The stamina panel's stars.
    std::array<int, 7> starSignIn{5, 10, 15, 20, 25, 30, 35};
    std::array<int, 8> starRaffle{35, 40, 20, 5, 10, 25, 30, 15};
    int starIncentive = 10;  // a star incentive button
    int staminaPrice = 10;   // one stamina bought with stars

    // The table in `json`, or false with every fault in *errors (each names its field).
    static bool parse(const std::string& json, PriceTable* out, std::vector<std::string>* errors);
};

class Ledger {
public:
    static constexpr const char* CoinsKey = "CurrentCoins";
    static constexpr const char* StarsKey = "Coin";
    static constexpr int CoinsDefault = 1000;  // a new player's coins
    static constexpr int StarsDefault = 0;

    static Ledger& get();

    // The balance as stored (a missing key reads as the purse's default).
    int balance(Purse purse) const;
    static const char* keyOf(Purse purse) { return purse == Purse::Coins ? CoinsKey : StarsKey; }

    enum class Result { Paid, Short, NotSaved };
    // Moves `amount` into the purse (negative: out of it) together with `what`, in one commit.
    // Short (nothing changed) when the purse holds less than a payment or the payment buys nothing
    // (`what` empty); NotSaved (nothing changed,
    // logged, the "could not save" picture shown over `near`'s screen) when the store refuses.
    // A balance stops at the largest integer rather than wrapping round.
    Result pay(Purse purse, const std::string& reason, int amount, const SettingsStore::Batch& what = {},
               Object* near = nullptr);
    bool paid(Purse purse, const std::string& reason, int amount, const SettingsStore::Batch& what = {},
              Object* near = nullptr) {
        return pay(purse, reason, amount, what, near) == Result::Paid;
    }
    // The parents' reset: the key goes and the purse reads as its default.
    bool clear(Purse purse, const std::string& reason);

    CoinChangedEvent& onChanged(Purse purse) { return purse == Purse::Coins ? coinsChanged_ : starsChanged_; }

    const PriceTable& prices() const { return prices_; }
    // Reads the table from `path`; a missing or faulty file logs each fault and keeps the shipped values.
    bool loadPrices(const std::string& path);
    // The table of a scene folder (kPriceFile in it); a folder with none (test scenes) gets the shipped one.
    void loadFolderPrices(const std::string& dir);
    void setPrices(const PriceTable& t) { prices_ = t; }

    void reset();  // a fresh process: shipped prices, no subscribers

private:
    PriceTable prices_;
    CoinChangedEvent coinsChanged_, starsChanged_;
};

constexpr const char* kPriceFile = "prices.json";

inline Ledger& ledger() { return Ledger::get(); }

}  // namespace jl
