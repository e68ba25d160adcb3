/*
 * Fills HostToggle's two hooks: the setting call, and a press that sends "MoreGame" without
 * arguments.
 */
#include "game/host/MoreGameManager.h"

#include "scene/reflect.h"

namespace jl {

JL_REGISTER(MoreGameManager)

void MoreGameManager::SetMoreGame() { askHost("SetMoreGame", "setMoreGame", TestValue); }
void MoreGameManager::MoreGame() { ShowAD("MoreGame"); }
void MoreGameManager::onPressed() { MoreGame(); }

}  // namespace jl
