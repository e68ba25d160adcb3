/*
 * Checks the view and the name before a skin change; either one missing ends in an error line and
 * an unchanged look.
 */
#include "game/workshop/SkinSetter.h"

#include "engine/log.h"
#include "game/flow/GameManager.h"

namespace jl {

void SkinSetter::SetSkin(std::string skinName) {
    if (!skeletonView) {
        Log::error("SkeletonGraphic 未设置！");
        return;
    }
    if (skinName.empty()) {
        Log::error("皮肤名称不能为空！");
        return;
    }
    applySkin(*skeletonView, skinName);
    Log::info("成功应用皮肤: " + skinName);
}

}  // namespace jl
