/*
 * Connects the reload button to a scene reload by the game manager, and adds a fixed kReward coins
 * to the wallet when the reward is collected.
 */
#include "game/FinishedController.h"

#include "economy/CoinManager.h"
#include "game/GameManager.h"
#include "scene/reflect.h"

namespace jl {

void FinishedController::onStart() {
    if (reloadButton) reloadButton->onClick.addListener(this, [this] { ReloadScene(); });
}

void FinishedController::ReloadScene() { GameManager::Instance()->ReloadScene(); }

void FinishedController::GetCompelete() { CoinManager::Instance()->AddCoins(kReward); }

JL_REGISTER(FinishedController)

}  // namespace jl
