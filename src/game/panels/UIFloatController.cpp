#include "game/panels/UIFloatController.h"

#include "engine/engine.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "scene/registered.h"
#include "tween/tweens.h"

namespace jl {

Ref<UIFloatController> UIFloatController::registered() { return registeredInstance<UIFloatController>(); }

Ref<UIFloatController> UIFloatController::Instance() { return findOrCreateInstance<UIFloatController>(); }

void UIFloatController::FloatUp() {
    if (!uiElement) return;
    // A panel raised again must not be switched off by the wait of a hide still running.
    ++raises_;
    uiElement->setActive(true);
    Object* o = uiElement.get();
    track(tween::anchorPosY(o, o->rect().anchoredPosition().y + floatDistance, floatDuration).setEase(floatEase));
}

void UIFloatController::FloatDown() {
    if (!uiElement) return;
    Object* o = uiElement.get();
    track(tween::anchorPosY(o, o->rect().anchoredPosition().y - floatDistance, floatDuration).setEase(floatEase));
    startRoutine(WaitBeforeDeactivation());
}

void UIFloatController::ShowUI() {
    if (!uiElement) return;
    if (auto* group = uiElement->getComponent<AlphaGroup>()) {
        // A fade-out still running would switch the panel off when it ends, after this show: end it
        // now, so its switch-off comes first.
        tween::kill(group);
        group->alpha = 0;
        group->gameObject()->setActive(true);
        tween::fade(group, 1, floatDuration);
        return;
    }
    uiElement->setActive(true);
    FloatUp();
}

void UIFloatController::HideUI() {
    if (!uiElement) return;
    if (auto* group = uiElement->getComponent<AlphaGroup>()) {
        Ref<Object> panel = group->gameObject();
        tween::fade(group, 0, floatDuration).onKill([panel] {
            if (panel) panel->setActive(false);
        });
        return;
    }
    FloatDown();
    uiElement->setActive(false);
}

void UIFloatController::track(const tween::TweenHandle& h) {
    std::erase_if(floats_, [](const tween::TweenHandle& f) { return !f.isActive(); });
    floats_.push_back(h);
}

bool UIFloatController::floating() const {
    for (const auto& f : floats_)
        if (f.isActive()) return true;
    return false;
}

void UIFloatController::onUpdate() {
    if (Engine::current().input().getKeyDown(Key::H)) FloatUp();
}

Routine UIFloatController::WaitBeforeDeactivation() {
    int raises = raises_;
    co_await WaitSeconds(0.5f);
    if (raises != raises_) co_return;
    // Whatever the controller points at now, which may not be the panel that was floated.
    uiElement->setActive(false);
}

JL_REGISTER(UIFloatController)

}  // namespace jl
