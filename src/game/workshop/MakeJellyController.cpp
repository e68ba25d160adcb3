/*
 * Takes one jelly from its mould to the hand-over. currentStep is the hub: button presses and
 * outside calls change it, and onUpdate then runs that step's entry actions, with a flag where
 * they must not repeat. Moulds, bottles and toppings take turns in the same bar, so the old
 * buttons are destroyed before bottles or toppings go in. The finished result leaves through
 * jellyHolder, whose data goes to the game manager in the last step. Separate lookups find jelly
 * records by shape and colour and tell which pictures can be made from the items free now.
 */
#include "game/workshop/MakeJellyController.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/flow/GameManager.h"
#include "game/panels/UIFloatController.h"
#include "game/workshop/BottomButtonHandler.h"
#include "game/workshop/ChosenItem.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

using Step = MakeJellyController::ButtonStep;

Ref<MakeJellyController> MakeJellyController::registered() { return registeredInstance<MakeJellyController>(); }

Ref<MakeJellyController> MakeJellyController::Instance() { return findOrCreateInstance<MakeJellyController>(); }

void MakeJellyController::onCreated() {
    // A controller that does not get the claim stops here, before it can ask to outlive a scene
    // load.
    if (!claimInstance(*this)) return;
    // Granted only to a top-level object; the game scene nests the workshop so a reload brings a
    // fresh one, and asking for a nested one would only log a warning at every load.
    if (!gameObject()->parent()) Engine::current().keepAcrossLoads(gameObject());
}

void MakeJellyController::onStart() {
    if (okButtom)
        if (auto* b = okButtom->getComponent<Button>()) b->onClick.addListener(this, [this] { OnOkButtonClick(); });
    if (bottleButon)
        if (auto* b = bottleButon->getComponent<Button>())
            b->onClick.addListener(this, [this] { OnBottleBtnButtonClick(); });
}

// The flags tested below are not reset in this class, so going back to a step through
// SetButtonStep does not replay its entry actions.
void MakeJellyController::onUpdate() {
    if (!loggedStep || *loggedStep != currentStep) {  // once a step, not once a frame
        Log::info(std::string("当前步骤: ") + enumText(currentStep));
        loggedStep = currentStep;
    }
    switch (currentStep) {
        case Step::选盘子:
            if (!hasGeneratedMolde) {
                GenerateObjectsFromCollection(modleDatas, modeltarget.get(), bootmTemplate.get(), false);
                hasGeneratedMolde = true;
            }
            break;
        case Step::选择瓶子:
            // The flag goes up in the frame that starts the routine; without it every frame of
            // this step would start another WaitScend.
            if (!hasExecuted) {
                UIFloatController::Instance()->FloatDown();
                startRoutine(WaitScend());
                hasExecuted = true;
            }
            break;
        case Step::倒入食材:
            // Needs no flag, since repeating it changes nothing. The big bottle button may have
            // shown the stage already, because its handler does so without waiting for this step.
            JellyWater->setActive(true);
            break;
        case Step::冷却:
            if (!hasdaoru) {
                JellyWater->setActive(false);
                UIFloatController::Instance()->FloatDown();
                fan->setActive(true);
                hasdaoru = true;
            }
            break;
        case Step::水果:
            break;
        case Step::装饰:
            if (!putTopping) {
                Log::info("--------------------------------");
                // The bar still holds the previous step's buttons, so they go before the toppings
                // are added.
                ClearBootmContent();
                GenerateObjectsFromCollection(toppings, toppingTargert.get(), bootmTemplate.get(), false);
                putTopping = true;
            }
            break;
        case Step::完成:
            if (!isCompelete) {
                // The save runs before the data is passed on, so what it stores is in place when
                // the game manager receives it.
                jellyHolder->SaveCurrentImagesToData();
                GameManager::Instance()->jellyData = jellyHolder->jellyData;
                isCompelete = true;
            }
            break;
    }
}

// Takes any step, forwards or backwards, without checking the order. Only the value changes here;
// the entry actions follow in onUpdate.
void MakeJellyController::SetButtonStep(ButtonStep newStep) {
    currentStep = newStep;
    Log::info(std::string("当前步骤已更改为: ") + enumText(newStep));
}

void MakeJellyController::SetNextStep() {
    static const char* const lines[] = {
        "步骤更新: 选盘子 -> 选择瓶子", "步骤更新: 选择瓶子 -> 倒入食材", "步骤更新: 倒入食材 -> 冷却",
        "步骤更新: 冷却 -> 水果",       "步骤更新: 水果 -> 装饰",         "步骤更新: 装饰 -> 完成 (回到第一步)",
    };
    int s = static_cast<int>(currentStep);
    // Steps 0 to 5 have a successor and a line in the table: cooling is 3, so it logs lines[3] and
    // becomes 4. The last step, 6, is refused, which also keeps the index inside the six lines.
    if (s < 0 || s > 5) {
        Log::warning("未知步骤！");
        return;
    }
    currentStep = static_cast<ButtonStep>(s + 1);
    Log::info(lines[s]);
}

