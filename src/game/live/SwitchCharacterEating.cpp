/*
 * Swaps in the active character's view at start, but only if one was already assigned.
 */
#include "game/live/SwitchCharacterEating.h"

#include "scene/reflect.h"

namespace jl {

void SwitchCharacterEating::onStart() {
    if (skeletonView) skeletonView = characterSkinController->GetActiveGraphic();
}

JL_REGISTER(SwitchCharacterEating)

}  // namespace jl
