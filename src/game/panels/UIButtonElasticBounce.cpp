/*
 * Start records the resting scale, and a press or a release first kills the tweens already running
 * on the button, so a quick tap's squash and spring back do not compete.
 */
#include "game/panels/UIButtonElasticBounce.h"

#include "scene/reflect.h"
#include "tween/tweens.h"

namespace jl {

void UIButtonElasticBounce::onStart() {
    uiRect = gameObject();
    originalScale = uiRect->rect().localScale();
}

void UIButtonElasticBounce::onPointerDown(PointerEvent&) {
    Object* o = uiRect.get();
    if (!o) o = gameObject();  // a press before the first start
    tween::kill(o, false);
    // With the defaults, X reaches 0.8 and Y 1.2 after 0.15 s.
    tween::scaleX(o, shrinkScale, bounceDuration * 0.5f).setEase(tw::Ease::InOutQuad);
    tween::scaleY(o, verticalStretch, bounceDuration * 0.5f).setEase(tw::Ease::InOutQuad);
}

void UIButtonElasticBounce::onPointerUp(PointerEvent&) {
    Object* o = uiRect.get();
    if (!o) o = gameObject();
    tween::kill(o, false);
    tween::scale(o, originalScale, bounceDuration).setEase(tw::Ease::OutElastic);
}

JL_REGISTER(UIButtonElasticBounce)

}  // namespace jl
