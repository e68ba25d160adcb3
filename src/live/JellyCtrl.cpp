/*
 * Shows one jelly from the game manager's data and changes its picture with each interaction. The
 * third interaction deactivates the object, and later calls return at once.
 */
#include "live/JellyCtrl.h"

#include "engine/log.h"
#include "game/GameManager.h"

#if __has_include("live/CharacterEatingInteraction.h")
#include "live/CharacterEatingInteraction.h"
#define JL_HAVE_EATING_INTERACTION 1
#endif

namespace jl {

namespace {
// An eaten jelly leaves the eating interaction's list of jellies still on the tray.
void leaveEatingInteraction(JellyCtrl* jelly) {
#ifdef JL_HAVE_EATING_INTERACTION
    CharacterEatingInteraction::Instance()->RemoveJellyFromInteraction(jelly);
#else
    (void)jelly;  // no eating interaction in this build: nothing holds the jelly
#endif
}
}  // namespace

void JellyCtrl::onStart() {
    interactionCount = 0;
    isDestroyed = false;
    holderData = GameManager::Instance()->jellyData;
    SetJellyCtrl(holderData);
}

// Changes only the three pictures; the eating frames still come from holderData.
void JellyCtrl::SetJellyCtrl(std::shared_ptr<JellyHolderData> data) {
    auto& d = need(data, "holderData");
    Jelly->sprite = d.JellySprite;
    Blink->sprite = d.BlinkSprite;
    Topping->sprite = d.ToppingSprite;
}

void JellyCtrl::InteractWithJelly() {
    if (isDestroyed) return;
    // Counted before use, so the first interaction shows frame 1, not 0. With 3 frames,
    // interactions 1 and 2 change the picture and the third logs the warning.
    int n = ++interactionCount;
    const SpriteArray& frames = need(holderData, "holderData").eatAnimationSprites;
    // A missing array counts as length 0: the picture stays, but the third interaction still
    // removes the jelly.
    int length = frames ? static_cast<int>(frames->size()) : 0;
    if (n < length)
        Jelly->sprite = (*frames)[static_cast<size_t>(n)];
    else
        Log::warning(format("interactionCount ({0}) exceeds eatAnimationSprites.Length ({1}).", n, length));
    if (n >= 3) {
        leaveEatingInteraction(this);
        gameObject()->setActive(false);
        isDestroyed = true;
        Log::info("Jelly has been deactivated after 3 interactions.");
    }
}

JL_REGISTER(JellyCtrl)

}  // namespace jl
