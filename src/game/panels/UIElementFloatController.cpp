/*
 * Turns each float call into one tween of the rectangle's anchored Y; the rectangle is picked at
 * creation, so assigning uiElementObject later does not change what moves.
 */
#include "game/panels/UIElementFloatController.h"

#include "scene/reflect.h"
#include "scene/registered.h"
#include "tween/tweens.h"

namespace jl {

Ref<UIElementFloatController> UIElementFloatController::Instance() {
    return registeredInstance<UIElementFloatController>();
}

void UIElementFloatController::onCreated() {
    registeredInstance<UIElementFloatController>() = this;
    if (uiElementObject) uiElement = uiElementObject.get();
}

void UIElementFloatController::floatBy(float distance) {
    if (!uiElement) return;
    Object* o = uiElement.get();
    // The goal is fixed at the call: a FloatUp made at y = 40 aims at 140.
    tween::anchorPosY(o, o->rect().anchoredPosition().y + distance, floatDuration).setEase(floatEase);
}

void UIElementFloatController::FloatUp() { floatBy(floatDistance); }
void UIElementFloatController::FloatDown() { floatBy(-floatDistance); }

JL_REGISTER(UIElementFloatController)

}  // namespace jl
