#include "game/host/ADSS.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "game/host/GameDataReset.h"
#include "game/host/MyHelper.h"
#include "game/host/host_call.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(ADSS)

ADSS* ADSS::Ins() { return MyHelper::Create<ADSS>(); }

void ADSS::ShowAD(const std::string& ADName) {
    // Without a host app an advert would never come: nothing is asked for and nothing waits.
    if (isAdvertMethod(ADName) && !hostApp()) {
        Log::info("没有宿主应用，不播放广告 " + ADName);
        return;
    }
    callHost(ADName);
}

void ADSS::ShowAD_Panel() { ShowAD("ShowAD_Panel"); }
void ADSS::ShowCustomAd() { ShowAD("ShowAD_YS"); }
void ADSS::ShowAD_JL() { ShowAD("ShowAD_JL"); }
void ADSS::ShowRewardVideoAd(std::function<void()> onReward) {
    if (!hostApp()) {
        ShowAD("ShowAD_JL");  // logs; no prize is kept waiting for an advert that never comes
        return;
    }
    rewardCallback = std::move(onReward);
    rewardPending_ = true;
    ShowAD("ShowAD_JL");
}
void ADSS::CleanPackageData() {
    if (engine().host().isApp()) ShowAD("CleanPackageData");
    else GameDataReset::clearAndRestart(GameDataReset::What::ClearData);
}

void ADSS::CancelAccount() {
    if (engine().host().isApp()) ShowAD("CleanPackageData");
    else GameDataReset::clearAndRestart(GameDataReset::What::CancelAccount);
}
void ADSS::ShowAD_Test() { ShowAD("ShowAD_Test"); }
void ADSS::GameExit() { ShowAD("GameExit"); }
void ADSS::StartGame() { ShowAD("StartGame"); }

void ADSS::RVCallBack(std::string) {
    // One advert pays once: a repeated or unasked-for report would otherwise pay again.
    if (!rewardPending_) {
        Log::warning("RVCallBack without a rewarded advert waiting: nothing paid");
        return;
    }
    rewardPending_ = false;
    // A copy: the callback may replace itself while it runs.
    if (auto cb = rewardCallback) cb();
}

}  // namespace jl
