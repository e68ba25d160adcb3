/*
 * Looks up a jelly picture by shape and colour through findJelly, giving an empty sprite when no
 * record matches.
 */
#include "game/workshop/JellyManager.h"

#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

Sprite JellyManager::GetJellyImage(ItemData::ShapeType shape, ItemData::ColorType color) {
    if (auto d = findJelly(jellyDatas, shape, color)) return d->GetShapeColorImage();
    Log::warning("没有找到匹配的 JellyData 图像！");
    return {};
}

JL_REGISTER(JellyManager)

}  // namespace jl
