/*
 * Keeps a skeleton and its animation state as a pair: both are built from one data asset, or both
 * are dropped when there is none. Each frame moves the state forward, plays the clips named by the
 * events it passed, then has the state write its pose before world transforms are computed from
 * it. Calls made while nothing is built do nothing or return an empty or null result.
 */
#include "skeleton/skeleton_view.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/audio.h"

namespace jl {

void SkeletonView::initialize(bool overwrite) {
    if (skeleton_ && !overwrite) return;
    if (!skeletonDataAsset) {
        skeleton_.reset();
        state_.reset();
        return;
    }
    skeleton_ = std::make_unique<Skeleton>(skeletonDataAsset);
    state_ = std::make_unique<AnimationState>(skeletonDataAsset);
    if (!initialSkinName.empty() && initialSkinName != "default") skeleton_->setSkin(initialSkinName);
    skeleton_->setSlotsToSetupPose();
    if (!startingAnimation.empty()) state_->setAnimation(0, startingAnimation, startingLoop);
    // Poses at once, so the view does not wait for its first update.
    refresh();
}

std::string SkeletonView::skinName() const { return skeleton_ ? skeleton_->skinName() : std::string(); }

std::string SkeletonView::animationName() const {
    if (!state_) return {};
    TrackEntry* e = state_->getCurrent(0);
    return e ? e->animationName() : std::string();
}

TrackEntry* SkeletonView::setAnimation(int track, const std::string& name, bool loop) {
    if (!state_) {
        Log::warning("Skeleton view '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                     "' has no skeleton data: animation '" + name + "' not played");
        return nullptr;
    }
    return state_->setAnimation(track, name, loop);
}

void SkeletonView::refresh() {
    if (!skeleton_) return;
    if (state_) state_->apply(*skeleton_);
    skeleton_->updateWorldTransform();
}

void SkeletonView::onUpdate() {
    if (!skeleton_ || !state_) return;
    // With timeScale 0.5, a 0.02 s frame advances the animation by 0.01 s.
    state_->update(Engine::current().deltaTime() * timeScale);
    // Event keys name sound clips: a bite's crunch lands on the frame the mouth closes.
    for (const auto& clip : state_->takeEvents()) playClip(clip);
    refresh();
}

}  // namespace jl
