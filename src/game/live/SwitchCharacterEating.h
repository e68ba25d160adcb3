// Tells the eating interaction which streamer character's skeleton view to animate.
#pragma once

#include "game/economy/CharacterSkinController.h"
#include "engine/object.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class SwitchCharacterEating : public Component {
    JL_COMPONENT(SwitchCharacterEating)
public:
    Ref<SkeletonView> skeletonView;                        // = none // replaced at start by the active character's view
    Ref<CharacterSkinController> characterSkinController;  // = none // knows which character is active

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("skeletonView", &SwitchCharacterEating::skeletonView)
            .field("characterSkinController", &SwitchCharacterEating::characterSkinController);
    }
};

}  // namespace jl
