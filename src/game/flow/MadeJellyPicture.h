// The jelly the player made, shown again (the finished card): the made jelly's pictures, topping
// included, from the game manager's finished record each time the picture is shown.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class MadeJellyPicture : public Component {
    JL_COMPONENT(MadeJellyPicture)
public:
    Ref<Image> jelly;    // = none // takes the jelly picture (none: another view shows the jelly)
    Ref<Image> blink;    // = none // takes the highlight
    Ref<Image> topping;  // = none // takes the topping; hidden when the jelly has none

    void onEnabled() override;

    template <class B>
    static void reflect(B& t) {
        t.field("jelly", &MadeJellyPicture::jelly).field("blink", &MadeJellyPicture::blink).field("topping", &MadeJellyPicture::topping);
    }
};

}  // namespace jl
