/*
 * Runs a reward panel that survives scene loads and keeps its sign-in and stamina progress in the
 * settings store. onStart looks up the child objects, then hooks the buttons and brings sign-in,
 * raffle and stamina up to date, so the lookups must come before the setup steps that use them.
 * From then on button presses, a repeating refill and the per-frame spin step drive it. Sign-in,
 * raffle and stamina purchases go through the ledger, and their screens change only once it
 * reports success.
 */
#include "game/host/AdMore.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

int AdMore::原生count = 0;
bool AdMore::onceGame = true;

namespace {

// The panel that started first; a later one removes itself.
struct LivePanel;
Ref<AdMore>& livePanel() { return staticRef<AdMore, LivePanel>("AdMore.livePanel"); }

const StaticReset staticsReset{[] { AdMore::resetStaticsForRun(); }};

// Direct children first, then depth first through each child in order.
Object* findDeep(Object* parent, const std::string& name) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->name() == name) return parent->child(i);
    for (int i = 0; i < parent->childCount(); ++i)
        if (Object* o = findDeep(parent->child(i), name)) return o;
    return nullptr;
}

void setActive(Object* o, bool on) {
    if (o) o->setActive(on);
}

// The raffle slot of a draw n in 0 .. 100.
int slotOf(int n) {
    // The bands run from the top, so each test needs only its lower bound. Of the 101 draws, 5
    // give slot 1, 10 each give slots 0, 6, 5 and 2, 45 give slot 7, 7 give slot 4 and 4 give slot
    // 3. A draw of 60 fails four tests and lands in slot 2.
    if (n >= 96) return 1;
    if (n >= 86) return 0;
    if (n >= 76) return 6;
    if (n >= 66) return 5;
    if (n >= 56) return 2;
    if (n >= 11) return 7;
    if (n >= 4) return 4;
    return 3;
}

// Callers add in long long and clamp here, so stamina near the limit stops there: 2147483645 plus
// 5 gives 2147483647.
int clampedInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

SettingsStore& store() { return engine().store(); }

}  // namespace

// With onceGame true again, the next panel to start may open the sign-in strip if today is
// unclaimed.
void AdMore::resetStaticsForRun() {
    onceGame = true;
    原生count = 0;
}

void AdMore::reflect(TypeBuilder<AdMore>& b) {
    b.readonly("签到金币", &AdMore::签到金币)
        .readonly("抽奖金币", &AdMore::抽奖金币)
        .readonly("签到", &AdMore::签到)
        .field("抽奖", &AdMore::抽奖)
        .readonly("a", &AdMore::a)
        .staticField("onceGame", &AdMore::onceGame)
        .field("defaultTiLi", &AdMore::defaultTiLi)
        .field("体力Txt", &AdMore::体力Txt)
        .field("金币Txt", &AdMore::金币Txt)
        .staticField("原生count", &AdMore::原生count)
        .readonly("主签到", &AdMore::主签到)
        .readonly("主抽奖", &AdMore::主抽奖)
        .field("curve", &AdMore::curve)
        .field("onStarsPaid", &AdMore::onStarsPaid)
        .readonly("ra", &AdMore::ra)
        .readonly("体力", &AdMore::体力)
        .readonly("isMoving", &AdMore::isMoving)
        .readonly("r", &AdMore::r)
        .readonly("t", &AdMore::t)
        .readonly("targetR", &AdMore::targetR)
        .op("isShow", &AdMore::isShow)
        .op("judgeHaveTiLi", &AdMore::judgeHaveTiLi)
        .op("coinTxtUpdate", &AdMore::coinTxtUpdate);
}

JL_REGISTER(AdMore)

int AdMore::stored(const char* key) const { return store().getInt(key, 0); }

