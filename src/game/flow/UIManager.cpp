/*
 * Keeps one registered manager, opens the popup if there is one and passes the return home to the
 * game manager's ReloadScene.
 */
#include "game/flow/UIManager.h"

#include "engine/engine.h"
#include "game/flow/GameManager.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(UIManager)

Ref<UIManager>& UIManager::_instance() { return registeredInstance<UIManager>(); }

UIManager* UIManager::Instance() { return findOrCreateInstance<UIManager>().get(); }

void UIManager::onCreated() {
    // A duplicate stays alive but leaves the registration alone.
    if (!_instance()) _instance() = this;
}

void UIManager::ShowNotEnoughMoneyPopup() {
    // A manager made by Instance has no popup, so the call then does nothing.
    if (notEnoughMoneyPopup) notEnoughMoneyPopup->setActive(true);
}

void UIManager::ReturnShouYe() { GameManager::Instance()->ReloadScene(); }

}  // namespace jl
