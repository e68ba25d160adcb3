// A button that counts down three seconds on its label and then becomes pressable with a new picture.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace jl {

class MakeJellyBtn : public Component {
    JL_COMPONENT(MakeJellyBtn)
public:
    Ref<Text> text;     // = none // the countdown label
    Sprite sprite;      // = none // the button's picture once the countdown is over
    Ref<Object> frame;  // = none // shown once the countdown is over

    void WaitStartLiveBtn();

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("text", &MakeJellyBtn::text)
            .field("sprite", &MakeJellyBtn::sprite)
            .field("frame", &MakeJellyBtn::frame)
            .readonly("time", &MakeJellyBtn::time)
            .readonly("makeJellyBtnImage", &MakeJellyBtn::makeJellyBtnImage)
            .readonly("button", &MakeJellyBtn::button)
            .op("WaitStartLiveBtn", &MakeJellyBtn::WaitStartLiveBtn);
    }

private:
    Routine ChangeTiem();
    int time = 3;                 // = 3 // seconds left
    Ref<Image> makeJellyBtnImage;  // = own image, taken at start
    Ref<Button> button;            // = own button, taken at start
};

}  // namespace jl
