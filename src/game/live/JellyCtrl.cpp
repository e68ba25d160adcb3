/*
 * Counts bites on one jelly and swaps its picture accordingly. The pictures come from the game
 * manager's shared record at start; the third bite takes the jelly off the eating interaction's
 * list before hiding it, and the flag then turns later bites into no-ops.
 */
#include "game/live/JellyCtrl.h"

#include "engine/log.h"
#include "game/flow/GameManager.h"

#include "game/live/CharacterEatingInteraction.h"
#include "scene/reflect.h"

namespace jl {

void JellyCtrl::onStart() {
    interactionCount = 0;
    isDestroyed = false;
    holderData = GameManager::Instance()->jellyData;
    SetJellyCtrl(holderData);
}

void JellyCtrl::SetJellyCtrl(std::shared_ptr<JellyHolderData> data) {
    auto& d = need(data, "holderData");
    Jelly->sprite = d.JellySprite;
    Blink->sprite = d.BlinkSprite;
    Topping->sprite = d.ToppingSprite;
}

void JellyCtrl::InteractWithJelly() {
    if (isDestroyed) return;
    int n = ++interactionCount;
    const SpriteArray& frames = need(holderData, "holderData").eatAnimationSprites;
    int length = frames ? static_cast<int>(frames->size()) : 0;
    // Incremented before use, so the first bite shows frame 1, not 0; a list of 3 frames covers
    // bites 1 and 2, and the third only logs.
    if (n < length)
        Jelly->sprite = (*frames)[static_cast<size_t>(n)];
    else
        Log::warning(format("interactionCount ({0}) exceeds eatAnimationSprites.Length ({1}).", n, length));
    if (n >= 3) {
        // An eaten jelly goes even when no eating interaction holds it.
        if (auto eating = CharacterEatingInteraction::Instance()) eating->RemoveJellyFromInteraction(this);
        gameObject()->setActive(false);
        isDestroyed = true;
        Log::info("Jelly has been deactivated after 3 interactions.");
    }
}

JL_REGISTER(JellyCtrl)

}  // namespace jl
