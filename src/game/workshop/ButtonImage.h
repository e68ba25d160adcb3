// Copies an icon's sprite onto its own image once, when it starts.
#pragma once

#include "engine/object.h"

namespace jl {

class ButtonImage : public Component {
    JL_COMPONENT(ButtonImage)
public:
    Ref<Object> ImageIcon;  // = none // an object whose image's sprite is copied

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("ImageIcon", &ButtonImage::ImageIcon);
    }
};

}  // namespace jl
