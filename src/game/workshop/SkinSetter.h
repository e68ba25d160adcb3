// The shared part of the look setters: a skeleton view and the checked skin change.
#pragma once

#include <string>

#include "engine/object.h"
#include "skeleton/skeleton_view.h"

namespace jl {

class SkinSetter : public Component {
public:
    Ref<SkeletonView> skeletonView;  // = none // the view whose skin is set

    // An error line for a missing view or an empty name; otherwise applies the skin.
    void SetSkin(std::string skinName);

protected:
    template <class C, class B>
    static void reflectSetter(B& t) {
        t.field("skeletonView", static_cast<Ref<SkeletonView> C::*>(&SkinSetter::skeletonView))
            .op("SetSkin", static_cast<void (C::*)(std::string)>(&SkinSetter::SetSkin));
    }
};

}  // namespace jl
