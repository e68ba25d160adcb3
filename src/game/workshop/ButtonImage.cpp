/*
 * Takes the icon's sprite once at start, so later changes to the icon don't follow; if either
 * image is missing, the own picture stays.
 */
#include "game/workshop/ButtonImage.h"

#include "engine/log.h"
#include "engine/ui.h"
#include "scene/reflect.h"

namespace jl {

void ButtonImage::onStart() {
    if (!ImageIcon) {
        Log::warning("ImageIcon 未赋值！");
        return;
    }
    auto* icon = ImageIcon->getComponent<Image>();
    auto* own = getComponent<Image>();
    if (!icon || !own) {
        Log::warning("ImageIcon 或当前对象的 Image 组件未找到！");
        return;
    }
    own->sprite = icon->sprite;
}

JL_REGISTER(ButtonImage)

}  // namespace jl
