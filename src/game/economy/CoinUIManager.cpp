/*
 * Subscribes a text label to the wallet's balance changes at start and unsubscribes it on
 * destruction; without a wallet, the label is left as it is.
 */
#include "game/economy/CoinUIManager.h"

#include <string>

#include "game/economy/CoinManager.h"
#include "scene/reflect.h"

namespace jl {

void CoinUIManager::onStart() {
    Ref<CoinManager> wallet = CoinManager::Instance();
    if (!wallet) return;
    wallet->OnCoinChanged.add(this, &CoinUIManager::UpdateCoinUI);
    // The event reports later changes only, so the present balance is shown here.
    UpdateCoinUI(wallet->currentCoins);
}

void CoinUIManager::onDestroyed() {
    if (Ref<CoinManager> wallet = CoinManager::Instance()) wallet->OnCoinChanged.remove(this, &CoinUIManager::UpdateCoinUI);
}

void CoinUIManager::UpdateCoinUI(int newCoinCount) { coinText->text = std::to_string(newCoinCount); }

JL_REGISTER(CoinUIManager)

}  // namespace jl

