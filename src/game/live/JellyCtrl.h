// One jelly piece on the live-stream tray: shows the finished jelly's pictures, steps through the
// bite pictures at each bite and disappears after the third.
#pragma once

#include <memory>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/flow/JellyHolderData.h"

namespace jl {

class JellyCtrl : public Component {
    JL_COMPONENT(JellyCtrl)
public:
    Ref<Image> Jelly;    // = none // the jelly picture, then the bite pictures
    Ref<Image> Blink;    // = none // highlight overlay
    Ref<Image> Topping;  // = none // topping

    void SetJellyCtrl(std::shared_ptr<JellyHolderData> holderData);
    void InteractWithJelly();

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("Jelly", &JellyCtrl::Jelly)
            .field("Blink", &JellyCtrl::Blink)
            .field("Topping", &JellyCtrl::Topping)
            .readonly("holderData", &JellyCtrl::holderData)
            .readonly("interactionCount", &JellyCtrl::interactionCount)
            .readonly("isDestroyed", &JellyCtrl::isDestroyed)
            .op("InteractWithJelly", &JellyCtrl::InteractWithJelly);
    }

private:
    std::shared_ptr<JellyHolderData> holderData;  // = the game manager's record, taken at start
    int interactionCount = 0;                     // = 0 // bites taken
    bool isDestroyed = false;                     // = false // eaten up; further bites are ignored
};

}  // namespace jl
