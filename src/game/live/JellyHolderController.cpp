/*
 * Copies the configured sprite into the holder's jelly picture, where a later save of the holder
 * picks it up.
 */
#include "game/live/JellyHolderController.h"

#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

void JellyHolderController::OnObjectClickJelly() {
    if (!jellyHolder) {
        Log::error("JellyHolder is not assigned!");
        return;
    }
    jellyHolder->Jelly->sprite = jellyImage;
    Log::info("图片赋值！！！！");
}

JL_REGISTER(JellyHolderController)

}  // namespace jl