// The strip's claimed days; a stored value outside 0 .. 7 would point outside the seven tiles.
int AdMore::week() const {
    int w = stored("WEEK");
    // Seven is valid: a full strip, which JudgeDay empties on the next unclaimed day. A bad value
    // is only read as 0 here; JudgeDay corrects the store.
    if (w < 0 || w > 7) {
        Log::warning(format("WEEK 的值 {0} 不在 0 到 7 之间，按 0 处理", w));
        return 0;
    }
    return w;
}

Object* AdMore::path(const Ref<Object>& from, const char* p, bool quiet) const {
    Object* o = from ? from->findChild(p) : nullptr;
    if (!o && !quiet) Log::error(format("AdMore: 找不到 {0}", p));
    return o;
}

// A null object is skipped silently; path logs the miss for lookups made through it. makeButton is
// for targets that may have no button yet, such as a tile's glow.
void AdMore::onPress(Object* o, const char* what, std::function<void()> fn, bool makeButton) {
    if (!o) return;
    Button* b = o->getComponent<Button>();
    if (!b && makeButton) b = o->addComponent<Button>();
    if (!b) {
        Log::error(format("AdMore: {0} 没有按钮", what));
        return;
    }
    b->onClick.addListener(this, std::move(fn));
}

void AdMore::onStart() {
    Ref<AdMore>& live = livePanel();
    // Checked before anything is hooked, so a rejected panel adds no button listener, ledger
    // handler or refill timer.
    if (live && live.get() != this) {
        Log::warning("已有一个 AdMore 面板，移除新的这个");
        engine().destroy(gameObject());
        return;
    }
    live = this;
    engine().keepAcrossLoads(gameObject());

    Ref<Object> self(gameObject());
    签到 = path(self, "签到");
    抽奖 = path(self, "抽奖");

    // Once a run, and only while today's claim is still to be made.
    setActive(签到.get(), onceGame && !claimedToday());
    // Cleared even when the strip stayed shut, so a later panel in the same run does not open it
    // either.
    onceGame = false;
    ledger().onChanged(Purse::Stars).add(this, &AdMore::OnStarsChanged);
    主签到 = path(签到, "主签到");
    JudgeDay();
    MarkClaimedDays();

    RaffleSetUp();
    StaminaSetUp();

    // Comes after StaminaSetUp, so a first run's starting stamina is stored before the refill
    // reads it. This call makes up for time away; the repeat matches kRefillPeriodMs.
    Refill();
    invokeRepeating("Refill", [this] { Refill(); }, 120, 120);
    coinTxtUpdate(0);
    onPress(path(self, "主页/金币/金币激励"), "金币激励", [this] { CoinIncentive(); });
    onPress(path(self, "金币不足/金币激励"), "金币激励", [this] { CoinIncentive(); });
}

void AdMore::onUpdate() {
    if (!a) return;
    // Without the copy, SpinStep setting `a` to null would destroy the lambda while it is still
    // running.
    auto step = a;  // the step may clear `a`
    step();
}

void AdMore::isShow(bool show) {
    Object* first = gameObject()->child(0);
    if (!first) throw NullReference("AdMore: the panel has no first child");
    first->setActive(show);
}

// Spends one point if there is one, so true means it is already gone. At 0 nothing is stored and
// the stamina box opens.
bool AdMore::judgeHaveTiLi() {
    int stamina = stored("TiLi");
    if (stamina >= 1) {
        store().setInt("TiLi", stamina - 1);
        Log::info(format("体力 {0}", stamina - 1));
        return true;
    }
    setActive(体力.get(), true);
    return false;
}

// A coin of 0 means read the balance from the store, which is how callers refresh after a payment.
void AdMore::coinTxtUpdate(int coin) {
    if (金币Txt) 金币Txt->text = std::to_string(coin == 0 ? stored("Coin") : coin);
}

void AdMore::staminaTxtUpdate() {
    if (体力Txt) 体力Txt->text = std::to_string(stored("TiLi"));
}

void AdMore::OnStarsChanged(int stars) { coinTxtUpdate(stars); }

void AdMore::CoinIncentive() { ledger().pay(Purse::Stars, "star incentive", ledger().prices().starIncentive, {}, gameObject()); }

