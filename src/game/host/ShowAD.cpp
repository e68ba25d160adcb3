/*
 * Turns button presses into calls on the ADSS instance, the game's own texts, the splash or a
 * scene load, depending on whether a host app is there.
 */
#include "game/host/ShowAD.h"

#include "engine/engine.h"
#include "game/host/ADSS.h"
#include "game/host/PolicyText.h"
#include "game/host/Splansh2024.h"
#include "game/host/host_call.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(ShowAD)

void ShowAD::onEnabled() {
    if (isEnableShow && hostApp()) ADSS::Ins()->ShowAD_Panel();
}

// Without a host app the privacy and terms buttons show the game's own texts.
void ShowAD::ShowYS() {
    if (!hostApp()) return PolicyText::open(true);
    ADSS::Ins()->ShowCustomAd();
}
void ShowAD::ShowCustomAd() {
    // False picks the terms, true in ShowYS the privacy policy.
    if (!hostApp()) return PolicyText::open(false);
    ADSS::Ins()->ShowCustomAd();
}
void ShowAD::Show_JL() {
    // The callback is empty, so watching to the end changes nothing here.
    ADSS::Ins()->ShowRewardVideoAd([] {});
}
void ShowAD::CleanPackageData() { ADSS::Ins()->CleanPackageData(); }
void ShowAD::ShowAD_Test() { ADSS::Ins()->ShowAD_Test(); }
void ShowAD::首页() { engine().loadScene("Home"); }
void ShowAD::ShowConsent() { Splansh2024::AskConsentAgain(); }

}  // namespace jl
