// Scene files from arbitrary bytes: parsing and validating never crash, and a file the validator
// accepts loads (the load must agree with the validator), runs a few frames and takes its clicks.
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "scene/scene_file.h"

namespace {
const jl::Assets& fuzzAssets() {
    static const jl::Assets a = [] {
        jl::Assets x;
        for (const char* s : {"btn", "ok", "bg", "star"}) x.addSprite(s);
        x.addClip("click");
        x.addSkeletonFile("character", std::string(JL_SOURCE_DIR) + "/tests/fixtures/skeleton/character.json");
        return x;
    }();
    return a;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    std::string text(reinterpret_cast<const char*>(data), size);
    const jl::Assets& assets = fuzzAssets();
    {
        jl::Engine engine;
        auto findings = jl::validateSceneText(text, "fuzz.json", assets);
        if (findings.empty()) {
            bool built = false;
            engine.registerScene("Fuzz", [&](jl::Engine& e, jl::Scene& s) {
                std::vector<jl::SceneFinding> f;
                built = jl::buildSceneFromText(e, s, text, "fuzz.json", assets, &f);
                return built;
            });
            jl::installMessageDispatcher(engine);
            engine.loadSceneNow(0);
            if (!built) __builtin_trap();  // the validator passed a file the loader refused
            engine.runFrames(2);
            for (auto* b : engine.findAll<jl::Button>()) b->onClick.invoke();
            for (auto* l : engine.findAll<jl::EventListener>()) l->onClick.invoke();
            engine.sendMessageNow("A", "Say", "x");
            engine.runFrames(2);
        }
    }
    jl::resetStatics();
    return 0;
}
