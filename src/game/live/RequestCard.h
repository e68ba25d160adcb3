// The viewer's request kept in view while the jelly is made: a small card in a corner that always
// shows what the request popup holds (the wished jelly, its topping, the viewer's face).
#pragma once

#include "engine/object.h"
#include "engine/ui.h"
#include "game/live/RequestPopupJelly.h"

namespace jl {

class RequestCard : public Component {
    JL_COMPONENT(RequestCard)
public:
    Ref<RequestPopupJelly> request;  // = none // whose request is shown
    Ref<Image> jelly;                // = none // the wished jelly
    Ref<Image> topping;              // = none // the wished topping
    Ref<Image> avatar;               // = none // the viewer who wishes it
    Ref<Image> mark;                 // = none // the wished colour's mark (as on its bottle): "mark_" + the
                                     //          colour word ending the jelly's picture name, "jelly_mold1_blue"

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("request", &RequestCard::request)
            .field("jelly", &RequestCard::jelly)
            .field("topping", &RequestCard::topping)
            .field("avatar", &RequestCard::avatar)
            .field("mark", &RequestCard::mark);
    }
};

}  // namespace jl
