// Stepping 500 concurrent tweens (half float, half Vec3), each with a liveness token, as a busy
// screen would have. Goal: under 20 µs a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tween/tween.h"

namespace {

using namespace jl;
using namespace jl::tw;

struct Body {
    float alpha = 0;
    Vec3 position;
};

void BM_TweenStep500(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double now = 0;
    // The manager reads time through this lambda, so the benchmark sets the clock by assigning
    // now.
    TweenManager mgr([&] { return now; });
    std::vector<std::shared_ptr<Body>> bodies;
    for (int i = 0; i < count; ++i) {
        auto body = std::make_shared<Body>();
        Body* b = body.get();
        // The getters and setters use the raw pointer; bodies holds the shared owner, so it stays
        // valid through the loop.
        const Target target{b, body};
        // Durations run from 0.5 s to 0.99 s (i = 49), so the tweens do not all turn round in the
        // same frame.
        const float duration = 0.5f + 0.01f * static_cast<float>(i % 50);
        if (i % 2 == 0) {
            mgr.to<float>(target, [b] { return b->alpha; }, [b](const float& v) { b->alpha = v; }, 1.f, duration)
                .setLoops(-1, LoopType::Yoyo);
        } else {
            mgr.to<Vec3>(target, [b] { return b->position; }, [b](const Vec3& v) { b->position = v; },
                         Vec3{100, 50, 0}, duration)
                .setEase(Ease::InOutSine)
                .setLoops(-1, LoopType::Yoyo);
        }
        bodies.push_back(std::move(body));
    }
    long frame = 0;
    for (auto _ : state) {
        // Computed from the frame number, not summed, so rounding errors do not build up: frame 60
        // gives 1.0.
        now = static_cast<double>(++frame) / 60.0;
        mgr.step();
    }
    benchmark::DoNotOptimize(bodies.front()->alpha);
    // The tweens loop without end (-1), so a lower count means the loop timed less work than it
    // claims.
    if (mgr.count() != count) state.SkipWithError("tweens ended early");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TweenStep500)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
