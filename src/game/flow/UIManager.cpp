#include "game/flow/UIManager.h"

#include "engine/engine.h"
#include "game/flow/GameManager.h"
#include "game/flow/registered.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(UIManager)

Ref<UIManager>& UIManager::_instance() { return registeredInstance<UIManager>(); }

UIManager* UIManager::Instance() {
    auto& reg = _instance();
    if (reg) return reg.get();
    if (UIManager* found = engine().findFirst<UIManager>()) {
        reg = found;
        return found;
    }
    // A manager added to an active object registers itself as it is created.
    UIManager* made = engine().createObject("UIManager")->addComponent<UIManager>();
    reg = made;
    return made;
}

void UIManager::onCreated() {
    // A duplicate stays alive but leaves the registration alone.
    if (!_instance()) _instance() = this;
}

void UIManager::ShowNotEnoughMoneyPopup() {
    if (notEnoughMoneyPopup) notEnoughMoneyPopup->setActive(true);
}

void UIManager::ReturnShouYe() { GameManager::Instance()->ReloadScene(); }

}  // namespace jl
