// Frame cost of the object tree and routine resumption.
#include <benchmark/benchmark.h>

#include "engine/engine.h"

using namespace jl;

namespace {

class Spinner : public Component {
    JL_COMPONENT(Spinner)
public:
    float angle = 0;
    void onUpdate() override { angle += Engine::current().deltaTime(); }
};

void BM_Frame1000UpdatingObjects(benchmark::State& st) {
    Log::setOutputEnabled(false);
    Engine e;
    Object* root = e.createObject("Root");
    for (int i = 0; i < 1000; ++i) {
        // Some depth, as real scenes have: ten groups of a hundred.
        Object* parent = i % 100 == 0 ? e.createObject("Group", root) : root->child(root->childCount() - 1);
        e.createObject("O", parent)->addComponent<Spinner>();
    }
    e.tick();
    for (auto _ : st) e.tick();
    st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_Frame1000UpdatingObjects)->Unit(benchmark::kMicrosecond);

class Waiter : public Component {
    JL_COMPONENT(Waiter)
public:
    long long resumed = 0;
    Routine loop() {
        for (;;) {
            co_await WaitSeconds(0.f);
            ++resumed;
        }
    }
};

// 10,000 routines each due every frame: the cost per resumption is the frame's routine step / 10,000.
void BM_Resume10000DueRoutines(benchmark::State& st) {
    Log::setOutputEnabled(false);
    Engine e;
    Object* o = e.createObject("O");
    auto* w = o->addComponent<Waiter>();
    for (int i = 0; i < 10000; ++i) w->startRoutine(w->loop());
    e.tick();
    for (auto _ : st) e.tick();
    st.SetItemsProcessed(st.iterations() * 10000);
    st.counters["ns_per_resume"] = benchmark::Counter(static_cast<double>(st.iterations()) * 10000,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Resume10000DueRoutines)->Unit(benchmark::kMicrosecond);

}  // namespace
