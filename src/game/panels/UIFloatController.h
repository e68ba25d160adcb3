// The scene-wide panel mover: slides one panel up or down by a fixed distance, fades it in or out,
// and switches it on and off around those motions.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"
#include <vector>

#include "tween/ease.h"
#include "tween/tweens.h"

namespace jl {

class UIFloatController : public Component {
    JL_COMPONENT(UIFloatController)
public:
    // The registered controller; when none is alive, the first active one in the loaded scenes, or a
    // new one on a new object named "UIFloatController".
    static Ref<UIFloatController> Instance();

    Ref<Object> uiElement;                  // = none // the panel that is moved, faded, shown and hidden
    float floatDistance = 100;              // = 100 // UI units a float moves the panel
    float floatDuration = 1;                // = 1 // seconds of every float and fade
    tw::Ease floatEase = tw::Ease::InOutQuad;  // = InOutQuad // ease of the floats (not the fades)

    void FloatUp();
    void FloatDown();
    void ShowUI();
    void HideUI();

    void onUpdate() override;

    // A float started by this controller is still moving its panel.
    bool floating() const;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("_instance", [] { return registered(); })
            .field("uiElement", &UIFloatController::uiElement)
            .field("floatDistance", &UIFloatController::floatDistance)
            .field("floatDuration", &UIFloatController::floatDuration)
            .field("floatEase", &UIFloatController::floatEase)
            .staticProperty("Instance", [] { return Instance(); })
            .op("FloatUp", &UIFloatController::FloatUp)
            .op("FloatDown", &UIFloatController::FloatDown)
            .op("ShowUI", &UIFloatController::ShowUI)
            .op("HideUI", &UIFloatController::HideUI);
    }

private:
    static Ref<UIFloatController> registered();
    Routine WaitBeforeDeactivation();
    void track(const tween::TweenHandle& h);
    int raises_ = 0;  // FloatUp calls so far
    std::vector<tween::TweenHandle> floats_;
};

}  // namespace jl
