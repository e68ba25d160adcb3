// The fan: its blade spins while a pointer is held down on the fan.
#pragma once

#include "engine/object.h"

namespace jl {

class FanBladeRotation : public Component, public PointerDownHandler, public PointerUpHandler {
    JL_COMPONENT(FanBladeRotation)
public:
    // The registered fan; absent before one is created and once it is destroyed.
    static Ref<FanBladeRotation> Instance();

    Ref<Object> fanBlade;         // = none // the blade picture that spins
    float rotationSpeed = 300;    // = 300 // degrees per second, counter-clockwise

    bool IsRotating() const { return isRotating; }

    void onCreated() override;
    void onUpdate() override;
    void onPointerDown(PointerEvent&) override;
    void onPointerUp(PointerEvent&) override;

    template <class B>
    static void reflect(B& t) {
        t.staticProperty("Instance", [] { return Instance(); })
            .field("fanBlade", &FanBladeRotation::fanBlade)
            .field("rotationSpeed", &FanBladeRotation::rotationSpeed)
            .readonly("isRotating", &FanBladeRotation::isRotating);
    }

private:
    bool isRotating = false;  // = false // held down
};

}  // namespace jl
