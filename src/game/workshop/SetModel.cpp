/*
 * Hands its view to the game manager, which chooses and applies the skin.
 */
#include "game/workshop/SetModel.h"

#include "game/flow/GameManager.h"
#include "scene/reflect.h"

namespace jl {

void SetModel::onUpdate() { GameManager::Instance()->ApplyShapeToSkeleton(skeletonView); }

JL_REGISTER(SetModel)

}  // namespace jl
