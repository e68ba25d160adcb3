// A plain slider of one rectangle up or down, driven from the scene; it never shows or hides anything.
#pragma once

#include "engine/object.h"
#include "tween/ease.h"

namespace jl {

class UIElementFloatController : public Component {
    JL_COMPONENT(UIElementFloatController)
public:
    // The most recently created controller; nothing reads it.
    static Ref<UIElementFloatController> Instance();

    Ref<Object> uiElementObject;               // = none // the object to move
    float floatDistance = 100;                 // = 100
    float floatDuration = 1;                   // = 1
    tw::Ease floatEase = tw::Ease::InOutQuad;  // = InOutQuad

    void FloatUp();
    void FloatDown();

    void onCreated() override;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("Instance", [] { return Instance(); })
            .field("uiElementObject", &UIElementFloatController::uiElementObject)
            .readonly("uiElement", &UIElementFloatController::uiElement)
            .field("floatDistance", &UIElementFloatController::floatDistance)
            .field("floatDuration", &UIElementFloatController::floatDuration)
            .field("floatEase", &UIElementFloatController::floatEase)
            .op("FloatUp", &UIElementFloatController::FloatUp)
            .op("FloatDown", &UIElementFloatController::FloatDown);
    }

private:
    void floatBy(float distance);
    Ref<Object> uiElement;  // = uiElementObject's rectangle, taken when created
};

}  // namespace jl
