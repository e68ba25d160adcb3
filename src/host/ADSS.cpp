/*
 * Turns each request into a host call by name, all through ShowAD. A reward request also stores a
 * callback, which RVCallBack runs when the answer comes.
 */
#include "host/ADSS.h"

#include "host/MyHelper.h"
#include "host/host_call.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(ADSS)

ADSS* ADSS::Ins() { return MyHelper::Create<ADSS>(); }

void ADSS::ShowAD(const std::string& ADName) { callHost(ADName); }

void ADSS::ShowAD_Panel() { ShowAD("ShowAD_Panel"); }
void ADSS::ShowCustomAd() { ShowAD("ShowAD_YS"); }
void ADSS::ShowAD_JL() { ShowAD("ShowAD_JL"); }
void ADSS::ShowRewardVideoAd(std::function<void()> onReward) {
    // Stored before the call, so a host that answers at once already finds it.
    rewardCallback = std::move(onReward);
    ShowAD("ShowAD_JL");
}
void ADSS::CleanPackageData() { ShowAD("CleanPackageData"); }
void ADSS::ShowAD_Test() { ShowAD("ShowAD_Test"); }
void ADSS::GameExit() { ShowAD("GameExit"); }
void ADSS::StartGame() { ShowAD("StartGame"); }

void ADSS::RVCallBack(std::string) {
    // A copy: the callback may replace itself while it runs.
    if (auto cb = rewardCallback) cb();
}

}  // namespace jl
