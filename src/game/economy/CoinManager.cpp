#include "game/economy/CoinManager.h"

#include "engine/engine.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

Ref<CoinManager> CoinManager::Instance() { return registeredInstance<CoinManager>(); }

void CoinManager::onCreated() {
    Ref<CoinManager> live = Instance();
    if (claimInstance(*this)) {
        Engine::current().keepAcrossLoads(gameObject());
        ledger().onChanged(Purse::Coins).add(this, &CoinManager::OnLedgerChanged);
        LoadCoins();
    } else if (live) {
        // A scene's own wallet goes; the live one reads the stored balance again, so what the scenes
        // show never drifts from the store.
        live->LoadCoins();
    }
}

void CoinManager::onDestroyed() {
    if (Instance().get() == this) ledger().onChanged(Purse::Coins).remove(this, &CoinManager::OnLedgerChanged);
    releaseInstance(*this);
}

// The ledger has stored a new balance: this is the only way currentCoins changes after the load.
void CoinManager::OnLedgerChanged(int balance) {
    currentCoins = balance;
    OnCoinChanged.invoke(currentCoins);
}

void CoinManager::ClearCoins() { ledger().clear(Purse::Coins, "ClearCoins"); }

void CoinManager::LoadCoins() {
    currentCoins = ledger().balance(Purse::Coins);
    OnCoinChanged.invoke(currentCoins);
}

JL_REGISTER(CoinManager)

}  // namespace jl
