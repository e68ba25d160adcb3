// The finished panel: pays the play-through's reward, once, and reloads the game scene for the next one.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class FinishedController : public Component {
    JL_COMPONENT(FinishedController)
public:
    static constexpr int kReward = 500;

    Ref<Button> reloadButton;  // = none // starts the next play-through

    // Pays the reward, once a card.
    void GetCompelete();

    void onStart() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.field("reloadButton", &FinishedController::reloadButton).op("GetCompelete", &FinishedController::GetCompelete);
    }

private:
    void ReloadScene();
    void payIfWallet();
    bool shown_ = false;  // the card has been shown: leaving it pays the reward
    bool paid_ = false;
};

}  // namespace jl
