// Advert and host-screen buttons for the scene to bind, and the panel advert shown on activation.
#pragma once

#include "engine/object.h"

namespace jl {

class ShowAD : public Component {
    JL_COMPONENT(ShowAD)
public:
    bool isEnableShow = false;  // = false // ask for a panel advert whenever the object becomes active

    void onEnabled() override;

    void ShowYS();        // without a host app: the game's privacy policy
    void ShowCustomAd();  // without a host app: the game's terms
    void Show_JL();  // a rewarded advert that pays nothing
    void CleanPackageData();
    void ShowAD_Test();
    void 首页();  // the home page
    void ShowConsent();  // asks for consent to the policy again (the splash's panel)

    template <class B>
    static void reflect(B& t) {
        t.field("isEnableShow", &ShowAD::isEnableShow)
            .op("ShowYS", &ShowAD::ShowYS)
            .op("ShowCustomAd", &ShowAD::ShowCustomAd)
            .op("Show_JL", &ShowAD::Show_JL)
            .op("CleanPackageData", &ShowAD::CleanPackageData)
            .op("ShowAD_Test", &ShowAD::ShowAD_Test)
            .op("首页", &ShowAD::首页)
            .op("ShowConsent", &ShowAD::ShowConsent);
    }
};

}  // namespace jl
