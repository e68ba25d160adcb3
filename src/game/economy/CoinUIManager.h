// Shows the wallet's balance in a text label and follows every change. It is the label's one
// writer: a celebration whose coins are still flying to the label asks it to hold their amount
// back, and releases it as they land.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"
#include "game/panels/CounterOwner.h"

namespace jl {

class CoinUIManager : public Component, public CounterOwner {
    JL_COMPONENT(CoinUIManager)
public:
    Ref<Text> coinText;  // = none // the label that shows the balance

    // Coins on their way: the label shows the balance less what is held back.
    void HoldBack(int amount) override;
    void Release(int amount) override;

    void onStart() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.field("coinText", &CoinUIManager::coinText).readonly("heldBack", &CoinUIManager::heldBack_);
    }

private:
    void UpdateCoinUI(int newCoinCount);
    void show();
    int balance_ = 0;
    int heldBack_ = 0;
};

}  // namespace jl
