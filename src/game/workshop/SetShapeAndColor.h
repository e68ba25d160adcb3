// Gives a jelly view the shape-and-colour skin of the current choice ("mold3/mold3-pink"), once, when
// it starts; nothing when either the shape or the colour is None.
#pragma once

#include <string>

#include "game/workshop/SkinSetter.h"

namespace jl {

class SetShapeAndColor : public SkinSetter {
    JL_COMPONENT(SetShapeAndColor)
public:
    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        reflectSetter<SetShapeAndColor>(t);
    }

private:
    static std::string GetSkinName(const std::string& shape, const std::string& color);
};

}  // namespace jl
