/*
 * Draws a viewer's wish and keeps it in two places: the popup's images, for the eye, and fresh
 * shared request and viewer objects, for other code to read. The lists to draw from are first
 * narrowed by a WishMaker found in the loaded scenes, if there is one.
 */
#include "game/live/RequestPopupJelly.h"

#include "engine/log.h"
#include "engine/random.h"
#include "scene/reflect.h"

namespace jl {

void RequestPopupJelly::GetRandomRequestJelly() {
    // The avatar goes into the image first because the Viewer below takes its picture from there.
    ViewerAvt->sprite = liveComment->GetRandomAvatar();
    GetAndSetRandomImages();
    viewer = std::make_shared<Viewer>(ViewerAvt->sprite, "观众", kViewerReward);
}

const WishMaker* RequestPopupJelly::wishMaker() const {
    const WishMaker* found = nullptr;
    engine().forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            // Components being destroyed are passed over; once one is found, both callbacks return
            // false to end the search.
            for (auto& c : o.components())
                if (auto* m = dynamic_cast<const WishMaker*>(c.get()); m && !c->isDestroyed()) found = m;
            return !found;
        });
        return !found;
    });
    return found;
}

void RequestPopupJelly::GetAndSetRandomImages() {
    // A wish the child can grant: drawn among the jellies and toppings made of unlocked items (all of
    // them when there is no workshop to ask, or when none is free).
    std::vector<Sprite> jellies = jellyImageList, toppings = toppingImage;
    if (const WishMaker* maker = wishMaker()) {
        auto keep = [](std::vector<Sprite>& list, auto&& can) {
            std::vector<Sprite> free;
            for (auto& s : list)
                if (can(s)) free.push_back(s);
            // An empty result leaves the list whole, so a wish can still be drawn when nothing
            // passes.
            if (!free.empty()) list = std::move(free);
        };
        keep(jellies, [&](const Sprite& s) { return maker->canMakeJelly(s); });
        keep(toppings, [&](const Sprite& s) { return maker->canMakeTopping(s); });
    }
    Sprite j = GetRandomSpriteFromList(jellies);
    Sprite t = GetRandomSpriteFromList(toppings);
    jelly->sprite = j;
    topping->sprite = t;
    // A new object each time: whoever still holds the previous request keeps it unchanged.
    jellyRequestData = std::make_shared<JellyHolderData>(j, blink->sprite, t, nullptr);
}

Sprite RequestPopupJelly::GetRandomSpriteFromList(const std::vector<Sprite>& spriteList) {
    if (spriteList.empty()) {
        Log::error("Sprite list is empty!");
        return {};
    }
    // Three sprites give range(0, 3), so the index relies on the upper bound being exclusive.
    return spriteList[static_cast<size_t>(Random::range(0, static_cast<int>(spriteList.size())))];
}

JL_REGISTER(RequestPopupJelly)

}  // namespace jl
