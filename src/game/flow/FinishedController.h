// The finished panel: pays the play-through's reward, once, and reloads the game scene for the next one.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class FinishedController : public Component {
    JL_COMPONENT(FinishedController)
public:
    Ref<Button> reloadButton;  // = none // starts the next play-through
    ClickEvent onPaid;         // the reward is stored: the scene's celebration

    // Pays the reward, once a card; a reward the store refused can be collected again.
    void GetCompelete();

    void onStart() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.field("reloadButton", &FinishedController::reloadButton)
            .field("onPaid", &FinishedController::onPaid)
            .readonly("paid", &FinishedController::paid_)
            .op("GetCompelete", &FinishedController::GetCompelete);
    }

private:
    void ReloadScene();
    void payIfWallet();
    bool pay();
    bool shown_ = false;  // the card has been shown: leaving it pays the reward
    bool paid_ = false;
};

}  // namespace jl
