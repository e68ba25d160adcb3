/*
 * Switches a looping animation on a key press, skipping a name that is already current.
 */
#include "game/live/AnimationController.h"

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

void AnimationController::onUpdate() {
    Input& in = Engine::current().input();
    if (in.getKeyDown(Key::Space)) PlayAnimation("eating");
    if (in.getKeyDown(Key::A)) PlayAnimation("idle");
}

void AnimationController::PlayAnimation(const std::string& animationName) {
    // Keeps a repeated press from restarting the loop; A does nothing until Space has changed the
    // name from its initial "idle".
    if (animationName == currentAnimation) return;
    currentAnimation = animationName;
    skeletonView->setAnimation(0, animationName, true);
}

JL_REGISTER(AnimationController)

}  // namespace jl
