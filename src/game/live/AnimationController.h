// A keyboard test of a character's animations: Space plays "eating", A plays "idle".
#pragma once

#include <string>

#include "engine/object.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class AnimationController : public Component {
    JL_COMPONENT(AnimationController)
public:
    Ref<SkeletonView> skeletonView;  // = none // the view it animates

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("skeletonView", &AnimationController::skeletonView)
            .readonly("currentAnimation", &AnimationController::currentAnimation);
    }

private:
    std::string currentAnimation = "idle";  // the animation it last started

    void PlayAnimation(const std::string& animationName);
};

}  // namespace jl
