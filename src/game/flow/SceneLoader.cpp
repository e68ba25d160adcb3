/*
 * Sends the region requests on start and passes a start flag to the next scene through the
 * settings store.
 */
#include "game/flow/SceneLoader.h"

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/flow/GameManager.h"
#include "game/host/AreaAdMgr.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(SceneLoader)

void SceneLoader::onStart() {
    AreaAdMgr::Ins()->RequestAdress();
    AreaAdMgr::Ins()->RequestSpecialDay();
}

void SceneLoader::StartGame() {
    Engine& e = engine();
    // Set and saved before the load, so the game scene can find it.
    e.store().setInt(GameManager::StartFlagKey, 1);
    e.store().save();
    e.loadScene(targetSceneName);
}

}  // namespace jl
