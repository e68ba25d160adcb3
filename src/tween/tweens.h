// Tweens of screen objects: the engine's one tween manager, stepped at the frame's tween step, and
// shorthands that tween one value of an object's rectangle, an alpha group or an image.
//
// A rectangle tween's target key is its Object; an alpha or colour tween's is the component. A
// tween never outlives its target: the target's liveness token is checked before every write.
#pragma once

#include "engine/engine.h"
#include "engine/ui.h"
#include "tween/tween.h"

namespace jl {

// The current engine's tween manager (made and hooked into the frame on first use).
tw::TweenManager& tweens();

namespace tween {
using tw::Ease;
using tw::LoopType;
using tw::SequenceHandle;
using tw::TweenHandle;

TweenHandle move(Object* o, Vec3 worldEnd, float duration);        // world position
TweenHandle moveX(Object* o, float worldX, float duration);
TweenHandle moveY(Object* o, float worldY, float duration);
TweenHandle localMove(Object* o, Vec3 localEnd, float duration);
TweenHandle localMoveY(Object* o, float localY, float duration);
TweenHandle anchorPos(Object* o, Vec2 end, float duration);        // anchored position
TweenHandle anchorPosY(Object* o, float end, float duration);
TweenHandle size(Object* o, Vec2 end, float duration);             // width and height, current anchors
TweenHandle scale(Object* o, Vec3 end, float duration);            // local scale
TweenHandle scale(Object* o, float end, float duration);           // all three axes
TweenHandle scaleX(Object* o, float end, float duration);
TweenHandle scaleY(Object* o, float end, float duration);
TweenHandle rotate(Object* o, float worldDegrees, float duration); // world rotation about the screen axis
// A number of the object's own, read and written through get and set (gone with the object).
TweenHandle value(Object* o, std::function<float()> get, std::function<void(float)> set, float end, float duration);
TweenHandle fade(AlphaGroup* g, float endAlpha, float duration);
TweenHandle fade(Image* img, float endAlpha, float duration);      // the alpha of the image's colour
SequenceHandle sequence(Object* target = nullptr);
SequenceHandle sequence(Component* target);

int kill(const void* target, bool complete = false);  // every tween of the object or component
int rewind(const void* target);                       // back to start values, delays included; paused

// For routines: `co_await tween::finished(handle);` waits until the tween completes or is killed.
// The handle must be a named variable (see routine.h on g++ 12 and co_await temporaries).
template <class H>
WaitUntil finished(H&& h) {
    static_assert(std::is_lvalue_reference_v<H>, "keep the tween's handle in a local variable first");
    TweenHandle copy = h;
    auto done = [copy] { return !copy.isActive(); };
    return WaitUntil(done);
}
}  // namespace tween

}  // namespace jl