// The two forms cannot be confused, as a stamp such as 20240305 is far above 31. The default 0
// fits neither, so a player who has never claimed counts as unclaimed.
bool AdMore::claimedOn(int storedDay, const DateTime& today) {
    if (storedDay >= 1 && storedDay <= 31) return storedDay == today.day;  // the old day-of-month form
    return storedDay == dayStamp(today);
}

bool AdMore::claimedToday() const { return claimedOn(stored("DAY"), deviceClock().localNow()); }

// ---------------------------------------------------------------- sign-in

void AdMore::JudgeDay() {
    if (claimedToday()) {
        Log::info("oldDay");
        MarkClaimedDays();
        return;
    }
    Log::info("isNewDay");
    int raw = stored("WEEK");
    int w = week();
    // A new day after a full strip starts again at 0. The second test also stores 0 for a bad
    // value that week() read as 0, such as -2.
    if (raw >= 7 || w != raw) {
        store().setInt("WEEK", 0);
        w = 0;
    }
    Object* tiles = 主签到.get();
    // With WEEK at 3, tiles 0 to 2 get the claimed mark, while tile 3 glows and opens the claim
    // box.
    for (int i = 0; tiles && i < w; ++i) {
        Object* tile = tiles->child(i);
        if (!tile) break;
        setActive(tile->findChild("guang"), false);
        setActive(tile->findChild("ylq"), true);
    }
    Object* tile = tiles ? tiles->child(w) : nullptr;
    if (!tile) {
        Log::error(format("AdMore: 没有第 {0} 个签到格子", w));
    } else {
        claimTile_ = w;
        Object* glow = tile->findChild("guang");
        setActive(glow, true);
        onPress(glow, "guang", [this] {
            Log::info("一次");
            setActive(path(签到, "领取"), true);
        }, true);
    }
    onPress(path(签到, "领取/双倍领取"), "双倍领取", [this] { SignInClaim(true); });
    onPress(path(签到, "领取/单倍领取"), "单倍领取", [this] { SignInClaim(false); });
}

int AdMore::MarkClaimedDays() {
    Log::info("之前累计签到的天数 " + std::to_string(stored("WEEK")));
    int w = week();
    Object* tiles = 主签到.get();
    for (int i = 0; tiles && i < w; ++i)
        if (Object* tile = tiles->child(i)) setActive(tile->findChild("ylq"), true);
    return w;
}

// With WEEK at 3 this pays the fourth prize, 签到金币[3], doubled if `twice`, and WEEK becomes 4. A
// second press the same day is refused because DAY is already stored.
void AdMore::SignInClaim(bool twice) {
    int n = week() + 1;
    if (n > static_cast<int>(签到金币.size())) {
        Log::warning("本周已签满，不能再领取");
        return;
    }
    if (claimedToday()) {
        Log::warning("今天已经签到过了");
        return;
    }
    MarkClaimedDays();
    // The claim and its stars land together.
    int prize = 签到金币[n - 1] * (twice ? 2 : 1);
    // A failed payment returns before any screen change, so the claim box stays up.
    if (!ledger().paid(Purse::Stars, "star sign-in", prize,
                       SettingsStore::Batch().setInt("DAY", dayStamp(deviceClock().localNow())).setInt("WEEK", n),
                       gameObject()))
        return;
    // WEEK has moved on by now, so the tile comes from claimTile_, noted when its glow was lit.
    if (Object* tile = 主签到 ? 主签到->child(claimTile_) : nullptr) setActive(tile->findChild("guang"), false);
    MarkClaimedDays();
    Log::info("签到成功，奖励处理");
    setActive(path(签到, "签到成功"), true);
    setActive(path(签到, "领取"), false);
    coinTxtUpdate(0);
    onStarsPaid.invoke();
}

// ---------------------------------------------------------------- raffle

