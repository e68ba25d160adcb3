/*
 * Forwards its calls to the shared ADSS object; enabling the component asks for the panel only
 * when isEnableShow is set.
 */
#include "host/ShowAD.h"

#include "engine/engine.h"
#include "host/ADSS.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(ShowAD)

void ShowAD::onEnabled() {
    if (isEnableShow) ADSS::Ins()->ShowAD_Panel();
}

void ShowAD::ShowYS() { ADSS::Ins()->ShowCustomAd(); }
void ShowAD::ShowCustomAd() { ADSS::Ins()->ShowCustomAd(); }
void ShowAD::Show_JL() {
    // The empty callback replaces any earlier one, so this advert's answer grants nothing.
    ADSS::Ins()->ShowRewardVideoAd([] {});
}
void ShowAD::CleanPackageData() { ADSS::Ins()->CleanPackageData(); }
void ShowAD::ShowAD_Test() { ADSS::Ins()->ShowAD_Test(); }
void ShowAD::首页() { engine().loadScene("Home"); }

}  // namespace jl
