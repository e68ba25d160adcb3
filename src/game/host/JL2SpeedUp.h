// A button that pays the speed-up reward for each rewarded advert the host reports after it was pressed.
#pragma once

#include "engine/object.h"

namespace jl {

class JL2SpeedUp : public Component {
    JL_COMPONENT(JL2SpeedUp)
public:
    void onStart() override;
    void OnClick();

    template <class B>
    static void reflect(B& t) {
        t.op("OnClick", &JL2SpeedUp::OnClick);
    }
};

}  // namespace jl
