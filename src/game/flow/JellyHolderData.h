// The tray record handed from the workshop to the live stream: the three sprites of one finished
// jelly and the frames of its eat animation.
#pragma once

#include <memory>
#include <vector>

#include "game/flow/JellyData.h"

namespace jl {

class JellyHolderData {
public:
    // As a scene stores it: no sprites, an empty frame array.
    JellyHolderData() = default;
    // Keeps `eatFrames` itself (not a copy); an absent array becomes a new empty one.
    JellyHolderData(Sprite jelly, Sprite blink, Sprite topping, SpriteArray eatFrames);

    Sprite JellySprite;    // = none // the jelly body
    Sprite BlinkSprite;    // = none // the highlight over it
    Sprite ToppingSprite;  // = none // may be absent
    SpriteArray eatAnimationSprites = std::make_shared<std::vector<Sprite>>();  // never absent after construction

    // Same three sprites (two absent ones match); the eat frames are not compared.
    bool IsEqual(const JellyHolderData* other) const;
    bool IsEqual(const std::shared_ptr<JellyHolderData>& other) const { return IsEqual(other.get()); }

    template <class B>
    static void reflect(B& b) {
        b.field("JellySprite", &JellyHolderData::JellySprite)
            .field("BlinkSprite", &JellyHolderData::BlinkSprite)
            .field("ToppingSprite", &JellyHolderData::ToppingSprite)
            .field("eatAnimationSprites", &JellyHolderData::eatAnimationSprites);
    }
};

}  // namespace jl
