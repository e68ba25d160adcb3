// The tea-shop customer's walk to the counter and away, the order bubble and the heart meter.
#pragma once

#include "engine/engine.h"
#include "engine/ui.h"
#include "tween/tweens.h"

namespace jl {

class CustomerController : public Component {
    JL_COMPONENT(CustomerController)
public:
    Ref<Object> customerObject;        // the figure that walks
    Ref<Object> targetObject;          // the counter: its world X is where the customer stops
    Vec3 offScreenLeft;                // = (0, 0, 0) // only X: where the customer walks when leaving
    float moveSpeed = 2;               // = 2 // world units per second; must be above 0
    float shakeAmount = 15;            // = 15 // degrees of the rocking walk
    float shakeDuration = 0.5f;        // = 0.5 // seconds of one swing
    Ref<Object> customerRequset;       // the order bubble, shown while the customer waits
    Ref<Object> heartMask;             // mask over the heart picture; its height is the meter
    Ref<Image> customerObjectImage;    // the figure's picture
    Ref<Image> customerRequsetImage;   // the customer's picture in the order bubble

    // Walks to the counter's X, then shows the bubble and stands upright. Started on the tea shop.
    Routine MoveCustomerToTarget();
    // Waits 2 s, hides the bubble, walks to offScreenLeft's X and resets. Started on the tea shop.
    Routine MoveCustomerOffScreen();
    // Back to the recorded start: position, rotation and a full heart meter.
    void ResetCustomer();
    // Drains the heart meter to height 0 over `duration` seconds.
    void StartHeartMaskAnimation(float duration);

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("customerObject", &CustomerController::customerObject)
            .field("targetObject", &CustomerController::targetObject)
            .field("offScreenLeft", &CustomerController::offScreenLeft)
            .field("moveSpeed", &CustomerController::moveSpeed)
            .field("shakeAmount", &CustomerController::shakeAmount)
            .field("shakeDuration", &CustomerController::shakeDuration)
            .field("customerRequset", &CustomerController::customerRequset)
            .field("heartMask", &CustomerController::heartMask)
            .readonly("shakeTween", &CustomerController::shakeTween)
            .readonly("initialPosition", &CustomerController::initialPosition)
            .readonly("initialRotation", &CustomerController::initialRotation)
            .readonly("heartMaskRect", &CustomerController::heartMaskRect)
            .readonly("initialHeartMaskHeight", &CustomerController::initialHeartMaskHeight)
            .field("customerObjectImage", &CustomerController::customerObjectImage)
            .field("customerRequsetImage", &CustomerController::customerRequsetImage)
            .op("ResetCustomer", &CustomerController::ResetCustomer)
            .op("StartHeartMaskAnimation", &CustomerController::StartHeartMaskAnimation);
    }

private:
    // Starts the linear walk to endX and a new rocking tween; returns the walk.
    tween::TweenHandle walkTo(float endX);

    tween::TweenHandle shakeTween;   // the rocking of the walk in progress
    Vec3 initialPosition;            // the figure's world position at start
    float initialRotation = 0;       // the figure's world rotation at start, degrees
    Ref<Object> heartMaskRect;       // the heart mask's rectangle
    float initialHeartMaskHeight = 0;
};

}  // namespace jl
