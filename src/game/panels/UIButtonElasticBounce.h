// A button's squash on press and elastic spring back on release.
#pragma once

#include "engine/object.h"

namespace jl {

class UIButtonElasticBounce : public Component, public PointerDownHandler, public PointerUpHandler {
    JL_COMPONENT(UIButtonElasticBounce)
public:
    float shrinkScale = 0.8f;      // = 0.8 // local X scale while pressed (absolute)
    float verticalStretch = 1.2f;  // = 1.2 // local Y scale while pressed (absolute)
    float bounceDuration = 0.3f;   // = 0.3 // seconds of the spring back; the press takes half

    void onStart() override;
    void onPointerDown(PointerEvent&) override;
    void onPointerUp(PointerEvent&) override;

    template <class B>
    static void reflect(B& t) {
        t.field("shrinkScale", &UIButtonElasticBounce::shrinkScale)
            .field("verticalStretch", &UIButtonElasticBounce::verticalStretch)
            .field("bounceDuration", &UIButtonElasticBounce::bounceDuration)
            .readonly("originalScale", &UIButtonElasticBounce::originalScale)
            .readonly("uiRect", &UIButtonElasticBounce::uiRect);
    }

private:
    Vec3 originalScale{1, 1, 1};  // = the resting local scale, taken at start
    Ref<Object> uiRect;           // = own rectangle, taken at start
};

}  // namespace jl
