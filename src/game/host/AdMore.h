// A self-contained reward panel with coins of its own ("Coin", shown as stars; they move through the
// ledger's star purse): a stamina meter that refills one point per two minutes up to 10, a weekly
// sign-in strip of seven days and an eight-slot raffle. Its screen objects and buttons are found by
// name under the panel when it starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/animation_curve.h"
#include "engine/clock.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "game/economy/Ledger.h"

namespace jl {

template <class C>
class TypeBuilder;

class AdMore : public Component {
    JL_COMPONENT(AdMore)
public:
    Ref<Object> 抽奖;        // the child "抽奖"
    int defaultTiLi = 10;    // = 10 // the stamina of a first run
    Ref<BasicText> 体力Txt;  // shows the stamina
    Ref<BasicText> 金币Txt;  // shows the panel's coins
    static int 原生count;    // = 0
    AnimationCurve curve;    // the wheel's speed over normalised time 0 .. 1
    ClickEvent onStarsPaid;  // a sign-in or raffle claim is stored: the scene's celebration

    static constexpr int kMaxRefill = 10;
    static constexpr int64_t kRefillPeriodMs = 120000;
    // The stamina refill clock, in milliseconds: local time since 1970-01-01 00:00 local.
    static int64_t refillClockNow();

    void isShow(bool isShow);
    bool judgeHaveTiLi();
    void coinTxtUpdate(int coin);

    void onStart() override;
    void onUpdate() override;

    static void reflect(TypeBuilder<AdMore>& t);
    static void resetStaticsForRun();  // onceGame and 原生count as at process start

    // "DAY" holds the last claim's local date as yyyymmdd; a value of 1 .. 31 is the day of the month
    // that earlier versions stored.
    static int dayStamp(const DateTime& d) { return d.year * 10000 + d.month * 100 + d.day; }
    static bool claimedOn(int storedDay, const DateTime& today);

private:
    std::array<int, 7> 签到金币 = ledger().prices().starSignIn;
    std::array<int, 8> 抽奖金币 = ledger().prices().starRaffle;
    Ref<Object> 签到;
    std::function<void()> a;  // the raffle spin, run once a frame while set
    static bool onceGame;     // = true at process start
    Ref<Object> 主签到;
    Ref<Object> 主抽奖;
    int ra = 0;
    Ref<Object> 体力;

    // Raffle state.
    bool isMoving = false;
    int r = -1;  // the slot drawn; -1 before the first spin
    Ref<Object> wheel;
    float t = 0;
    float targetR = 0;
    int claimTile_ = -1;  // the tile whose glow opened the sign-in claim box

    void JudgeDay();
    int MarkClaimedDays();
    void SignInClaim(bool twice);
    void RaffleSetUp();
    void Spin();
    void SpinStep();
    void RaffleClaim(bool twice);
    void StaminaSetUp();
    void AddStamina5();
    void BuyStamina();
    void Refill();
    void CoinIncentive();
    void staminaTxtUpdate();
    void OnStarsChanged(int stars);
    bool claimedToday() const;

    int stored(const char* key) const;
    int week() const;
    void onPress(Object* o, const char* what, std::function<void()> fn, bool makeButton = false);
    Object* path(const Ref<Object>& from, const char* p, bool quiet = false) const;
};

}  // namespace jl
