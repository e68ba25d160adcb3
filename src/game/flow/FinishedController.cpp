#include "game/flow/FinishedController.h"

#include "game/economy/CoinManager.h"
#include "game/economy/Ledger.h"
#include "game/flow/GameManager.h"
#include "scene/reflect.h"

namespace jl {

void FinishedController::onStart() {
    shown_ = true;
    if (reloadButton) reloadButton->onClick.addListener(this, [this] { ReloadScene(); });
}

// The card's reward is earned by the show, not by the coin button: leaving the card by any button
// (replay, home, start over) pays it if the child has not collected it yet.
void FinishedController::onDestroyed() {
    if (shown_) payIfWallet();
}

void FinishedController::ReloadScene() {
    payIfWallet();
    GameManager::Instance()->ReloadScene();
}

// Without a wallet the card cannot pay, but the child still gets on.
void FinishedController::payIfWallet() {
    if (!paid_ && CoinManager::Instance()) pay();
}

// Once a card: a quick double tap on the coin button, or the coin button after the replay button,
// pays nothing more.
bool FinishedController::pay() {
    if (paid_) return false;
    paid_ = ledger().paid(Purse::Coins, "finished card", ledger().prices().finishedCard, {}, gameObject());
    return paid_;
}

void FinishedController::GetCompelete() {
    if (pay()) onPaid.invoke();
}

JL_REGISTER(FinishedController)

}  // namespace jl
