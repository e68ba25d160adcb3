/*
 * Passes policy requests to the host by name; a press does the same as Policy().
 */
#include "host/PolicyManager.h"

#include "scene/reflect.h"

namespace jl {

JL_REGISTER(PolicyManager)

void PolicyManager::SetPolicy() { askHost("SetPolicy", "setPolicy", TestValue); }
void PolicyManager::Policy() { ShowAD("Policy"); }
void PolicyManager::onPressed() { Policy(); }

}  // namespace jl
