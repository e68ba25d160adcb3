/*
 * Turns a press on one item of the bottom bar into a change of the running choice that all item
 * buttons share. Setup gives the button its item, target and OK button, and onStart hooks the
 * clicks, so okButton has to be set by then. A tap goes through tapsTaken to Pick, which records
 * the item, hands the choice to GameManager, has MakeJellyController redraw the jelly, marks the
 * item in the bar and then updates the target and the OK button.
 */
#include "game/workshop/BottomButtonHandler.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "game/flow/GameManager.h"
#include "game/panels/UIFloatController.h"
#include "game/workshop/ChosenItem.h"
#include "game/workshop/MakeJellyController.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

namespace {
// Returns a reference so that the reset hook, registered once on first use, can swap in a fresh
// record. A holder of the old pointer keeps the old record.
std::shared_ptr<ItemData>& runningChoice() {
    static std::shared_ptr<ItemData> r = [] {
        onResetStatics([] { runningChoice() = std::make_shared<ItemData>(); });
        return std::make_shared<ItemData>();
    }();
    return r;
}
}  // namespace

const std::shared_ptr<ItemData>& BottomButtonHandler::itemDataShapeClor() { return runningChoice(); }

void BottomButtonHandler::Setup(std::shared_ptr<ItemData> item, Object* targetObject, Object* ok, bool bottle) {
    auto& data = need(item, "itemData");
    modleImage->sprite = data.ItemIcon();
    targetSprite = data.ShowImage();
    if (bottle) {
        bottleImage->sprite = data.ItemIcon();
        modleImage->gameObject()->setActive(false);
        bottleImage->gameObject()->setActive(true);
        isBottle = bottle;
    }
    // A null target only warns and leaves the present target in place.
    if (targetObject)
        target = targetObject;
    else
        Log::warning("目标对象为 null！");
    okButton = ok;
    itemData = std::move(item);
}

void BottomButtonHandler::onStart() {
    if (button)
        button->onClick.addListener(this, [this] { OnButtonClick(); });
    else
        Log::warning("按钮没有赋值！");
    if (!okButton) {
        Log::warning("Ok 按钮未赋值！");
        return;
    }
    auto* ok = okButton->getComponent<Button>();
    if (!ok) {
        Log::warning("Ok 按钮没有 Button 组件！");
        return;
    }
    // Owned by this button: the shared OK button drops it when the bar is cleared.
    ok->onClick.addListener(this, [this] { OnOkButtonClick(); });
}

void BottomButtonHandler::OnOkButtonClick() { Log::info("Ok 按钮被点击，执行下一步操作。"); }

void BottomButtonHandler::RecordShapeAndColor() {
    auto& item = need(itemData, "itemData");
    auto& choice = *runningChoice();
    // None means the item says nothing about that property, so the earlier value stays. A mould
    // followed by a bottle therefore adds up to shape plus colour, and an item with neither
    // changes nothing.
    if (item.Shape() != ItemData::ShapeType::None) {
        Log::info("itemData 的形状不为 None-----------------------");
        choice.Shape(item.Shape());
    }
    if (item.Color() != ItemData::ColorType::None) choice.Color(item.Color());
    Log::info(format("记录的形状: {0}, 记录的颜色: {1}", enumText(choice.Shape()), enumText(choice.Color())));
}

// A step's buttons take no tap while their bar slides or once the step is left: a mould tapped as
// the bar goes would bring the OK button back, and a second OK would skip the bottle.
bool BottomButtonHandler::tapsTaken() const {
    for (UIFloatController* f : Engine::current().findAll<UIFloatController>())
        if (f->floating() && f->uiElement && gameObject()->isChildOf(f->uiElement.get())) return false;
    // A button with no step set (-1) accepts taps in every step, and so does one with no
    // registered workshop.
    if (step_ < 0) return true;
    Ref<MakeJellyController>& workshop = registeredInstance<MakeJellyController>();
    return !workshop || static_cast<int>(workshop->currentStep) == step_;
}

void BottomButtonHandler::OnButtonClick() {
    if (!tapsTaken()) {
        Log::info("物品按钮暂不可用：底栏正在移动或步骤已结束");
        return;
    }
    Pick();
}

void BottomButtonHandler::Pick() {
    RecordShapeAndColor();
    const auto& choice = runningChoice();
    // GameManager gets the shared record itself, so later picks write into the same object.
    GameManager::Instance()->jellyShapeClorItemData = choice;
    Log::info(format("当前记录的形状: {0}, 颜色: {1}", enumText(choice->Shape()), enumText(choice->Color())));
    SetImage();
    // The bar shows which item is picked (and a bottle's colour on the big bottle) at once.
    if (Object* bar = gameObject()->parent())
        if (auto* chosen = bar->getComponent<ChosenItem>()) {
            Image* icon = isBottle ? bottleImage.get() : modleImage.get();
            chosen->Choose(gameObject(), icon ? icon->sprite : Sprite{}, isBottle);
        }
    // Shown before the target check, so a pick without a target still leaves the OK button up.
    okButton->setActive(true);
    if (!target) {
        Log::warning("目标对象为 null，无法更新图像！");
        return;
    }
    // A bottle is confirmed by pressing the big bottle, so the OK button is hidden again.
    if (isBottle) {
        okButton->setActive(false);
        return;
    }
    Ref<Image> shown = target->getComponent<Image>();
    shown.setFieldName("target's Image");
    shown->sprite = targetSprite;
    target->setActive(true);
    okButton->setActive(true);
}

// Uses the whole shared choice, not just this item, so a new mould keeps the colour picked before
// it.
void BottomButtonHandler::SetImage() {
    const auto& choice = runningChoice();
    MakeJellyController::Instance()->SetGetJelly(choice->Shape(), choice->Color());
}

JL_REGISTER(BottomButtonHandler)

}  // namespace jl
