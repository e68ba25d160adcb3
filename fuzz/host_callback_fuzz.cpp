// Host callbacks with arbitrary texts, delivered as the host delivers them (Engine::sendMessageNow)
// to the host-bridge components of the host fixture scene, with frames and button presses between
// them. Each input line is one message: its first byte picks the object and method (or, past the
// table, the line reads "object\tmethod\ttext"), the rest of the line is the text.
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/host/ADSS.h"
#include "scene/scene_file.h"

namespace {
const std::pair<const char*, const char*> kCallbacks[] = {
    {"ADSS", "RVCallBack"},      {"Mail", "setEmail"},          {"Mail", "SetEmail"},
    {"GameTitle", "setEmail"},   {"GameTitle", "SetEmail"},     {"ZhuXiao", "setZhuXiao"},
    {"ZhuXiao", "SetZhuXiao"},   {"More", "setMoreGame"},       {"More", "SetMoreGame"},
    {"PolicyButton", "setPolicy"}, {"PolicyButton", "SetPolicy"}, {"ADSS", "StartGame"},
};
constexpr size_t kCount = sizeof kCallbacks / sizeof kCallbacks[0];

// The fixture folder's scenes and assets, read once: the file reads would be most of each run.
struct Fixture {
    std::shared_ptr<jl::Assets> assets = std::make_shared<jl::Assets>();
    std::vector<std::pair<std::string, std::string>> scenes;  // name, text
    Fixture() {
        const std::string dir = std::string(JL_SOURCE_DIR) + "/tests/fixtures/scenes/host";
        if (!assets->load(dir)) __builtin_trap();
        for (const char* name : {"Entry", "Game"}) {
            std::ifstream in(dir + "/" + name + ".json");
            std::stringstream text;
            text << in.rdbuf();
            if (!in) __builtin_trap();
            scenes.emplace_back(name, text.str());
        }
    }
    void registerScenes(jl::Engine& engine) const {
        for (auto& scene : scenes) {
            const std::string* text = &scene.second;
            std::string file = scene.first + ".json";
            engine.registerScene(scene.first, [this, text, file](jl::Engine& e, jl::Scene& s) {
                std::vector<jl::SceneFinding> findings;
                return jl::buildSceneFromText(e, s, *text, file, *assets, &findings);
            });
        }
    }
};

std::vector<std::string> split(const std::string& s, char sep, size_t most) {
    std::vector<std::string> out;
    size_t b = 0;
    while (out.size() + 1 < most) {
        size_t e = s.find(sep, b);
        if (e == std::string::npos) break;
        out.push_back(s.substr(b, e - b));
        b = e + 1;
    }
    out.push_back(s.substr(b));
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    std::string input(reinterpret_cast<const char*>(data), size);
    {
        jl::Engine engine;
        static const Fixture fixture;
        fixture.registerScenes(engine);
        jl::installMessageDispatcher(engine);
        engine.loadSceneNow(engine.sceneIndex("Game"));
        engine.tick();
        jl::ADSS::Ins();
        int messages = 0;
        for (const std::string& line : split(input, '\n', 32)) {
            if (line.empty()) continue;
            auto pick = static_cast<unsigned char>(line[0]);
            std::string text = line.substr(1);
            if (pick % (kCount + 1) < kCount) {
                auto [object, method] = kCallbacks[pick % (kCount + 1)];
                engine.sendMessageNow(object, method, text);
            } else {
                auto parts = split(text, '\t', 3);
                if (parts.size() == 3) engine.sendMessageNow(parts[0], parts[1], parts[2]);
            }
            if (pick & 0x80) engine.tick();
            if (pick & 0x40)
                for (auto* b : engine.findAll<jl::Button>()) b->onClick.invoke();
            ++messages;
        }
        engine.runFrames(messages > 0 ? 2 : 1);
    }
    jl::resetStatics();
    return 0;
}
