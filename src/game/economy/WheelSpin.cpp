/*
 * Turns the wheel picture frame by frame while a separate timer decides when the prize is drawn
 * and paid.
 */
#include "game/economy/WheelSpin.h"

#include "game/economy/Ledger.h"
#include "engine/random.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(WheelSpin)

void WheelSpin::onCreated() { uiRect = gameObject(); }

void WheelSpin::StartSpinningWithParams() { StartSpinning(500, 3); }

void WheelSpin::StartSpinning(float initialSpeed, float duration) {
    currentSpeed = initialSpeed;
    isSpinning = true;
    // This timer, not the slowing down, ends a normal spin: at 0.5 a second, 3 seconds only bring
    // 500 down to 498.5. If the speed reaches 0 first, the prize still waits for the timer.
    invoke("StopSpinning", [this] { StopSpinning(); }, duration);
}

void WheelSpin::onUpdate() {
    if (!isSpinning) return;
    float dt = engine().deltaTime();
    RectTransform& r = uiRect->rect();
    r.setLocalRotation(r.localRotation() + currentSpeed * dt);
    currentSpeed -= decelerationRate * dt;
    if (currentSpeed <= 0) {
        currentSpeed = 0;
        isSpinning = false;
    }
}

void WheelSpin::StopSpinning() {
    isSpinning = false;
    int prize = AddCoinsBasedOnRandomValue();
    if (prize <= 0) return;  // not stored: no coins fly
    if (CelebrationEffect* fx = celebration.get()) fx->PlayFrom(gameObject(), prize);
}

int WheelSpin::AddCoinsBasedOnRandomValue() {
    int prize = GetRandomCoinValue();
    return ledger().paid(Purse::Coins, "lucky wheel", prize, {}, gameObject()) ? prize : 0;
}

float WheelSpin::TotalWeight() {
    float total = 0;
    for (float w : ledger().prices().wheelWeights) total += w;
    return total;
}

int WheelSpin::CoinValueFor(float r) {
    const PriceTable& t = ledger().prices();
    float sum = 0;
    for (size_t i = 0; i < t.wheelWeights.size(); ++i) {
        sum += t.wheelWeights[i];
        // With the shipped running sums 0.5, 0.9 and 1.0, an r of 0.7 gives entry 1, 200 coins.
        // The prize shares the weight's index, so both lists must keep the same order.
        if (r <= sum) return t.wheelPrizes[i];
    }
    return t.wheelPrizes.back();
}

// Drawing up to the total means the weights need not add up to 1.
int WheelSpin::GetRandomCoinValue() { return CoinValueFor(Random::range(0.f, TotalWeight())); }

}  // namespace jl
