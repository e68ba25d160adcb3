// Skeleton data from arbitrary bytes: the loader never crashes and never fails without saying why,
// and data it accepts can be posed: every skin shown, every animation played, looped and drawn.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/log.h"
#include "scene/reflect.h"
#include "skeleton/animation_state.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jl::Log::setOutputEnabled(false);
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto skeletonData = jl::SkeletonData::loadJson(text, "fuzz.json", &error);
    if (!skeletonData) {
        if (error.empty()) __builtin_trap();  // a refusal must say why
        return 0;
    }
    jl::Skeleton skeleton(skeletonData);
    jl::AnimationState state(skeletonData);
    for (auto& skin : skeletonData->skins()) {
        skeleton.setSkin(skin.name());
        skeleton.setSlotsToSetupPose();
    }
    skeleton.setSkin("");
    for (auto& slot : skeletonData->slots()) skeleton.setAttachment(slot.name, "");
    bool loop = false;
    for (auto& animation : skeletonData->animations()) {
        state.setAnimation(0, animation.name, loop);
        state.setAnimation(1, animation.name, !loop);
        loop = !loop;
        for (float dt : {0.f, 0.016f, 0.5f, 3.f, 1e6f, -1.f, NAN}) {
            state.update(dt);
            state.apply(skeleton);
            skeleton.updateWorldTransform();
            (void)skeleton.drawList();
        }
    }
    state.clearTracks();
    state.apply(skeleton);
    skeleton.setToSetupPose();
    skeleton.updateWorldTransform();
    (void)skeleton.drawList();
    return 0;
}
