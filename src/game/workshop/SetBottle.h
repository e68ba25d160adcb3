// Gives a bottle view the colour skin of the current choice ("color/pink"), once, when it starts.
#pragma once

#include "game/workshop/SkinSetter.h"

namespace jl {

class SetBottle : public SkinSetter {
    JL_COMPONENT(SetBottle)
public:
    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        reflectSetter<SetBottle>(t);
    }
};

}  // namespace jl
