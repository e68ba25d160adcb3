// A reward celebrated: a short burst of sparkles where it was earned and coins flying to the coin
// counter, each with its sound. Put it late among the canvas's children so its pieces draw on top;
// the pieces take no taps and are gone when the effect ends.
#pragma once

#include <vector>

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "game/panels/CounterOwner.h"

namespace jl {

class CelebrationEffect : public Component {
    JL_COMPONENT(CelebrationEffect)
public:
    Ref<Object> origin;              // = none: the effect's own object // where the burst happens
    Ref<Object> counter;             // = none: no coins fly // the coin counter the coins land on
    Ref<TextBase> counterText;       // = none // the counter's number (a wallet label), counted up as the coins land
    Sprite coinSprite = "coin";      // = coin
    Sprite sparkSprite = "blink";    // = blink // tinted in turn with the burst's colours
    AudioClip burstClip;             // = none // played when the burst starts
    AudioClip coinClip;              // = none // played when the first coin lands
    int coinCount = 8;               // = 8
    int sparkCount = 12;             // = 12
    float pieceSize = 72;            // = 72 // world units
    float burstRadius = 170;         // = 170 // how far the sparkles fly out
    float burstTime = 0.7f;          // = 0.7 // seconds
    float flyTime = 0.75f;           // = 0.75 // seconds a coin takes to the counter
    float coinStagger = 0.07f;       // = 0.07 // seconds between two coins leaving
    ClickEvent onFinished;           // when the last piece is gone

    // The whole effect from `origin`; PlayAmount also counts the counter's number up by `amount`,
    // from the balance before the reward to the one it shows now (the label's owner writes it).
    void Play();
    void PlayAmount(int amount);
    void Burst();                    // the sparkles only
    void PlayFrom(Object* from, int amount = 0, bool coins = true);
    bool IsPlaying() const { return !pieces_.empty(); }

    void onUpdate() override;
    void onDisabled() override;

    template <class B>
    static void reflect(B& t) {
        t.field("origin", &CelebrationEffect::origin)
            .field("counter", &CelebrationEffect::counter)
            .field("counterText", &CelebrationEffect::counterText)
            .field("coinSprite", &CelebrationEffect::coinSprite)
            .field("sparkSprite", &CelebrationEffect::sparkSprite)
            .field("burstClip", &CelebrationEffect::burstClip)
            .field("coinClip", &CelebrationEffect::coinClip)
            .field("coinCount", &CelebrationEffect::coinCount)
            .field("sparkCount", &CelebrationEffect::sparkCount)
            .field("pieceSize", &CelebrationEffect::pieceSize)
            .field("burstRadius", &CelebrationEffect::burstRadius)
            .field("burstTime", &CelebrationEffect::burstTime)
            .field("flyTime", &CelebrationEffect::flyTime)
            .field("coinStagger", &CelebrationEffect::coinStagger)
            .field("onFinished", &CelebrationEffect::onFinished)
            .property("isPlaying", [](const CelebrationEffect& e) { return e.IsPlaying(); })
            .property("pieceCount", [](const CelebrationEffect& e) { return static_cast<int>(e.pieces_.size()); })
            .op("Play", &CelebrationEffect::Play)
            .op("PlayAmount", &CelebrationEffect::PlayAmount)
            .op("Burst", &CelebrationEffect::Burst);
    }

private:
    struct Piece {
        Ref<Object> object;
        Vec3 from, via, to;  // a coin curves through `via`; a sparkle flies straight
        float start = 0, duration = 0;
        bool coin = false;
        bool fade = false;  // less motion: fades in and out where it is
    };
    void launch(Vec3 from, int amount, bool coins);
    void coinLanded();
    void finishCount();
    void punchCounter();

    std::vector<Piece> pieces_;
    float clock_ = 0;
    bool coinSounded_ = false;
    // Counting the counter up: the label's owner holds the amount back and is told as coins land.
    Ref<Component> countOwner_;  // a CounterOwner
    int countLanded_ = 0, countCoins_ = 0, countAmount_ = 0, countReleased_ = 0;
    bool counting_ = false;
    Vec3 counterScale_{1, 1, 1};
    bool punching_ = false;
    float punchT_ = 0;
};

}  // namespace jl