void MakeJellyController::OnOkButtonClick() {
    Log::info("点击");
    SetNextStep();
    // Hidden after the advance, so a second press cannot skip the step just entered.
    okButtom->setActive(false);
}

void MakeJellyController::OnBottleBtnButtonClick() {
    // A child may go straight to the big bottle: the jelly takes the first free bottle instead of no
    // colour (an invisible jelly, and a pouring stage without a bottle). The running choice outlives
    // a replay, so its colour may be the last round's: only a bottle picked on this bar counts.
    if (!bottlePickedOnBar()) PickFirstFreeBottle();
    // Swaps the button for the pouring stage; currentStep is not assigned here.
    bottleButon->setActive(false);
    JellyWater->setActive(true);
}

bool MakeJellyController::bottlePickedOnBar() const {
    Object* content = bootmContent.get();
    auto* chosen = content ? content->getComponent<ChosenItem>() : nullptr;
    // The bar's memory may hold an item that is no bottle, such as a mould picked earlier, so the
    // choice counts only if its handler is a bottle button.
    if (Object* picked = chosen ? chosen->choice() : nullptr) {
        auto* handler = picked->getComponent<BottomButtonHandler>();
        return handler && handler->isBottleButton();
    }
    // The memory exists but holds nothing: no pick was made, whatever colour the running choice
    // still has.
    if (chosen) return false;
    // A bar without its memory: the running choice is all there is.
    return BottomButtonHandler::itemDataShapeClor()->Color() != ItemData::ColorType::None;
}

void MakeJellyController::PickFirstFreeBottle() {
    Object* content = bootmContent.get();
    for (int i = 0; content && i < content->childCount(); ++i) {
        Object* item = content->child(i);
        auto* handler = item->getComponent<BottomButtonHandler>();
        Object* lock = item->findChild("Lock");
        // Destroyed items can still be among the children after the bar was cleared, so they are
        // passed over. An item without a Lock child, or with an inactive one, is free. When no
        // item qualifies, the choice stays as it was.
        if (item->isDestroyed() || !handler || !handler->isBottleButton() || (lock && lock->activeSelf())) continue;
        Log::info("没有选择瓶子，使用第一个可用的瓶子");
        handler->Pick();
        return;
    }
}

Routine MakeJellyController::WaitScend() {
    co_await WaitSeconds(1.5f);
    ClearBootmContent();
    UIFloatController::Instance()->FloatUp();
    if (!hasGeneratedBottle) {
        GenerateObjectsFromCollection(bottleDatas, bottleButon.get(), bootmTemplate.get(), true);
        hasGeneratedBottle = true;
    }
    co_await WaitSeconds(1.f);
    bottleButon->setActive(true);
}

void MakeJellyController::GenerateObjectsFromCollection(const std::vector<std::shared_ptr<ItemData>>& items,
                                                        Object* target, Object* templ, bool isBottle) {
    // Nothing is added, yet the callers raise their flags all the same, so the list and the
    // template must be set before the step begins.
    if (items.empty() || !templ) {
        Log::warning("预制体或集合为空，无法生成物体！");
        return;
    }
    Object* content = &*bootmContent;
    for (size_t i = 0; i < items.size(); ++i) {
        Object* copy = Engine::current().instantiate(*templ, content);
        if (auto* handler = copy->getComponent<BottomButtonHandler>()) {
            Engine::guarded("BottomButtonHandler.Setup", handler, [&] { handler->Setup(items[i], target, okButtom.get(), isBottle); });
            // This is the step at the time of filling; for the bottles that is after the 1.5
            // second wait.
            handler->setStep(static_cast<int>(currentStep));
        } else
            Log::warning("没有找到 BottomButtonHandler 组件！");
        // Goes by position alone: items 0, 1 and 2 keep the template's lock state, and item 3 is
        // the first to have its lock switched on.
        if (i >= kFreeItems)
            if (Object* lock = copy->findChild("Lock")) lock->setActive(true);
    }
}

bool MakeJellyController::isFree(const std::vector<std::shared_ptr<ItemData>>& list, size_t index) const {
    // A null entry is not free even among the first three. Past them, the store must hold exactly
    // 1 under the icon's name.
    if (index >= list.size() || !list[index]) return false;
    return index < kFreeItems || engine().store().getInt(list[index]->ItemIcon().name, 0) == 1;
}

