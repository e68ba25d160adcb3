/*
 * Has the game manager apply its shape to skeletonView at every update.
 */
#include "workshop/SetModel.h"

#include "game/GameManager.h"

namespace jl {

void SetModel::onUpdate() { GameManager::Instance()->ApplyShapeToSkeleton(skeletonView); }

JL_REGISTER(SetModel)

}  // namespace jl