void AdMore::RaffleSetUp() {
    主抽奖 = path(抽奖, "主抽奖");
    onPress(path(主抽奖, "关闭"), "关闭", [this] { isMoving = false; });
    onPress(path(主抽奖, "领取"), "领取", [this] { Spin(); });
    onPress(path(抽奖, "领取/双倍领取"), "双倍领取", [this] { RaffleClaim(true); });
    onPress(path(抽奖, "领取/单倍领取"), "单倍领取", [this] { RaffleClaim(false); });
}

// The result is drawn before the wheel turns; SpinStep only brings the wheel round to it.
void AdMore::Spin() {
    if (isMoving) return;
    isMoving = true;
    int n = Random::range(0, 101);
    Log::info("随机到 " + std::to_string(n));
    r = slotOf(n);
    wheel = path(主抽奖, "wheelVideo");
    t = 0;
    // Eight slots of 45 degrees: slot 2 aims at 90, slot 7 at 315.
    targetR = 45.f * static_cast<float>(r);
    int prize = 抽奖金币[static_cast<size_t>(r)];
    Log::info(format("{0}抽奖金币，目标值{1}", prize, targetR));
    Object* label = 抽奖 ? findDeep(抽奖.get(), "Text金币") : nullptr;
    // The panel's coins are shown as stars: the number goes beside a star picture, so the label
    // does not call the prize coins.
    if (BasicText* text = label ? label->getComponent<BasicText>() : nullptr) text->text = std::to_string(prize);
    a = [this] { SpinStep(); };
}

void AdMore::SpinStep() {
    float dt = engine().deltaTime();
    // The curve shapes the speed and t0 / 8 scales it up from 0. At t0 = 4 with e = 0.5 and dt =
    // 0.02, the step is 10000 * 0.02 * 0.5 * 0.5 = 50 degrees.
    float e = curve.evaluate(t / 8.f);
    float t0 = t;
    t += dt;
    RectTransform& rt = wheel->rect();
    rt.setLocalRotation(rt.localRotation() + 10000.f * dt * e * (t0 / 8.f));
    float angle = std::fmod(rt.worldRotation(), 360.f);
    // fmod keeps the sign, so -30 becomes 330 and can be compared with targetR.
    if (angle < 0) angle += 360.f;
    // Half a slot either way counts as reached: 67.5 to 112.5 for slot 2. Outside that span the
    // step keeps running past 8 seconds.
    if (t > 8.f && std::fabs(targetR - angle) <= 22.5f) {
        isMoving = false;
        a = nullptr;
        invoke("ShowRaffleClaim", [this] { setActive(path(抽奖, "领取"), true); }, 2.f);
    }
}

void AdMore::RaffleClaim(bool twice) {
    if (r < 0 || r >= static_cast<int>(抽奖金币.size())) {
        Log::warning("还没有抽奖，无法领取");
        return;
    }
    int prize = 抽奖金币[static_cast<size_t>(r)] * (twice ? 2 : 1);
    if (!ledger().paid(Purse::Stars, "star raffle", prize, {}, gameObject())) return;
    coinTxtUpdate(0);
    setActive(path(抽奖, "领取"), false);
    setActive(path(抽奖, "领取成功"), true);
    onStarsPaid.invoke();
}

// ---------------------------------------------------------------- stamina

void AdMore::StaminaSetUp() {
    Ref<Object> self(gameObject());
    onPress(path(self, "主页/体力/体力激励"), "体力激励", [this] { AddStamina5(); });
    // One batch for the flag and the grant: stored separately, a stop between them could repeat
    // the grant or lose it.
    if (stored("TiLiFirst") == 0)
        store().commit(SettingsStore::Batch().setInt("TiLiFirst", 1).setInt("TiLi", defaultTiLi));
    体力 = path(self, "体力");
    Object* shop = 体力 ? 体力->child(0) : nullptr;
    if (!shop) {
        Log::error("AdMore: 体力 没有子物体");
        return;
    }
    // The return button is found by position, so reordering these children breaks the lookup.
    Object* home = shop->child(0) ? shop->child(0)->child(0) : nullptr;
    if (!home) Log::error("AdMore: 找不到体力的返回按钮");
    onPress(home, "体力返回", [] { engine().loadScene("Home"); });
    onPress(shop->findChild("视频体力"), "视频体力", [this] { AddStamina5(); });
    onPress(shop->findChild("金币体力"), "金币体力", [this] { BuyStamina(); });
}

