// Loading a scene file of 500 objects (target: under 10 ms), and validating it alone; and the
// load from 500 to 20,000 objects, which should grow with the count (10,000 within 12 times 1,000).
// Loads go through the game's own path: a scene file registered from disk, loaded by the engine.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scene/scene_file.h"

namespace {

// 20 panels of 24 children (25 objects each): an image, a label and a button bound to the panel's
// audio source each, and a scroll view in the first child referring to the last; plus a grid of
// 4 template copies: 513 objects in all, templates included. `panels` scales it.
std::string makeScene(int panels = 20) {
    std::string s = R"({"templates": {"Item": {"name": "Item", "rect": {"size": [120, 120]},
        "components": [{"type": "Image", "sprite": "btn"}], "children": [{"name": "Lock", "active": false}]}},
      "objects": [{"name": "Canvas", "rect": {"size": [1920, 1080]}, "children": [)";
    for (int p = 0; p < panels; ++p) {
        if (p) s += ",";
        std::string panel = "/Canvas/P" + std::to_string(p);
        s += R"({"name": "P)" + std::to_string(p) + R"(", "components": [{"type": "AudioSource", "clip": "click"}], "children": [)";
        for (int c = 0; c < 24; ++c) {
            if (c) s += ",";
            std::string n = "C" + std::to_string(c);
            s += R"({"name": ")" + n + R"(", "rect": {"anchoredPosition": [)" + std::to_string(c * 10) +
                 R"(, 0], "size": [100, 40]}, "components": [{"type": "Image", "sprite": "btn", "color": [1, 1, 1, 0.5]},
                 {"type": "Text", "text": "label )" + n + R"(", "fontSize": 28},
                 {"type": "Button", "onClick": [{"target": ")" + panel + R"(.AudioSource", "op": "Play"}]})";
            if (c == 0) s += R"(, {"type": "ScrollView", "content": ")" + panel + R"(/C23", "viewport": ")" + panel + R"("})";
            s += "]}";
        }
        s += "]}";
    }
    s += R"(,{"name": "Grid", "children": [{"template": "Item"}, {"template": "Item"}, {"template": "Item"}, {"template": "Item"}]})";
    s += "]}]}";
    return s;
}

// A list of `copies` template copies (an item grid), each after a plain object of its own.
std::string makeCopies(int copies) {
    std::string s = R"({"templates": {"Item": {"name": "Item", "rect": {"size": [120, 120]},
        "components": [{"type": "Image", "sprite": "btn"}], "children": [{"name": "Lock", "active": false}]}},
      "objects": [{"name": "Canvas", "children": [{"name": "Grid", "children": [)";
    for (int i = 0; i < copies; ++i) {
        if (i) s += ",";
        s += R"({"name": "Gap)" + std::to_string(i) + R"("}, {"template": "Item", "name": "I)" + std::to_string(i) + R"("})";
    }
    s += "]}]}]}";
    return s;
}

// The names must match those makeScene writes: it uses the sprite btn and the clip click.
jl::Assets benchAssets() {
    jl::Assets a;
    a.addSprite("btn");
    a.addClip("click");
    return a;
}

// The scene written as a file of a scene folder, as the game ships them, removed afterwards.
struct SceneFolder {
    std::string dir, file;
    explicit SceneFolder(const std::string& text) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "jl_scene_bench_XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        file = dir + "/Bench.json";
        std::ofstream(file, std::ios::binary) << text;
    }
    ~SceneFolder() { std::filesystem::remove_all(dir); }
};

// Loads `text` once an iteration, from its file as the game does (read, checked, its templates folder
// looked up, built); false when it does not load.
bool timeLoads(benchmark::State& state, jl::Engine& engine, const std::string& text) {
    jl::Log::setOutputEnabled(false);
    SceneFolder folder(text);
    jl::registerSceneFile(engine, "Bench", folder.file, std::make_shared<jl::Assets>(benchAssets()));
    bool ok = true;
    for (auto _ : state) {
        engine.loadSceneNow(0);
        ok = ok && !engine.activeScene()->roots.empty();
        benchmark::DoNotOptimize(engine.activeScene());
    }
    if (!ok) state.SkipWithError("the generated scene does not load");
    return ok;
}

void BM_SceneLoad500(benchmark::State& state) {
    jl::Engine engine;
    timeLoads(state, engine, makeScene(20));
    int objects = 0;
    engine.forEachRoot([&](jl::Object& r) {
        r.walk([&](const jl::Object&) { return ++objects, true; });
        return true;
    });
    state.counters["objects"] = objects;
}
BENCHMARK(BM_SceneLoad500)->Unit(benchmark::kMillisecond);

// Takes the same text as the load benchmark, so the two times can be compared. One finding is
// enough to report an error.
void BM_SceneValidate500(benchmark::State& state) {
    std::string text = makeScene();
    jl::Assets assets = benchAssets();
    jl::Engine engine;
    for (auto _ : state) {
        auto f = jl::validateSceneText(text, "bench.json", assets);
        if (!f.empty()) state.SkipWithError(jl::describe(f[0]).c_str());
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_SceneValidate500)->Unit(benchmark::kMillisecond);

// range(0) objects, in panels of 25 (the grid's 9 beside them).
void BM_SceneLoadObjects(benchmark::State& state) {
    jl::Engine engine;
    timeLoads(state, engine, makeScene(static_cast<int>(state.range(0)) / 25));
    state.counters["per object"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneLoadObjects)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// range(0) template copies placed among as many plain objects, in one list.
void BM_SceneLoadCopies(benchmark::State& state) {
    jl::Engine engine;
    timeLoads(state, engine, makeCopies(static_cast<int>(state.range(0))));
    state.counters["per copy"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneLoadCopies)->Arg(500)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
