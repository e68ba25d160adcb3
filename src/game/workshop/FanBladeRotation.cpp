/*
 * Turns the blade while a pointer is held: the pointer events set one flag, which onUpdate reads
 * to spin and FanAndFoodInteraction reads to decide whether cooling advances.
 */
#include "game/workshop/FanBladeRotation.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

Ref<FanBladeRotation> FanBladeRotation::Instance() { return registeredInstance<FanBladeRotation>(); }

void FanBladeRotation::onCreated() { claimInstance(*this); }

void FanBladeRotation::onPointerDown(PointerEvent&) {
    isRotating = true;
    Log::info("Fan blades started rotating");
}

void FanBladeRotation::onPointerUp(PointerEvent&) {
    isRotating = false;
    Log::info("Fan blades stopped rotating");
}

void FanBladeRotation::onUpdate() {
    if (!isRotating) return;
    auto& r = fanBlade->rect();
    // Scaling by frame time keeps the speed independent of frame rate: 300 degrees per second over
    // 0.02 s turns 6 degrees.
    r.setLocalRotation(r.localRotation() + rotationSpeed * Engine::current().deltaTime());
}

JL_REGISTER(FanBladeRotation)

}  // namespace jl
