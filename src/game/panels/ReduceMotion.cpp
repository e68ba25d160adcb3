/*
 * Asks the store on every call and keeps no copy, so a changed setting counts from the next call.
 */
#include "game/panels/ReduceMotion.h"

#include "engine/app_settings.h"
#include "engine/engine.h"
#include "engine/settings_store.h"

namespace jl {

bool reduceMotion() {
    int system = appSettings().systemReducesMotion ? 1 : 0;
    return Engine::current().store().getInt(kReduceMotionKey, system) != 0;
}

}  // namespace jl
