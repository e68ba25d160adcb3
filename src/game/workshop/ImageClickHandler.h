// Swaps a target image's sprite when the button on its own object is pressed.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class ImageClickHandler : public Component {
    JL_COMPONENT(ImageClickHandler)
public:
    Ref<Image> targetImage;  // = none // the image whose sprite is replaced
    Sprite newSprite;        // = none // the sprite put on it

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("targetImage", &ImageClickHandler::targetImage)
            .field("newSprite", &ImageClickHandler::newSprite)
            .readonly("button", &ImageClickHandler::button);
    }

private:
    void OnImageClicked();
    Ref<Button> button;  // = own object's button, taken at start
};

}  // namespace jl
