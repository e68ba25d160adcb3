// The coin wallet: the ledger's coins as the scenes see them, kept across loads, with the
// subscribers that follow the balance. Every change goes through the ledger.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "game/economy/Ledger.h"

namespace jl {

class CoinManager : public Component {
    JL_COMPONENT(CoinManager)
public:
    static constexpr const char* CoinKey = "CurrentCoins";

    // The live wallet; absent before the first wallet is created and once it is destroyed.
    static Ref<CoinManager> Instance();

    int currentCoins = 1000;       // = 1000 until loaded // the balance
    CoinChangedEvent OnCoinChanged;  // called in order of subscription with the new balance

    // The parents' reset (bound behind the gate): the next balance is a new player's.
    void ClearCoins();

    void onCreated() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("Instance", [] { return Instance(); })
            .readonly("currentCoins", &CoinManager::currentCoins)
            .property("OnCoinChanged", [](const CoinManager& c) { return c.OnCoinChanged.count(); })
            .staticProperty("CoinKey", [] { return std::string(CoinKey); })
            .op("ClearCoins", &CoinManager::ClearCoins);
    }

private:
    void OnLedgerChanged(int balance);
    void LoadCoins();
};

}  // namespace jl
