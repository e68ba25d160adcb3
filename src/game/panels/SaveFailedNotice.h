// The gentle "could not save" picture: shown over the screen for a few seconds when the store
// refuses a payment or a claim, so the child knows the prize did not stick. It takes no taps.
#pragma once

#include "engine/object.h"

namespace jl {

class SaveFailedNotice : public Component {
    JL_COMPONENT(SaveFailedNotice)
public:
    static constexpr const char* kSprite = "save_failed";
    static constexpr float kShowSeconds = 3.f;
    static constexpr float kFadeSeconds = 0.5f;

    float shownFor = 0;  // seconds since it was last shown

    // Shows the picture on top of the screen that holds `near` (the active scene's canvas without it).
    static SaveFailedNotice* Show(Object* near);

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("shownFor", &SaveFailedNotice::shownFor);
    }
};

}  // namespace jl
