/*
 * Moves the customer figure between its starting place, the counter and the way out, and runs the
 * heart meter. Both walk routines go through walkTo, which starts a straight glide and a separate
 * endless rocking; the routines wait for the glide and then end the rocking themselves. onStart
 * must have recorded position, rotation and mask height first, since leaving ends in
 * ResetCustomer, which puts them back.
 */
#include "game/teashop/CustomerController.h"

#include <cmath>

#include "engine/log.h"
#include "game/panels/ReduceMotion.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(CustomerController)

void CustomerController::onStart() {
    // These readings must come before the first walk or drain; taken later, ResetCustomer would
    // return the figure to the wrong place.
    initialPosition = customerObject->rect().worldPosition();
    initialRotation = customerObject->rect().worldRotation();
    heartMaskRect = heartMask.get();
    initialHeartMaskHeight = heartMaskRect->rect().size().y;
}

tween::TweenHandle CustomerController::walkTo(float endX) {
    Object* figure = customerObject.operator->();
    float distance = std::fabs(figure->rect().worldPosition().x - endX);
    float seconds = 0;
    if (moveSpeed > 0) {
        // Time follows from distance, so the pace stays the same: 6 units at speed 2 take 3
        // seconds.
        seconds = distance / moveSpeed;
    } else {
        // A zero or negative speed would never arrive (or walk for a negative time): arrive at once.
        Log::error(format("CustomerController.moveSpeed must be above 0 (it is {0}); the customer arrives at once", moveSpeed));
    }
    auto walk = tween::moveX(figure, endX, seconds).setEase(tween::Ease::Linear);
    // Less motion: the customer glides without the sway.
    if (!reduceMotion())
        shakeTween = tween::rotate(figure, shakeAmount, shakeDuration)
                         .setEase(tween::Ease::InOutSine)
                         .setLoops(-1, tween::LoopType::Yoyo);
    return walk;
}

Routine CustomerController::MoveCustomerToTarget() {
    // The routine runs on the tea shop's component: stop if this one is gone before it ends.
    Ref<CustomerController> self(this);
    auto walk = walkTo(targetObject->rect().worldPosition().x);
    co_await tween::finished(walk);
    if (!self) co_return;
    customerRequset->setActive(true);
    shakeTween.kill(false);
    // The rocking is cut off at whatever angle it has reached, so the figure is set straight here.
    customerObject->rect().setWorldRotation(0);
}

Routine CustomerController::MoveCustomerOffScreen() {
    Ref<CustomerController> self(this);
    co_await WaitSeconds(2.f);
    if (!self) co_return;
    customerRequset->setActive(false);
    auto walk = walkTo(offScreenLeft.x);
    co_await tween::finished(walk);
    if (!self) co_return;
    shakeTween.kill(false);
    Log::info("Customer has left the screen!");
    ResetCustomer();
    customerRequset->setActive(false);
}

void CustomerController::ResetCustomer() {
    customerObject->rect().setWorldPosition(initialPosition);
    customerObject->rect().setWorldRotation(initialRotation);
    // The meter's tween is rewound first, so the recorded height set below has the last word.
    tween::rewind(static_cast<const Tracked*>(heartMaskRect.operator->()));
    Vec2 size = heartMaskRect->rect().size();
    heartMaskRect->rect().setSize({size.x, initialHeartMaskHeight});
    Log::info("Customer has been reset to its initial position and state.");
}

void CustomerController::StartHeartMaskAnimation(float duration) {
    Object* mask = heartMaskRect.operator->();
    auto seq = tween::sequence(mask);
    // Only the height shrinks: the target repeats the present width.
    auto drain = tween::size(mask, {mask->rect().size().x, 0.f}, duration)
                     .setEase(tween::Ease::Linear)
                     .onKill([] { Log::info("Heart Mask height animation completed."); });
    seq.append(drain);
    seq.play();
}

}  // namespace jl
