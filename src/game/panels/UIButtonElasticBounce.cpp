/*
 * A press and a release each kill the object's running tweens before starting their own, so the
 * two never pull on the scale together; with less motion both fade the image instead.
 */
#include "game/panels/UIButtonElasticBounce.h"

#include "engine/ui.h"
#include "game/panels/ReduceMotion.h"
#include "scene/reflect.h"
#include "tween/tweens.h"

namespace jl {

void UIButtonElasticBounce::onStart() {
    uiRect = gameObject();
    originalScale = uiRect->rect().localScale();
}

namespace {
// Less motion: a press dims the button a moment instead of squashing and springing it.
void pressFade(Object* o, bool down) {
    if (auto* img = o->getComponent<Image>()) {
        // The fade runs on the image, not the object, so the callers' kill is not aimed at it.
        tween::kill(img, false);
        tween::fade(img, down ? 0.7f : 1.f, down ? 0.08f : 0.15f);
    }
}
}  // namespace

void UIButtonElasticBounce::onPointerDown(PointerEvent&) {
    Object* o = uiRect.get();
    if (!o) o = gameObject();  // a press before the first start
    tween::kill(o, false);
    if (reduceMotion()) return pressFade(o, true);
    // With the defaults, X goes to 0.8 and Y to 1.2 in 0.15 s.
    tween::scaleX(o, shrinkScale, bounceDuration * 0.5f).setEase(tw::Ease::InOutQuad);
    tween::scaleY(o, verticalStretch, bounceDuration * 0.5f).setEase(tw::Ease::InOutQuad);
}

void UIButtonElasticBounce::onPointerUp(PointerEvent&) {
    Object* o = uiRect.get();
    if (!o) o = gameObject();
    tween::kill(o, false);
    if (reduceMotion()) {
        // Less motion may have come on after a squash began; its tween was just killed, so the
        // scale is put back here.
        o->rect().setLocalScale(originalScale);
        return pressFade(o, false);
    }
    tween::scale(o, originalScale, bounceDuration).setEase(tw::Ease::OutElastic);
}

JL_REGISTER(UIButtonElasticBounce)

}  // namespace jl
