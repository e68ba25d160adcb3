// The coin wallet: one balance for the whole run, stored under "CurrentCoins" after every change,
// and the subscribers that follow it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/settings_store.h"

namespace jl {

// Callbacks taking the new balance. A subscriber is its owner plus its method, so removing with a
// fresh (owner, method) pair drops the earlier subscription; a subscriber whose owner was destroyed
// is skipped.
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

class CoinManager : public Component {
    JL_COMPONENT(CoinManager)
public:
    static constexpr const char* CoinKey = "CurrentCoins";

    // The live wallet; absent before the first wallet is created and once it is destroyed.
    static Ref<CoinManager> Instance();

    int currentCoins = 1000;       // = 1000 until loaded // the balance
    CoinChangedEvent OnCoinChanged;  // called in order of subscription with the new balance

    void AddCoins(int amount);
    void SpendCoins(int amount);
    // SpendCoins, with `extra` (what the payment buys) written in the same commit as the balance:
    // a kill can never keep one without the other. False, with nothing changed, when the balance is
    // short or the store refuses the commit.
    bool SpendCoinsWith(int amount, SettingsStore::Batch extra);
    // AddCoins, with `extra` (what the reward is for) in the same commit as the balance. False, with
    // nothing changed, when the store refuses the commit.
    bool AddCoinsWith(int amount, SettingsStore::Batch extra);
    void ClearCoins();

    void onCreated() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("Instance", [] { return Instance(); })
            .readonly("currentCoins", &CoinManager::currentCoins)
            .property("OnCoinChanged", [](const CoinManager& c) { return c.OnCoinChanged.count(); })
            .staticProperty("CoinKey", [] { return std::string(CoinKey); })
            .op("AddCoins", &CoinManager::AddCoins)
            .op("SpendCoins", &CoinManager::SpendCoins)
            .op("ClearCoins", &CoinManager::ClearCoins);
    }

private:
    void setBalance(long long balance);
    bool commitChange(long long delta, const SettingsStore::Batch& extra);
    void SaveCoins();
    void LoadCoins();
};

}  // namespace jl
