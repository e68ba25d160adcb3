/*
 * Builds a finished jelly's record, keeping its frame array non-null, and compares two records by
 * their sprites.
 */
#include "game/flow/JellyHolderData.h"

namespace jl {

JellyHolderData::JellyHolderData(Sprite jelly, Sprite blink, Sprite topping, SpriteArray eatFrames)
    : JellySprite(std::move(jelly)),
      BlinkSprite(std::move(blink)),
      ToppingSprite(std::move(topping)),
      eatAnimationSprites(eatFrames ? std::move(eatFrames) : std::make_shared<std::vector<Sprite>>()) {}

bool JellyHolderData::IsEqual(const JellyHolderData* other) const {
    // A null record never matches, even though two absent sprites do.
    if (!other) return false;
    return JellySprite == other->JellySprite && BlinkSprite == other->BlinkSprite &&
           ToppingSprite == other->ToppingSprite;
}

}  // namespace jl
