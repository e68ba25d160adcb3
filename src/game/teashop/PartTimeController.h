// The part-time tea shop: customers come one at a time with a three-item order, the player rebuilds
// it with the three ingredient buttons, eight correct orders win.
#pragma once

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/teashop/Customer.h"
#include "game/teashop/CustomerController.h"
#include "game/panels/CelebrationEffect.h"

namespace jl {

class PartTimeController : public Component {
    JL_COMPONENT(PartTimeController)
public:
    bool orderInProgress() const { return slotIndex > 0; }  // an order begun and not judged yet
    static constexpr int kOrderSize = 3;    // items in an order, ingredients in the shop
    static constexpr int kWinningCount = 8; // correct orders that close the shop
    static constexpr int kPraiseCount = 4;  // correct orders that earn the praise

    std::vector<Ref<Image>> imageSlots;       // the player's three slots, filled left to right
    std::vector<Ref<Button>> buttons;         // the three ingredient buttons; button i is ingredient i
    std::vector<Sprite> sprites;              // the three ingredient pictures; sprites[i] is buttons[i]'s
    std::vector<Ref<Image>> requestTeaSlots;  // the customer's order in the bubble
    Ref<Object> cupOfBobaTea;                 // the cup; floats away after a correct order
    float moveDistance = 200;                 // = 200 // world units the cup rises
    float duration = 1;                       // = 1 // seconds the cup floats and fades
    Ref<Object> yes;                          // the tick of a correct order
    Ref<Object> no;                           // the cross of a wrong order
    std::vector<std::shared_ptr<Customer>> customers;  // the kinds of customer; at least one
    Ref<Text> currentCountText;               // the score, "3/8"
    Ref<Object> finishPanel;                  // shown when the shop is won
    Ref<Object> tipGame;                      // the tip popup
    Ref<Text> tipText;                        // the tip popup's text
    // What a child who cannot read the tip sees and hears instead (all optional).
    Ref<Image> tipPicture;                    // = none // the tip popup's picture
    Sprite praisePicture;                     // = none // beside the praise
    Sprite warningPicture;                    // = none // beside the warning after a wrong order
    AudioClip rightSound;                     // = none // a correct order
    AudioClip wrongSound;                     // = none // a wrong order
    Ref<CelebrationEffect> celebration;       // = none // the last order and the finish panel, no coins

    static int currentCount;  // = 0 at every start-up // correct orders so far

    // Enables the per-frame update, which starts the game (bound in the scene).
    void ActivatePartTimeController();
    // The finish panel's replay: the shop starts again from 0/8 (its scene loaded afresh).
    void ReplayShop();
    // A uniformly random customer; none (and a warning) when the list is empty.
    std::shared_ptr<Customer> GetRandomCustomer();
    // The ingredient button the order asks for next, while taps count; -1 otherwise (the hint's
    // target: after a wrong order it shows the right ingredient for the next try).
    int NextIngredient() const;

    void onStart() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("imageSlots", &PartTimeController::imageSlots)
            .field("buttons", &PartTimeController::buttons)
            .field("sprites", &PartTimeController::sprites)
            .field("requestTeaSlots", &PartTimeController::requestTeaSlots)
            .field("cupOfBobaTea", &PartTimeController::cupOfBobaTea)
            .field("moveDistance", &PartTimeController::moveDistance)
            .field("duration", &PartTimeController::duration)
            .field("yes", &PartTimeController::yes)
            .field("no", &PartTimeController::no)
            .field("customers", &PartTimeController::customers)
            .field("currentCountText", &PartTimeController::currentCountText)
            .field("finishPanel", &PartTimeController::finishPanel)
            .field("tipGame", &PartTimeController::tipGame)
            .field("tipText", &PartTimeController::tipText)
            .field("tipPicture", &PartTimeController::tipPicture)
            .field("praisePicture", &PartTimeController::praisePicture)
            .field("warningPicture", &PartTimeController::warningPicture)
            .field("rightSound", &PartTimeController::rightSound)
            .field("wrongSound", &PartTimeController::wrongSound)
            .field("celebration", &PartTimeController::celebration)
            .readonly("slotIndex", &PartTimeController::slotIndex)
            .readonly("uiRect", &PartTimeController::uiRect)
            .readonly("alphaGroup", &PartTimeController::alphaGroup)
            .readonly("initialPosition", &PartTimeController::initialPosition)
            .readonly("customerController", &PartTimeController::customerController)
            .readonly("isCoroutineComplete", &PartTimeController::isCoroutineComplete)
            .readonly("currentCustomer", &PartTimeController::currentCustomer)
            .staticField("currentCount", &PartTimeController::currentCount)
            .readonly("canClick", &PartTimeController::canClick)
            .readonly("isShowTip", &PartTimeController::isShowTip)
            .property("nextIngredient", [](const PartTimeController& p) { return p.NextIngredient(); })
            .readonly("lastOrderWrong", &PartTimeController::lastOrderWrong)
            .op("ActivatePartTimeController", &PartTimeController::ActivatePartTimeController)
            .op("ReplayShop", &PartTimeController::ReplayShop)
            .op("GetRandomCustomer", &PartTimeController::GetRandomCustomer);
    }

private:
    void OnButtonClick(int buttonIndex);
    void UpdateCurrentCountUI();
    void AssignRandomImagesToRequestTea();
    bool AreImageSlotsEqual();
    void CheckImageSlotEquality();
    void ClearImageSlots();
    void PlaySoulOutAnimation();
    void RestoreSoulIn();
    Routine ExecuteAfterDelay(float delay);
    Routine WaitClearImageSlots();
    Routine WateToCompelete();
    // Puts the current customer's expression `index` on the figure and on the bubble.
    void ShowExpression(int index);
    void ShowTip(const char* text, const Sprite& picture);

    int slotIndex = 0;                   // player's slots filled, 0 .. 3
    Ref<Object> uiRect;                  // the cup's rectangle
    Ref<AlphaGroup> alphaGroup;          // the cup's alpha group
    Vec3 initialPosition;                // the cup's world position at start
    Ref<CustomerController> customerController;  // the one on this object
    bool isCoroutineComplete = false;    // a visit is under way
    std::shared_ptr<Customer> currentCustomer;
    bool canClick = false;               // taps on the ingredients count
    bool isShowTip = false;              // the praise has been shown
    bool lastOrderWrong = false;         // the last order judged was wrong (the hint comes sooner)
    bool warningShown_ = false;          // the tip shows the wrong order's picture
    bool finishScheduled = false;        // the finish panel has been scheduled
};

}  // namespace jl
