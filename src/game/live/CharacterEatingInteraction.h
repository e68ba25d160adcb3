// The eating show: jellies dragged onto the active character's target area are bitten with the
// character's animations; a matched viewer request pays once; the show ends five seconds after the
// tray is empty.
#pragma once

#include <memory>
#include <vector>

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "game/flow/CharacterAnimationSet.h"
#include "game/live/JellyCtrl.h"
#include "game/live/RequestPopupJelly.h"
#include "game/live/SwitchCharacterEating.h"

namespace jl {

class CharacterEatingInteraction : public Component {
    JL_COMPONENT(CharacterEatingInteraction)
public:
    static constexpr float kShowEndDelay = 5.f;   // seconds after the tray is empty
    static constexpr float kReactionSeconds = 1.f;  // the happy reaction before idling

    // The live eating interaction; absent before one is created and once it is destroyed.
    static Ref<CharacterEatingInteraction> Instance();

    Ref<SwitchCharacterEating> character;          // = none // the view to animate and the skin controller
    Ref<RequestPopupJelly> requestPopupJelly;      // = none // holds the viewer's request
    std::vector<Ref<JellyCtrl>> jellyList;         // = {} // the tray jellies
    std::vector<Ref<JellyCtrl>> currenyJellyList;  // = {} // jellies still on the tray, in tray order
    Ref<Object> characterTransform;                // = none // target area of the first character
    Ref<Object> characterTransform2;               // = none // target area of the second character
    bool isOver = false;                           // = false // the show is over; read by the stage flow
    Sprite jellySprite;                            // the requested jelly, read at start
    Sprite ToppingSprite;                          // the requested topping, read at start
    ClickEvent onRequestMatched;                   // the scene's celebration of a jelly made as requested

    void RemoveJellyFromInteraction(JellyCtrl* jelly);
    // Whether the jelly touches the target area in use, as a bite needs.
    bool IsOnTarget(JellyCtrl& jelly);
    bool isEating() const { return isTrigger; }  // an eat cycle runs

    void onCreated() override;
    void onStart() override;
    void onUpdate() override;
    void onDestroyed() override;

    template <class B>
    static void reflect(B& t) {
        t.field("character", &CharacterEatingInteraction::character)
            .field("requestPopupJelly", &CharacterEatingInteraction::requestPopupJelly)
            .field("jellyList", &CharacterEatingInteraction::jellyList)
            .field("currenyJellyList", &CharacterEatingInteraction::currenyJellyList)
            .field("characterTransform", &CharacterEatingInteraction::characterTransform)
            .field("characterTransform2", &CharacterEatingInteraction::characterTransform2)
            .readonly("isTrigger", &CharacterEatingInteraction::isTrigger)
            .field("isOver", &CharacterEatingInteraction::isOver)
            .field("jellySprite", &CharacterEatingInteraction::jellySprite)
            .field("ToppingSprite", &CharacterEatingInteraction::ToppingSprite)
            .readonly("isReward", &CharacterEatingInteraction::isReward)
            .field("onRequestMatched", &CharacterEatingInteraction::onRequestMatched)
            .staticProperty("Instance", [] { return Instance(); })
            .property("currentAnimSet", [](const CharacterEatingInteraction& c) {
                auto set = c.currentSetOrNull();
                return set ? *set : CharacterAnimationSet{};
            });
    }

private:
    bool isTrigger = false;  // an eat cycle runs; touches are ignored meanwhile
    bool isReward = false;   // the request has been compared with the tray
    bool duplicate_ = false;  // a second interaction in the scene, removing itself

    const CharacterAnimationSet& currentAnimSet() const;
    std::shared_ptr<CharacterAnimationSet> currentSetOrNull() const;
    void checkRequest();
    JellyCtrl* GetTouchingJelly(Object& target, const std::vector<Ref<JellyCtrl>>& jellies);
    // The target area in use: the first character's when it is shown, else the second's.
    Object& currentTarget();
    void PlayRandomAfterEatAnim();
    Routine WaitForEatingAnimation();
    Routine WaitForNext(float time);
};

}  // namespace jl
