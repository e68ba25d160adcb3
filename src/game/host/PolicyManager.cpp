#include "game/host/PolicyManager.h"

#include "game/host/PolicyText.h"
#include "game/host/host_call.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(PolicyManager)

void PolicyManager::SetPolicy() { askHost("SetPolicy", "setPolicy", TestValue); }
void PolicyManager::Policy() {
    if (!hostApp()) return PolicyText::open(true);  // no host to show it: the game's own text
    ShowAD("Policy");
}
void PolicyManager::onPressed() { Policy(); }

}  // namespace jl