// Not held to kMaxRefill: 9 becomes 14, and Refill then adds nothing until stamina drops below 10.
void AdMore::AddStamina5() {
    store().setInt("TiLi", clampedInt(static_cast<long long>(stored("TiLi")) + 5));
    staminaTxtUpdate();
}

void AdMore::BuyStamina() {
    int price = ledger().prices().staminaPrice;
    if (ledger().balance(Purse::Stars) < price) {
        setActive(path(Ref<Object>(gameObject()), "金币不足"), true);
        return;
    }
    // The price and the stamina it buys land together.
    if (!ledger().paid(Purse::Stars, "stamina", -price,
                       SettingsStore::Batch().setInt("TiLi", clampedInt(static_cast<long long>(stored("TiLi")) + 1)),
                       gameObject()))
        return;
    coinTxtUpdate(0);
    staminaTxtUpdate();
    setActive(path(体力, "获得体力"), true);
}

namespace {
// The refill clock at the last refill; an unreadable or negative value counts as the default 0.
int64_t beforeTime() {
    std::optional<PrefValue> v = store().get("beforeTime");
    if (!v) return 0;
    // Current milliseconds since 1970 do not fit an int, so Refill writes text; an int entry is
    // still accepted.
    if (const int* i = std::get_if<int>(&*v)) return std::max(*i, 0);
    const std::string& s = std::get<std::string>(*v);
    int64_t ms = 0;
    // The whole text must be used: "12x" leaves p short of the end, and a number too large sets
    // ec.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
    if (ec != std::errc() || p != s.data() + s.size() || ms < 0) {
        Log::warning(format("beforeTime 的值 \"{0}\" 不是有效的数字，按 0 处理", s));
        return 0;
    }
    return ms;
}
}  // namespace

int64_t AdMore::refillClockNow() {
    // Local time since 1970-01-01 00:00 local, both ends read with the zone's rules: a zone change
    // moves it only by how much the two zones' offsets changed since 1970 (usually not at all),
    // where the bare wall clock would step back by the whole difference of the zones.
    DeviceClock& clock = deviceClock();
    int64_t utc = clock.nowUnixMillis();
    // A zone at +120 minutes now and +60 in 1970 adds 3600000 ms; one with equal offsets adds
    // nothing.
    return utc + int64_t(clock.utcOffsetMinutesAt(utc) - clock.utcOffsetMinutesAt(0)) * 60000;
}

void AdMore::Refill() {
    int64_t now = refillClockNow();
    int64_t before = beforeTime();
    // Counts full periods: 5 minutes since the mark gives 2, so a stamina of 4 becomes 6. With no
    // mark, k is huge, so the cap is applied in 64 bits before the cast.
    int64_t k = (now - before) / kRefillPeriodMs;
    Log::info("增加的体力" + std::to_string(k));
    int stamina = stored("TiLi");
    // A clock set back by less than one period also gives k = 0, so the other branch compares the
    // times themselves.
    if (k >= 1 && stamina < kMaxRefill) {
        int refilled = static_cast<int>(std::min<int64_t>(stamina + k, kMaxRefill));
        store().commit(SettingsStore::Batch().setInt("TiLi", refilled).setString("beforeTime", std::to_string(now)));
    } else if (now < before) {
        // The clock reads earlier than the last refill (the autumn night's hour, the clock set back,
        // or a mark stored as the bare wall clock east of Greenwich): count from now, or refills
        // would stop until the clock caught up.
        store().setString("beforeTime", std::to_string(now));
    }
    staminaTxtUpdate();
}

}  // namespace jl
