// The UI manager: the not-enough-money popup and the return to the home page. One live manager is
// registered; Instance finds or makes one when none is.
#pragma once

#include "engine/object.h"

namespace jl {

class UIManager : public Component {
    JL_COMPONENT(UIManager)
public:
    Ref<Object> notEnoughMoneyPopup;  // = none

    // The registered manager, else the first active one in the scenes, else a new one on a new
    // object "UIManager" (which has no popup).
    static UIManager* Instance();
    static Ref<UIManager>& _instance();  // the registration; absent once its manager is destroyed

    void onCreated() override;
    void ShowNotEnoughMoneyPopup();
    void ReturnShouYe();

    template <class B>
    static void reflect(B& t) {
        t.field("notEnoughMoneyPopup", &UIManager::notEnoughMoneyPopup)
            .staticProperty("_instance", [] { return _instance(); })
            .op("ShowNotEnoughMoneyPopup", &UIManager::ShowNotEnoughMoneyPopup)
            .op("ReturnShouYe", &UIManager::ReturnShouYe);
    }
};

}  // namespace jl
