/*
 * Builds a request by random draw: the avatar comes from the chat feed, the jelly and topping from
 * their lists, and both the pictures and the stored records are set from the same draw.
 */
#include "game/live/RequestPopupJelly.h"

#include "engine/log.h"
#include "engine/random.h"
#include "scene/reflect.h"

namespace jl {

void RequestPopupJelly::GetRandomRequestJelly() {
    ViewerAvt->sprite = liveComment->GetRandomAvatar();
    GetAndSetRandomImages();
    viewer = std::make_shared<Viewer>(ViewerAvt->sprite, "观众", kViewerReward);
}

void RequestPopupJelly::GetAndSetRandomImages() {
    Sprite j = GetRandomSpriteFromList(jellyImageList);
    Sprite t = GetRandomSpriteFromList(toppingImage);
    jelly->sprite = j;
    topping->sprite = t;
    jellyRequestData = std::make_shared<JellyHolderData>(j, blink->sprite, t, nullptr);
}

Sprite RequestPopupJelly::GetRandomSpriteFromList(const std::vector<Sprite>& spriteList) {
    // An empty list yields an empty sprite, and the request is still created with it.
    if (spriteList.empty()) {
        Log::error("Sprite list is empty!");
        return {};
    }
    return spriteList[static_cast<size_t>(Random::range(0, static_cast<int>(spriteList.size())))];
}

JL_REGISTER(RequestPopupJelly)

}  // namespace jl
