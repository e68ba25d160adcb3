/*
 * Prints the wallet's balance, less the held-back amount, into the label. A balance change, a hold
 * and a release each update one of two numbers and then redraw from both.
 */
#include "game/economy/CoinUIManager.h"

#include <algorithm>
#include <string>

#include "game/economy/CoinManager.h"
#include "scene/reflect.h"

namespace jl {

void CoinUIManager::onStart() {
    Ref<CoinManager> wallet = CoinManager::Instance();
    if (!wallet) return;
    own(coinText.get());
    wallet->OnCoinChanged.add(this, &CoinUIManager::UpdateCoinUI);
    // The subscription reports only later changes, so the present balance is drawn here once.
    UpdateCoinUI(wallet->currentCoins);
}

void CoinUIManager::onDestroyed() {
    forget();
    if (Ref<CoinManager> wallet = CoinManager::Instance()) wallet->OnCoinChanged.remove(this, &CoinUIManager::UpdateCoinUI);
}

void CoinUIManager::HoldBack(int amount) {
    heldBack_ += std::max(amount, 0);
    show();
}

void CoinUIManager::Release(int amount) {
    // Releasing 50 of 30 held leaves 0, so the label never exceeds the balance.
    heldBack_ = std::max(heldBack_ - std::max(amount, 0), 0);
    show();
}

void CoinUIManager::UpdateCoinUI(int newCoinCount) {
    balance_ = newCoinCount;
    show();
}

void CoinUIManager::show() {
    // Held back never below zero: a reward counted up from a balance it did not come from.
    long long shown = std::max<long long>(static_cast<long long>(balance_) - heldBack_, std::min(balance_, 0));
    coinText->text = std::to_string(shown);
}

JL_REGISTER(CoinUIManager)

}  // namespace jl
