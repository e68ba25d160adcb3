// One item button of the workshop's bottom bar (a mould, a bottle or a topping): a press records the
// item's shape or colour in the running choice that all item buttons share, puts the matching jelly
// on the tray holder, shows the picked item at the step's target and shows or hides the OK button.
#pragma once

#include <memory>

#include "engine/object.h"
#include "engine/ui.h"
#include "game/flow/ItemData.h"

namespace jl {

class BottomButtonHandler : public Component {
    JL_COMPONENT(BottomButtonHandler)
public:
    Ref<Button> button;       // = none // the item's own button
    Ref<Image> modleImage;    // = none // icon for moulds and toppings
    Ref<Image> bottleImage;   // = none // icon for bottles
    Sprite targetSprite;      // = none // the item's show image, put at the target when picked
    Ref<Object> target;       // = none // where the picked item is shown (for bottles: the big bottle button)
    Ref<Object> okButton;     // = none // the workshop's OK button

    // The running choice: one record for the whole run, shared by every item button; never reset by
    // the game (tests reset it with resetStatics()).
    static const std::shared_ptr<ItemData>& itemDataShapeClor();

    void Setup(std::shared_ptr<ItemData> itemData, Object* target, Object* okButton, bool isBottle);
    void SetImage();
    // The workshop step whose bar holds this button; a tap in another step is ignored.
    void setStep(int step) { step_ = step; }
    // The item's pick, as a tap on the button gives it.
    void Pick();
    bool isBottleButton() const { return isBottle; }
    const std::shared_ptr<ItemData>& item() const { return itemData; }

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("button", &BottomButtonHandler::button)
            .field("modleImage", &BottomButtonHandler::modleImage)
            .field("bottleImage", &BottomButtonHandler::bottleImage)
            .field("targetSprite", &BottomButtonHandler::targetSprite)
            .field("target", &BottomButtonHandler::target)
            .field("okButton", &BottomButtonHandler::okButton)
            .readonly("itemData", &BottomButtonHandler::itemData)
            .staticProperty("itemDataShapeClor", [] { return itemDataShapeClor(); })
            .readonly("isBottle", &BottomButtonHandler::isBottle)
            .op("SetImage", &BottomButtonHandler::SetImage);
    }

private:
    void OnOkButtonClick();
    void RecordShapeAndColor();
    void OnButtonClick();

    std::shared_ptr<ItemData> itemData;  // = none // the item this button stands for, from Setup
    bool isBottle = false;               // = false
    int step_ = -1;                      // the workshop step it was made for; -1: any
    bool tapsTaken() const;
};

}  // namespace jl
