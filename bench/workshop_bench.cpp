// One frame of the workshop scene at its first step: the step machine's per-frame step line, the
// mould setter re-initialising its own view and the game manager's every frame, and the rest of the
// scene idle. Measured with the log's output off, and with a capture sink taking every line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "scene/scene_file.h"
#include "skeleton/skeleton_view.h"
#include "game/workshop/MakeJellyController.h"
#include "game/workshop/SetModel.h"

using namespace jl;

namespace {

struct WorkshopScene {
    Engine e;
    bool ready = false;
    WorkshopScene() {
        resetStatics();
        Log::setOutputEnabled(false);
        std::vector<std::string> errors;
        registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/tests/fixtures/scenes/workshop", &errors);
        e.loadSceneNow(e.sceneIndex("Workshop"));
        e.runFrames(3);  // past the starts and the mould buttons' generation
        auto* mj = e.findFirst<MakeJellyController>();
        auto* model = e.findFirst<SetModel>();
        ready = mj && model && mj->currentStep == MakeJellyController::ButtonStep::选盘子 &&
                model->skeletonView && model->skeletonView->skinName() == "mold1/mold1";
    }
    ~WorkshopScene() {
        resetStatics();
        Log::setOutputEnabled(true);
    }
};

void BM_WorkshopFrameStepZero_LogOff(benchmark::State& state) {
    WorkshopScene w;
    if (!w.ready) return state.SkipWithError("the workshop scene did not load at step 0 with its mould setter");
    for (auto _ : state) w.e.tick();
    state.SetLabel("log output off");
}
BENCHMARK(BM_WorkshopFrameStepZero_LogOff)->Unit(benchmark::kMicrosecond);

void BM_WorkshopFrameStepZero_CaptureSink(benchmark::State& state) {
    WorkshopScene w;
    if (!w.ready) return state.SkipWithError("the workshop scene did not load at step 0 with its mould setter");
    LogCapture capture;
    w.e.tick();
    state.counters["lines/frame"] = static_cast<double>(capture.lines().size());
    capture.clear();
    int frames = 0;
    for (auto _ : state) {
        w.e.tick();
        if (++frames == 1000) {  // keeps the captured lines from growing without bound
            state.PauseTiming();
            capture.clear();
            frames = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel("capture sink on");
}
BENCHMARK(BM_WorkshopFrameStepZero_CaptureSink)->Unit(benchmark::kMicrosecond);

}  // namespace
