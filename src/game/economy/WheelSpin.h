// The lucky wheel: a press turns it for 3 seconds, then a prize drawn by the price table's weights
// (100, 200 or 500 coins at 50 %, 40 % and 10 % as shipped) is paid into the wallet. Where the wheel
// stops plays no part.
#pragma once

#include "engine/engine.h"
#include "game/panels/CelebrationEffect.h"

namespace jl {

class WheelSpin : public Component {
    JL_COMPONENT(WheelSpin)
public:
    bool isSpinning = false;       // = false // the wheel is turning
    float currentSpeed = 0;        // = 0 // degrees per second
    float decelerationRate = 0.5f; // = 0.5 // degrees per second per second
    Ref<CelebrationEffect> celebration;  // = none // the prize's coins fly from the wheel to the counter

    // The spin button: StartSpinning(500, 3).
    void StartSpinningWithParams();
    // Turns at initialSpeed and pays a prize after `duration` seconds; each call pays its own.
    void StartSpinning(float initialSpeed, float duration);

    // The weighted draw: R uniform in [0, total weight], the first entry whose running sum reaches R.
    static int GetRandomCoinValue();
    // The prize for a given R; past every running sum (float error) the last prize.
    static int CoinValueFor(float r);
    static float TotalWeight();

    void onCreated() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("isSpinning", &WheelSpin::isSpinning)
            .field("currentSpeed", &WheelSpin::currentSpeed)
            .field("decelerationRate", &WheelSpin::decelerationRate)
            .field("celebration", &WheelSpin::celebration)
            .readonly("uiRect", &WheelSpin::uiRect)
            .op("StartSpinningWithParams", &WheelSpin::StartSpinningWithParams);
    }

private:
    void StopSpinning();
    int AddCoinsBasedOnRandomValue();  // the prize paid; 0 when the store refused it

    Ref<Object> uiRect;  // the wheel's own rectangle
};

}  // namespace jl
