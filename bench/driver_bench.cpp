// The automation driver running 10,000 headless frames of a busy screen: 200 objects (images,
// buttons, labels, a layout row), a looping tween and a routine that ticks every half second, with a
// click on a button every 100 frames. Goal: under 0.5 s for the 10,000 frames.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "platform/headless/driver.h"
#include "tween/tweens.h"

namespace {

using namespace jl;

// Gives the benchmark screen its steady background work: starting the component launches the scale
// tween and the endless routine, so later frames have both to advance even when the script isn't
// clicking.
class BenchPulse : public Component {
    JL_COMPONENT(BenchPulse)
public:
    int beats = 0;
    void onStart() override {
        tween::scale(gameObject(), 1.2f, 0.4f).setLoops(-1, tw::LoopType::Yoyo);
        startRoutine(beat());
    }

private:
    Routine beat() {
        for (;;) {
            // The wait comes before the increment, so the first beat is counted half a second
            // after the routine starts, not at once.
            co_await WaitSeconds(0.5f);
            ++beats;
        }
    }
};

// Builds the tree from the canvas down, since each object is created under a parent that must
// already exist. Each of the 40 cells brings three children, which makes 160 objects below the
// row.
bool buildScreen(Engine& e, Scene&) {
    Object* canvas = e.createObject("Canvas");
    canvas->rect().setSizeDelta({1920, 1080});
    Object* row = e.createObject("Row", canvas);
    row->addComponent<HorizontalLayoutGroup>()->spacing = 10;
    for (int i = 0; i < 40; ++i) {
        Object* cell = e.createObject("Cell" + std::to_string(i), row);
        cell->rect().setSizeDelta({40, 40});
        cell->addComponent<Image>()->sprite = "cell";
        Object* label = e.createObject("Label", cell);
        label->addComponent<Text>()->text = "item " + std::to_string(i);
        Object* lock = e.createObject("Lock", cell);
        lock->addComponent<Image>();
        // Leaves the lock active on cells 0, 3, 6 and so on up to 39, which is 14 of the 40, so
        // the tree mixes active and inactive objects.
        lock->setActive(i % 3 == 0);
        Object* badge = e.createObject("Badge", cell);
        badge->addComponent<Image>();
    }
    // The script finds this button by the path /Canvas/OK, so renaming it or moving it to another
    // parent means changing the script too.
    Object* ok = e.createObject("OK", canvas);
    ok->rect().setAnchoredPosition({800, -450});
    ok->rect().setSizeDelta({160, 80});
    ok->addComponent<Image>()->sprite = "ok";
    ok->addComponent<Button>();
    Object* pulse = e.createObject("Pulse", canvas);
    pulse->addComponent<BenchPulse>();
    return true;
}

void BM_Driver10000Frames(benchmark::State& state) {
    std::string script;
    // The total comes to 10,000 only if a click itself takes two frames: 100 * (2 + 98). The frame
    // check after the run depends on that sum.
    for (int i = 0; i < 100; ++i) script += "click /Canvas/OK\nframes 98\n";
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<Engine>();
        engine->registerScene("Screen", buildScreen);
        std::ostringstream out;
        auto driver = std::make_unique<Driver>(*engine, out);
        driver->start("", nullptr);
        // Read after start, so frames run while starting don't count towards the 10,000.
        long long before = engine->frameCount();
        state.ResumeTiming();
        int status = driver->runScript(script);
        benchmark::DoNotOptimize(status);
        state.PauseTiming();
        if (status != 0 || engine->frameCount() - before != 10000) state.SkipWithError("the script did not run 10,000 frames");
        // The driver was built on a reference to the engine, so it goes first. Both are destroyed
        // while the timer is paused.
        driver.reset();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Driver10000Frames)->Unit(benchmark::kMillisecond);

}  // namespace
