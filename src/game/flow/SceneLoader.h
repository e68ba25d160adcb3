// The entry screen's start: asks the region gate for the city and the holidays when it starts, and
// the start button leaves the start flag for the game scene and loads it.
#pragma once

#include <string>

#include "engine/object.h"

namespace jl {

class SceneLoader : public Component {
    JL_COMPONENT(SceneLoader)
public:
    std::string targetSceneName;  // = "" // the game scene

    void onStart() override;
    void StartGame();

    template <class B>
    static void reflect(B& t) {
        t.field("targetSceneName", &SceneLoader::targetSceneName)
            .op("StartGame", &SceneLoader::StartGame)
            .checksNames([](const SceneLoader& s, const auto& ctx) {
                if (!s.targetSceneName.empty() && ctx.assetExists && !ctx.assetExists("scene", s.targetSceneName))
                    ctx.error("broken-reference", "targetSceneName '" + s.targetSceneName + "' is not a scene of the build");
            });
    }
};

}  // namespace jl
