// Cooling with the fan: while the fan overlaps the jelly and its blade spins, the cooling bar fills;
// after coolingTime seconds of fanning the fan goes, the tray holder shows and the workshop moves to
// the decorate step. Moving the fan off the jelly loses the progress; lifting the finger pauses it.
#pragma once

#include <array>

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class FanAndFoodInteraction : public Component {
    JL_COMPONENT(FanAndFoodInteraction)
public:
    Ref<Object> fanTransform;    // = none // the fan's rectangle; hidden when cooling completes
    Ref<Object> foodTransform;   // = none // the jelly in its mould
    Ref<Slider> coolingSlider;   // = none // the cooling bar, 0..1
    float coolingTime = 5;       // = 5 // seconds of fanning needed
    Ref<Object> jellyHolder;     // = none // the tray holder, shown when cooling completes

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("fanTransform", &FanAndFoodInteraction::fanTransform)
            .field("foodTransform", &FanAndFoodInteraction::foodTransform)
            .field("coolingSlider", &FanAndFoodInteraction::coolingSlider)
            .field("coolingTime", &FanAndFoodInteraction::coolingTime)
            .readonly("currentCoolingTime", &FanAndFoodInteraction::currentCoolingTime)
            .readonly("isCooling", &FanAndFoodInteraction::isCooling)
            .readonly("coolingComplete", &FanAndFoodInteraction::coolingComplete)
            .field("jellyHolder", &FanAndFoodInteraction::jellyHolder);
    }

    // A corner of rect2 lies within rect1 (edges included).
    static bool IsTouching(const RectTransform& rect1, const RectTransform& rect2);
    // corners: bottom-left, top-left, top-right, bottom-right; bounds included, depth ignored.
    static bool IsPointInRect(Vec3 point, const std::array<Vec3, 4>& corners);

private:
    void StartCooling();
    void StopCooling();
    void NextStep();

    float currentCoolingTime = 0;  // = 0 // seconds fanned in this run
    bool isCooling = false;        // = false
    bool coolingComplete = false;  // = false // never cleared
};

}  // namespace jl
