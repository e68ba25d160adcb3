/*
 * Turns the wheel and pays its prize on two separate tracks. StartSpinning sets the speed and a
 * timer; onUpdate only moves the picture, while the timer's StopSpinning ends the turn, draws and
 * pays the prize, then starts the celebration if one is set.
 */
#include "game/economy/WheelSpin.h"

#include "game/economy/CoinManager.h"
#include "engine/random.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(WheelSpin)

void WheelSpin::onCreated() { uiRect = gameObject(); }

void WheelSpin::StartSpinningWithParams() { StartSpinning(500, 3); }

void WheelSpin::StartSpinning(float initialSpeed, float duration) {
    currentSpeed = initialSpeed;
    isSpinning = true;
    invoke("StopSpinning", [this] { StopSpinning(); }, duration);
}

void WheelSpin::onUpdate() {
    if (!isSpinning) return;
    float dt = engine().deltaTime();
    RectTransform& r = uiRect->rect();
    r.setLocalRotation(r.localRotation() + currentSpeed * dt);
    // At the default rate 500 falls only to about 498.5 in 3 seconds, so the timer normally ends
    // the spin.
    currentSpeed -= decelerationRate * dt;
    if (currentSpeed <= 0) {
        currentSpeed = 0;
        isSpinning = false;
    }
}

void WheelSpin::StopSpinning() {
    isSpinning = false;
    int prize = AddCoinsBasedOnRandomValue();
    if (CelebrationEffect* fx = celebration.get()) fx->PlayFrom(gameObject(), prize);
}

int WheelSpin::AddCoinsBasedOnRandomValue() {
    int prize = GetRandomCoinValue();
    CoinManager::Instance()->AddCoins(prize);
    return prize;
}

float WheelSpin::TotalWeight() {
    float total = 0;
    for (float w : kWeights) total += w;
    return total;
}

int WheelSpin::CoinValueFor(float r) {
    float sum = 0;
    for (size_t i = 0; i < kWeights.size(); ++i) {
        sum += kWeights[i];
        // With r = 0.7 the sum 0.5 falls short and 0.9 reaches it, giving 200.
        if (r <= sum) return kPrizes[i];
    }
    return kPrizes.back();
}

int WheelSpin::GetRandomCoinValue() { return CoinValueFor(Random::range(0.f, TotalWeight())); }

}  // namespace jl
