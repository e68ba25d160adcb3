// Puts a given sprite into the tray holder's jelly picture (bound to a click by the scene).
#pragma once

#include "engine/assets.h"
#include "engine/object.h"
#include "game/live/JellyHolder.h"

namespace jl {

class JellyHolderController : public Component {
    JL_COMPONENT(JellyHolderController)
public:
    Ref<JellyHolder> jellyHolder;  // = none // the holder whose jelly picture is replaced
    Sprite jellyImage;             // = none // the sprite put there

    template <class B>
    static void reflect(B& t) {
        t.field("jellyHolder", &JellyHolderController::jellyHolder)
            .field("jellyImage", &JellyHolderController::jellyImage)
            .op("OnObjectClickJelly", &JellyHolderController::OnObjectClickJelly);
    }

private:
    void OnObjectClickJelly();
};

}  // namespace jl
