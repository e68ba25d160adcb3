// The pouring stage: a press on the pour button shows the bottle and the pouring animation and, two
// seconds later, moves the workshop to the cooling step. Pours at most once.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace jl {

class WaterPouringController : public Component {
    JL_COMPONENT(WaterPouringController)
public:
    Ref<Object> sleleton;    // = none // the pouring animation, shown when the pour starts
    Ref<Object> Bottle;      // = none // the tilting bottle, shown when the pour starts
    Ref<Button> pourButton;  // = none // the pour button

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("sleleton", &WaterPouringController::sleleton)
            .field("Bottle", &WaterPouringController::Bottle)
            .field("pourButton", &WaterPouringController::pourButton)
            .readonly("isPouring", &WaterPouringController::isPouring);
    }

private:
    void OnPourButtonClick();
    Routine StartPouring();
    bool isPouring = false;  // = false // never cleared
};

}  // namespace jl
