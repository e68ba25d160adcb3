/*
 * Runs the unmoulding: start hides the jelly picture and listens for taps on the mould, the third
 * tap swaps mould for jelly and plays the rise and fade. Saving is separate and packs whatever
 * sprites the three pictures hold at that moment into a new record.
 */
#include "game/live/JellyHolder.h"

#include "engine/log.h"
#include "scene/reflect.h"
#include "tween/tweens.h"
#include "game/panels/UIFloatController.h"

namespace jl {

void JellyHolder::onStart() {
    // Taken before anything moves; the rise ends 130 above this height.
    originalPosition = Jelly->rect().worldPosition();
    Jelly->gameObject()->setActive(false);
    if (JellyMolde && targetObject) {
        JellyMolde->rect().setWorldPosition(targetObject->rect().worldPosition());
        JellyMolde->rect().setWorldRotation(180);
    } else {
        if (!JellyMolde) Log::error("JellyMolde is not assigned!");
        if (!targetObject) Log::error("targetObject is not assigned!");
    }
    if (!JellyMolde) {
        Log::error("foodJelly 对象未设置!");
        return;
    }
    EventListener::get(JellyMolde.get())->onClick.addListener(this, [this] { OnFoodClicked(); });
}

void JellyHolder::OnFoodClicked() {
    ++clickCount;
    // Tests for exactly 3, so the reveal runs once and later calls only count and log.
    if (clickCount != 3) {
        Log::info(format("食物点击次数: {0}", clickCount));
        return;
    }
    Log::info("点击了三次，隐藏 Image!");
    skeleton->setActive(false);
    JellyMolde->setActive(false);
    Jelly->gameObject()->setActive(true);
    PlayJellyDropEffect();
    UIFloatController::Instance()->FloatUp();
    UIFloatController::Instance()->uiElement = gameObject();
    UIFloatController::Instance()->floatDistance = 200;
    UIFloatController::Instance()->FloatUp();
}

void JellyHolder::PlayJellyDropEffect() {
    Jelly->color.a = 0;
    Object* picture = Jelly->gameObject();
    // The fade is joined to the rise, so both start together; at 0.5 and 0.3 seconds the jelly is
    // opaque 0.2 seconds before it stops.
    tween::sequence(picture)
        .append(tween::moveY(picture, originalPosition.y + 130, MoveDuration).setEase(tw::Ease::OutQuad))
        .join(tween::fade(Jelly.get(), 1, FadeDuration))
        .onComplete([] { Log::info("果冻动画完成，果冻已经落到目标位置！"); });
}

void JellyHolder::SaveCurrentImagesToData() {
    // The bite frames have no picture here, so they are carried over from the old record; without
    // this, saving would lose them.
    SpriteArray frames = jellyData ? jellyData->eatAnimationSprites : nullptr;
    jellyData = std::make_shared<JellyHolderData>(Jelly->sprite, Blink->sprite, Topping->sprite, frames);
    Log::info("保存当前图像到 JellyHolderData 完成！");
}

JL_REGISTER(JellyHolder)

}  // namespace jl
