// The game's own scenes (assets/scenes, in build order): the time to load each, and the cost of a
// frame in each with the log's output off and with a capture sink taking every line.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "platform/headless/driver.h"
#include "scene/scene_file.h"

namespace {

const std::string kScenes = std::string(JL_SOURCE_DIR) + "/assets/scenes";

std::vector<std::string> sceneNames() {
    std::ifstream in(kScenes + "/build.json");
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (j.is_object() && j.contains("scenes") && j["scenes"].is_array())
        for (auto& n : j["scenes"])
            if (n.is_string()) names.push_back(n.get<std::string>());
    return names;
}

// A fresh engine on the game's scene folder, no scene loaded yet.
std::unique_ptr<jl::Engine> gameEngine(std::string* error) {
    jl::resetStatics();
    auto e = std::make_unique<jl::Engine>();
    std::vector<std::string> errors;
    if (!jl::registerSceneDirectory(*e, kScenes, &errors)) {
        *error = errors.empty() ? "the scene folder does not register" : errors[0];
        return nullptr;
    }
    jl::installMessageDispatcher(*e);
    return e;
}

// A fresh engine on the game's scene folder, in scene `index` after `settle` seconds.
std::unique_ptr<jl::Engine> startIn(int index, float settle, std::string* error) {
    auto e = gameEngine(error);
    if (!e) return nullptr;
    if (!e->loadSceneNow(index)) {
        *error = "the scene does not load";
        return nullptr;
    }
    e->runSeconds(settle);
    return e;
}

void sceneLoad(benchmark::State& state, int index) {
    jl::Log::setOutputEnabled(false);
    std::string error;
    auto e = startIn(index, 0, &error);
    if (!e) state.SkipWithError(error.c_str());
    else
        for (auto _ : state) {
            e->loadSceneNow(index);
            e->tick();  // the new objects' first frame: creation, enabling and start
        }
    e.reset();
    jl::Log::setOutputEnabled(true);
    jl::resetStatics();
}

void sceneFrame(benchmark::State& state, int index, bool capture) {
    jl::Log::setOutputEnabled(false);
    {
        std::unique_ptr<jl::LogCapture> sink;
        if (capture) sink = std::make_unique<jl::LogCapture>();
        std::string error;
        auto e = startIn(index, 3.5f, &error);  // past the splash's consent panel and the first waits
        if (!e) state.SkipWithError(error.c_str());
        else
            for (auto _ : state) e->tick();
        if (sink && state.iterations() > 0)
            state.counters["lines/frame"] = static_cast<double>(sink->lines().size()) / static_cast<double>(state.iterations());
    }
    jl::Log::setOutputEnabled(true);
    jl::resetStatics();
}

// The whole game as a child plays it (tests/game_scenes/game_playthrough.jls: the workshop, the live
// stream, the coins and the replay), in the driver.
void BM_GamePlayThrough(benchmark::State& state) {
    jl::Log::setOutputEnabled(false);
    std::ifstream in(std::string(JL_SOURCE_DIR) + "/tests/game_scenes/game_playthrough.jls");
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        {  // the engine and the driver are made and destroyed outside the timing
            std::string error;
            auto e = gameEngine(&error);
            if (e) {
                jl::Random::seed(1);  // the script's own `--seed 1`: its checks read the seeded request
                std::ostringstream out;
                jl::Driver driver(*e, out);
                bool started = driver.start("1", &error);
                state.ResumeTiming();
                int status = started ? driver.runScript(script) : 2;
                state.PauseTiming();
                if (status != 0) error = "the play-through failed: " + (started ? out.str().substr(0, 300) : error);
            }
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                failed = true;
            }
        }
        state.ResumeTiming();
        if (failed) break;
    }
    jl::Log::setOutputEnabled(true);
    jl::resetStatics();
}
BENCHMARK(BM_GamePlayThrough)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool registered = [] {
    auto names = sceneNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        benchmark::RegisterBenchmark(("BM_SceneLoad_" + names[i]).c_str(), sceneLoad, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_SceneFrame_" + names[i] + "_LogOff").c_str(), sceneFrame, i, false)
            ->Iterations(3000)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_SceneFrame_" + names[i] + "_CaptureSink").c_str(), sceneFrame, i, true)
            ->Iterations(3000)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