// The jelly needs a free mould of its shape and a free bottle of its colour. With the mould at
// index 1 and the bottle at index 4, it can be made once the store holds 1 for that bottle's icon.
// Several records may share a picture, so a failed one does not end the search.
bool MakeJellyController::canMakeJelly(const Sprite& jelly) const {
    for (auto& d : jellyDatas) {
        if (!d || d->jellyImage != jelly) continue;
        bool mould = false, bottle = false;
        for (size_t i = 0; i < modleDatas.size(); ++i)
            mould = mould || (modleDatas[i] && modleDatas[i]->Shape() == d->Shape() && isFree(modleDatas, i));
        for (size_t i = 0; i < bottleDatas.size(); ++i)
            bottle = bottle || (bottleDatas[i] && bottleDatas[i]->Color() == d->Color() && isFree(bottleDatas, i));
        if (mould && bottle) return true;
    }
    return false;
}

bool MakeJellyController::canMakeTopping(const Sprite& topping) const {
    for (size_t i = 0; i < toppings.size(); ++i)
        if (toppings[i] && toppings[i]->ShowImage() == topping && isFree(toppings, i)) return true;
    return false;
}

// Walks forward by index, so it relies on destroy leaving the child in the list for the moment; if
// children left at once, the next would slide into the freed index and be missed.
void MakeJellyController::ClearBootmContent() {
    Object* content = &*bootmContent;
    for (int i = 0; i < content->childCount(); ++i) Engine::current().destroy(content->child(i));
}

Sprite MakeJellyController::GetJelly(ItemData::ShapeType shape, ItemData::ColorType color) {
    if (auto d = findJelly(jellyDatas, shape, color)) return d->jellyImage;
    Log::warning("没有找到匹配的 JellyData 图像！");
    return {};
}

Sprite MakeJellyController::GetJellyImage(ItemData::ShapeType shape, ItemData::ColorType color) {
    if (auto d = findJelly(jellyDatas, shape, color)) return d->GetShapeColorImage();
    Log::warning("没有找到匹配的 JellyData 图像！");
    return {};
}

std::shared_ptr<JellyData> MakeJellyController::GetJellyData(ItemData::ShapeType shape, ItemData::ColorType color) {
    auto d = findJelly(jellyDatas, shape, color);
    if (!d) Log::warning("没有找到匹配的 JellyData 对象！");
    return d;
}

// Without a matching record the holder's picture becomes the empty sprite, while its previous
// eating animation stays.
void MakeJellyController::SetGetJelly(ItemData::ShapeType shape, ItemData::ColorType color) {
    Sprite jelly = GetJelly(shape, color);
    if (jellyHolder) jellyHolder->Jelly->sprite = jelly;
    auto d = GetJellyData(shape, color);
    if (d) {
        Log::info(format("GetJellyData 返回有效数据，形状: {0}, 颜色: {1}", enumText(shape), enumText(color)));
        Log::info(format("eatAnimationSprites 数组长度: {0}", d->eatAnimationSprites ? d->eatAnimationSprites->size() : 0));
    } else {
        Log::error(format("GetJellyData 返回为 null，形状: {0}, 颜色: {1}", enumText(shape), enumText(color)));
    }
    if (jellyHolder && jellyHolder->jellyData) {
        if (d) {
            jellyHolder->jellyData->eatAnimationSprites = d->eatAnimationSprites;
            Log::info("成功赋值 eatAnimationSprites。");
        } else {
            Log::error("jellyData 为 null，无法赋值 eatAnimationSprites。");
        }
    } else {
        Log::error("jellyHolder 或 jellyHolder.jellyData 为 null，无法赋值 eatAnimationSprites。");
    }
}

// Draws from the whole list, locked items included; canMakeJelly is the separate test for the same
// picture.
Sprite MakeJellyController::GetRandomJellyImage() {
    if (jellyDatas.empty()) {
        Log::warning("jellyDatas list is empty!");
        return {};
    }
    return need(at(jellyDatas, Random::range(0, static_cast<int>(jellyDatas.size())), "jellyDatas"), "jellyDatas entry")
        .jellyImage;
}

Sprite MakeJellyController::GetRandomToppingShowImage() {
    // An empty list has no index to draw, so it ends here with an empty sprite.
    if (toppings.empty()) {
        Log::warning("Toppings list is empty!");
        return {};
    }
    return need(at(toppings, Random::range(0, static_cast<int>(toppings.size())), "toppings"), "toppings entry")
        .ShowImage();
}

JL_REGISTER(MakeJellyController)

}  // namespace jl
