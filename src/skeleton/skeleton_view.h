// The skeleton view component: skeleton data, an initial skin name, and the skeleton and animation
// state built from them. It builds them in its created call, advances the animation by the frame
// time in its per-frame update and poses the skeleton.
#pragma once

#include <memory>
#include <string>

#include "engine/object.h"
#include "skeleton/animation_state.h"
#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

namespace jl {

class SkeletonView : public Component {
    JL_COMPONENT(SkeletonView)
public:
    std::shared_ptr<const SkeletonData> skeletonDataAsset;  // = none
    std::string initialSkinName;      // = "" ("" or "default": the data's default skin)
    std::string startingAnimation;    // = "" // played on track 0 at each initialisation
    bool startingLoop = false;        // = false
    float timeScale = 1;              // = 1

    // Rebuilds skeleton and animation state from the data with the initial skin. A skin the data
    // lacks logs a warning and the view shows the default skin.
    void initialize(bool overwrite = true);
    void initializeIfNeeded() { initialize(false); }
    bool valid() const { return skeleton_ != nullptr; }

    Skeleton* skeleton() const { return skeleton_.get(); }
    AnimationState* state() const { return state_.get(); }
    // The current skin's name ("default", or "" with no skin at all); "" when not built.
    std::string skinName() const;
    // Track 0's animation name, "" when none.
    std::string animationName() const;
    // Sets track 0 (or another track); returns the entry or nullptr (unknown name: warning).
    TrackEntry* setAnimation(int track, const std::string& name, bool loop);
    // Poses the skeleton now from the current animation state (after a skin change, say).
    void refresh();

    void onCreated() override { initializeIfNeeded(); }
    void onUpdate() override;

private:
    std::unique_ptr<Skeleton> skeleton_;
    std::unique_ptr<AnimationState> state_;
};

}  // namespace jl
