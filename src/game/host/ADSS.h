// The bridge to the host app's adverts and screens, and the receiver of its rewarded-advert callback.
// It lives on its own kept object named "ADSS", which is the name the host calls back on.
#pragma once

#include <functional>
#include <string>

#include "engine/object.h"

namespace jl {

class ADSS : public Component {
    JL_COMPONENT(ADSS)
public:
    // = none // run when the host reports a watched rewarded advert; kept until replaced
    std::function<void()> rewardCallback;

    static ADSS* Ins();  // found or made on every access

    void ShowAD_Panel();
    void ShowCustomAd();
    void ShowAD_JL();
    // The rewarded advert: `onReward` runs at the next RVCallBack, once; a host that reports the
    // same advert again pays nothing more until the next request.
    void ShowRewardVideoAd(std::function<void()> onReward);
    // The parents' clear data and cancel account: the host's with a host app; without one the game
    // clears its store and starts again as on a first start (GameDataReset).
    void CleanPackageData();
    void CancelAccount();
    void ShowAD_Test();
    void GameExit();
    void StartGame();

    // Called back by the host; the text is ignored.
    void RVCallBack(std::string arg);
    bool rewardPending() const { return rewardPending_; }

    template <class B>
    static void reflect(B& t) {
        t.property("rewardCallback", [](const ADSS& a) { return static_cast<bool>(a.rewardCallback); })
            .property("rewardPending", [](const ADSS& a) { return a.rewardPending_; })
            .op("ShowAD_Panel", &ADSS::ShowAD_Panel)
            .op("ShowCustomAd", &ADSS::ShowCustomAd)
            .op("ShowAD_JL", &ADSS::ShowAD_JL)
            .op("CleanPackageData", &ADSS::CleanPackageData)
            .op("CancelAccount", &ADSS::CancelAccount)
            .op("ShowAD_Test", &ADSS::ShowAD_Test)
            .op("GameExit", &ADSS::GameExit)
            .op("StartGame", &ADSS::StartGame)
            .hostCallback("RVCallBack", &ADSS::RVCallBack);
    }

private:
    void ShowAD(const std::string& ADName);
    bool rewardPending_ = false;  // an advert was asked for and has not paid yet
};

}  // namespace jl
