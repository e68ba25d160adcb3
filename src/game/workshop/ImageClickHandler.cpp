/*
 * Hooks the button on its own object at start and swaps the target's sprite on each click; without
 * a button it does nothing.
 */
#include "game/workshop/ImageClickHandler.h"

#include "scene/reflect.h"

namespace jl {

void ImageClickHandler::onStart() {
    button = getComponent<Button>();
    if (button) button->onClick.addListener(this, [this] { OnImageClicked(); });
}

void ImageClickHandler::OnImageClicked() {
    if (targetImage) targetImage->sprite = newSprite;
}

JL_REGISTER(ImageClickHandler)

}  // namespace jl
