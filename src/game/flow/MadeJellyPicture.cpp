/*
 * Copies the finished record's sprites into whichever of the three images are set; without a
 * manager or a record it changes nothing.
 */
#include "game/flow/MadeJellyPicture.h"

#include "game/flow/GameManager.h"
#include "scene/reflect.h"

namespace jl {

void MadeJellyPicture::onEnabled() {
    GameManager* gm = GameManager::Instance().get();
    if (!gm || !gm->jellyData) return;
    const JellyHolderData& made = *gm->jellyData;
    if (jelly) jelly->sprite = made.JellySprite;
    if (blink) blink->sprite = made.BlinkSprite;
    if (topping) {
        topping->sprite = made.ToppingSprite;
        // An empty sprite name counts as no topping.
        topping->gameObject()->setActive(!made.ToppingSprite.name.empty());
    }
}

JL_REGISTER(MadeJellyPicture)

}  // namespace jl
