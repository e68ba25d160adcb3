/*
 * Locks its own button at start, runs a countdown routine, then unlocks the button with its new
 * look.
 */
#include "game/workshop/MakeJellyBtn.h"

#include <string>

#include "scene/reflect.h"

namespace jl {

void MakeJellyBtn::onStart() {
    makeJellyBtnImage = getComponent<Image>();
    button = getComponent<Button>();
    button->interactable = false;
    startRoutine(ChangeTiem());
}

Routine MakeJellyBtn::ChangeTiem() {
    // The label changes after each wait, so from 3 it reads 2, 1, 0 and the button opens after
    // three seconds.
    while (time > 0) {
        co_await WaitSeconds(1.f);
        --time;
        text->text = std::to_string(time);
    }
    WaitStartLiveBtn();
}

void MakeJellyBtn::WaitStartLiveBtn() {
    makeJellyBtnImage->sprite = sprite;
    frame->setActive(true);
    button->interactable = true;
    text->gameObject()->setActive(false);
}

JL_REGISTER(MakeJellyBtn)

}  // namespace jl
