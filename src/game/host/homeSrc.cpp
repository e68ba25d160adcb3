#include "game/host/homeSrc.h"

#include <string>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(homeSrc)

void homeSrc::开始游戏() {
    Engine& e = engine();
    // Wide arithmetic: a stored maximum must name a missing scene, not wrap round to a real one.
    std::string scene = std::to_string(static_cast<long long>(e.store().getInt(LevelKey, 0)) + 1);
    if (e.sceneIndex(scene) < 0) {
        Log::error(format("The stored level names no scene of the build: \"{0}\"", scene));
        return;
    }
    e.loadScene(scene);
}

}  // namespace jl
