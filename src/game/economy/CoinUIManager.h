// Shows the wallet's balance in a text label and follows every change.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class CoinUIManager : public Component {
    JL_COMPONENT(CoinUIManager)
public:
    Ref<Text> coinText;  // = none // the label that shows the balance

    void onStart() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.field("coinText", &CoinUIManager::coinText);
    }

private:
    void UpdateCoinUI(int newCoinCount);
};

}  // namespace jl
