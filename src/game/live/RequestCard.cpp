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
        if (mark) {
            // The picture's last word is its colour; a plain mould ("jelly_mold1") has none.
            const std::string& name = wish->JellySprite.name;
            auto cut = name.rfind('_');
            bool coloured = name.rfind("jelly_", 0) == 0 && cut != std::string::npos && name.find('_') != cut;
            mark->sprite = coloured ? Sprite{"mark_" + name.substr(cut + 1)} : Sprite{};
            mark->gameObject()->setActive(coloured);
        }
    }
    if (avatar && r->ViewerAvt) avatar->sprite = r->ViewerAvt->sprite;
}

JL_REGISTER(RequestCard)

}  // namespace jl
