/*
 * Runs the pour as a routine: a press hides the button, shows both objects and, after the wait,
 * sets the workshop's next step.
 */
#include "game/workshop/WaterPouringController.h"

#include "game/workshop/MakeJellyController.h"
#include "scene/reflect.h"

namespace jl {

void WaterPouringController::onStart() {
    pourButton->onClick.addListener(this, [this] { OnPourButtonClick(); });
}

void WaterPouringController::OnPourButtonClick() {
    if (isPouring) return;
    // Set before the routine starts, so another press cannot start a second one.
    isPouring = true;
    pourButton->gameObject()->setActive(false);
    startRoutine(StartPouring());
}

Routine WaterPouringController::StartPouring() {
    Bottle->setActive(true);
    sleleton->setActive(true);
    co_await WaitSeconds(2.f);
    MakeJellyController::Instance()->SetButtonStep(MakeJellyController::ButtonStep::冷却);
}

JL_REGISTER(WaterPouringController)

}  // namespace jl
