#include "game/live/RequestCard.h"

#include "scene/reflect.h"

namespace jl {

void RequestCard::onUpdate() {
    // Read every frame: whatever makes or replaces the request, the card never shows a stale one.
    RequestPopupJelly* r = request.get();
    if (!r) return;
    if (const auto& wish = r->jellyRequestData) {
        if (jelly) jelly->sprite = wish->JellySprite;
        if (topping) topping->sprite = wish->ToppingSprite;
    }
    if (avatar && r->ViewerAvt) avatar->sprite = r->ViewerAvt->sprite;
}

JL_REGISTER(RequestCard)

}  // namespace jl
