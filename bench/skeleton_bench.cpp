// One frame of a 30-bone skeleton: advance, pose (rotate + translate on every bone), world transform.
#include <benchmark/benchmark.h>

#include <string>

#include "scene/reflect.h"
#include "skeleton/animation_state.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

namespace {

// Bone, slot and attachment i share the name b<i>, which is how the lists refer to each other. One
// loop fills all four.
std::string thirtyBoneJson() {
    std::string bones, slots, atts, tls;
    for (int i = 0; i < 30; ++i) {
        std::string n = "b" + std::to_string(i);
        // Parents form a binary tree rooted at b0: b29 hangs from b14, then b6, b2 and b0. A
        // parent's index is lower than its child's, so it is listed first.
        std::string parent = i == 0 ? "" : ", \"parent\": \"b" + std::to_string((i - 1) / 2) + "\"";
        bones += (i ? "," : "") + std::string("{\"name\": \"") + n + "\"" + parent + ", \"x\": 10, \"rotation\": 5}";
        slots += (i ? "," : "") + std::string("{\"name\": \"") + n + "\", \"bone\": \"" + n + "\", \"attachment\": \"" + n + "\"}";
        atts += (i ? "," : "") + std::string("{\"slot\": \"") + n + "\", \"name\": \"" + n + "\", \"width\": 8, \"height\": 8}";
        // Both timelines of a bone end at 2 seconds, but their inner keys fall at different times.
        tls += (i ? "," : "") + std::string("{\"type\": \"rotate\", \"bone\": \"") + n +
               "\", \"keys\": [{\"time\": 0, \"value\": 0}, {\"time\": 0.5, \"value\": 20}, {\"time\": 1, \"value\": -10}, "
               "{\"time\": 1.5, \"value\": 15, \"curve\": \"stepped\"}, {\"time\": 2, \"value\": 0}]}," +
               "{\"type\": \"translate\", \"bone\": \"" + n +
               "\", \"keys\": [{\"time\": 0, \"value\": [0, 0]}, {\"time\": 0.7, \"value\": [3, 4]}, "
               "{\"time\": 1.4, \"value\": [-2, 1]}, {\"time\": 2, \"value\": [0, 0]}]}";
    }
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": [{\"name\": \"default\", \"attachments\": [" +
           atts + "]}], \"animations\": [{\"name\": \"wave\", \"timelines\": [" + tls + "]}]}";
}

void BM_SkeletonFrame30Bones(benchmark::State& st) {
    std::string error;
    auto data = jl::SkeletonData::loadJson(thirtyBoneJson(), "bench.json", &error);
    if (!data) {
        st.SkipWithError(error.c_str());
        return;
    }
    jl::Skeleton skel(data);
    jl::AnimationState state(data);
    state.setAnimation(0, "wave", true);
    for (auto _ : st) {
        // A fixed step keeps the work independent of real time; the 2-second loop takes about 120
        // frames.
        state.update(1.0f / 60);
        // The order matters: update moves the time, apply poses the bones from it, and the world
        // transform is computed from that pose.
        state.apply(skel);
        skel.updateWorldTransform();
        benchmark::DoNotOptimize(skel.bones().back().worldX);
    }
}
BENCHMARK(BM_SkeletonFrame30Bones);

void BM_SkeletonDrawList30Slots(benchmark::State& st) {
    auto data = jl::SkeletonData::loadJson(thirtyBoneJson(), "bench.json", nullptr);
    jl::Skeleton skel(data);
    // The pose does not change in the loop, so one world transform before it is enough.
    skel.updateWorldTransform();
    std::vector<jl::DrawQuad> quads;
    for (auto _ : st) {
        // The same vector is passed each time, so its storage can be reused.
        skel.drawList(quads);
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_SkeletonDrawList30Slots);

}  // namespace
