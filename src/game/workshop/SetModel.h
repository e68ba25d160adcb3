// Gives a mould view the shape skin of the current choice every frame, through the game manager
// (which re-initialises this view and its own).
#pragma once

#include "engine/object.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class SetModel : public Component {
    JL_COMPONENT(SetModel)
public:
    Ref<SkeletonView> skeletonView;  // = none // the view whose skin is set

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("skeletonView", &SetModel::skeletonView);
    }
};

}  // namespace jl
