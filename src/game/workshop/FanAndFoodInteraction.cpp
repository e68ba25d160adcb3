#include "game/workshop/FanAndFoodInteraction.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/workshop/FanBladeRotation.h"
#include "game/workshop/MakeJellyController.h"
#include "scene/reflect.h"

namespace jl {

namespace {
// Frame times summed in a float fall short of a whole number of seconds by a few ulps; a run counts
// as done within this margin, far below one frame.
constexpr float kSumMargin = 1e-4f;
}  // namespace

bool FanAndFoodInteraction::IsPointInRect(Vec3 point, const std::array<Vec3, 4>& corners) {
    return corners[0].x <= point.x && point.x <= corners[2].x && corners[0].y <= point.y && point.y <= corners[2].y;
}

bool FanAndFoodInteraction::IsTouching(const RectTransform& rect1, const RectTransform& rect2) {
    auto bounds = rect1.worldCorners();
    for (const Vec3& corner : rect2.worldCorners())
        if (IsPointInRect(corner, bounds)) return true;
    return false;
}

void FanAndFoodInteraction::onUpdate() {
    if (!IsTouching(fanTransform->rect(), foodTransform->rect())) {
        if (isCooling) StopCooling();
        return;
    }
    Ref<FanBladeRotation> blade = FanBladeRotation::Instance();
    if (!blade || !blade->IsRotating()) return;
    if (!isCooling) StartCooling();
    if (coolingComplete) return;
    currentCoolingTime += Engine::current().deltaTime();
    // A zero cooling time is full at once rather than dividing by zero.
    float progress = coolingTime > 0 ? std::clamp(currentCoolingTime / coolingTime, 0.f, 1.f) : 1.f;
    coolingSlider->setValue(progress);
    if (currentCoolingTime >= coolingTime - kSumMargin) {
        StopCooling();
        coolingComplete = true;
        NextStep();
    }
}

void FanAndFoodInteraction::StartCooling() {
    isCooling = true;
    currentCoolingTime = 0;
    // A finger still on the fan once the jelly is cool starts a run that can never finish: a bar
    // back at zero would tell the child to go on fanning.
    if (!coolingComplete) coolingSlider->gameObject()->setActive(true);
    Log::info("Cooling started...");
}

void FanAndFoodInteraction::StopCooling() {
    isCooling = false;
    Log::info("Cooling finished.");
}

void FanAndFoodInteraction::NextStep() {
    Log::info("Cooling complete! Proceeding to next step...");
    fanTransform->setActive(false);
    coolingSlider->gameObject()->setActive(false);  // cool now: nothing left to fill
    jellyHolder->setActive(true);
    MakeJellyController::Instance()->SetButtonStep(MakeJellyController::ButtonStep::装饰);
}

JL_REGISTER(FanAndFoodInteraction)

}  // namespace jl
