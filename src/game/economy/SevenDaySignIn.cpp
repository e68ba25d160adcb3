/*
 * Runs the sign-in panel from day marks and dates kept in the settings store. Start-up works out
 * the day to claim from the marks, then brings the tiles, the marks and the button in line with
 * it. A press passes several refusals, commits the claim and its coins through the ledger, and
 * only then changes the tile, the day and the button. The marks decide which day is next, the
 * dates when it may be claimed.
 */
#include "game/economy/SevenDaySignIn.h"

#include <algorithm>
#include <charconv>

#include "game/economy/Ledger.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(SevenDaySignIn)

namespace {
// A tile's name as its day number: an optional sign and decimal digits, nothing else.
bool parseDayName(const std::string& name, int* day) {
    const char* b = name.data();
    const char* e = b + name.size();
    // from_chars takes a minus sign but not a plus, so a leading plus is stepped over here.
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    auto [p, ec] = std::from_chars(b, e, *day);
    // Both tests are needed: "3a" converts to 3 without an error but leaves p short of the end.
    return ec == std::errc() && p == e;
}

Object* directChild(const Object* parent, std::string_view name) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->name() == name) return parent->child(i);
    return nullptr;
}
}  // namespace

void SevenDaySignIn::onStart() {
    std::vector<Object*> tiles;
    Object* parent = parentObject.operator->();
    parent->walk([&](const Object& o) {
        if (!o.activeInHierarchy()) return false;
        // Names that are not day numbers are dropped later, in UpdateSignInStatus. An inactive
        // tile is not gathered, so its stored mark stays as it is.
        if (&o != parent) tiles.push_back(const_cast<Object*>(&o));
        return true;
    });
    // The day must be known before the tiles are updated, because that step writes the marks back:
    // with currentDay still at 1 it would store 0 over days already claimed.
    currentDay = GetLastSignedInDay();
    UpdateSignInStatus(tiles);
    if (signInButton) signInButton->onClick.addListener(this, [this] { OnSignInButtonClick(); });
    UpdateSignInButton();
    Log::info("Current Day: " + std::to_string(currentDay));
}

int SevenDaySignIn::GetLastSignedInDay() {
    // Searching down from 7 lets the highest mark win over gaps: with only Day3 set the result is
    // 4, and UpdateSignInStatus then marks the tiles of days 1 and 2 as claimed too.
    for (int n = 7; n >= 1; --n)
        if (engine().store().getInt(dayKey(n), 0) == 1) return n + 1;
    return 1;
}

void SevenDaySignIn::UpdateSignInStatus(const std::vector<Object*>& tiles) {
    for (Object* tile : tiles) {
        int n = 0;
        if (tile && parseDayName(tile->name(), &n)) SetSignInState(tile, n < currentDay, n);
    }
}

void SevenDaySignIn::ShowSignInState(Object* dayObject, bool isSignedIn) {
    if (Object* icon = directChild(dayObject, "Icon")) icon->setActive(!isSignedIn);
    if (Object* seal = directChild(dayObject, "Seal")) seal->setActive(isSignedIn);
    if (Object* caption = directChild(dayObject, "RewardTxt")) caption->setActive(!isSignedIn);
}

void SevenDaySignIn::SetSignInState(Object* dayObject, bool isSignedIn, int dayIndex) {
    if (!dayObject) throw NullReference("the day tile is not set");
    ShowSignInState(dayObject, isSignedIn);
    engine().store().setInt(dayKey(dayIndex), isSignedIn ? 1 : 0);
    engine().store().save();
}

Object* SevenDaySignIn::GetChildByName(const std::string& dayName) { return directChild(parentObject.operator->(), dayName); }

DateTime SevenDaySignIn::readDate(const char* key) {
    std::optional<PrefValue> v = engine().store().get(key);
    if (!v) return DateTime{};
    const std::string* text = std::get_if<std::string>(&*v);
    if (!text) {
        Log::error(format("The stored {0} is a number, not a date; it counts as no sign-in", key));
        return DateTime{};
    }
    if (text->empty()) return DateTime{};
    std::optional<DateTime> d = DateTime::parseIso(*text);
    if (!d) {
        Log::error(format("The stored {0} \"{1}\" is not a date; it counts as no sign-in", key, *text));
        return DateTime{};
    }
    return d->date();
}

void SevenDaySignIn::writeDate(const char* key, const DateTime& date) {
    engine().store().setString(key, date.date().isoDate());
    engine().store().save();
}

DateTime SevenDaySignIn::GetFirstSignInDate() { return readDate(FirstSignInDateKey); }
void SevenDaySignIn::SetFirstSignInDate(const DateTime& date) { writeDate(FirstSignInDateKey, date); }
DateTime SevenDaySignIn::GetLastSignInDate() { return readDate(LastSignInDateKey); }
void SevenDaySignIn::SetLastSignInDate(const DateTime& date) { writeDate(LastSignInDateKey, date); }

bool SevenDaySignIn::CanSignInToday() {
    DateTime first = GetFirstSignInDate();
    if (first == DateTime{}) return currentDay == 1;
    // Day 1 claimed on 4 February makes day 3 due from 6 February (2 days passed, 2 needed).
    // Missed days do not break the series, as a later date only raises the count; a clock set
    // before the first claim gives a negative count, and nothing is due.
    int64_t days = today().daysSinceEpoch() - first.daysSinceEpoch();
    return days >= currentDay - 1;
}

bool SevenDaySignIn::claimed(int day) { return day > 7 || engine().store().getInt(dayKey(day), 0) == 1; }

void SevenDaySignIn::UpdateSignInButton() {
    bool can = CanSignInToday() && !claimed(currentDay);
    signInButtonText->text = can ? "领取" : "已领取";
    signInButton->interactable = can;
}

int SevenDaySignIn::rewardFor(int dayIndex) {
    const auto& days = ledger().prices().signIn;
    return days[static_cast<size_t>(std::clamp(dayIndex, 1, static_cast<int>(days.size())) - 1)];
}

void SevenDaySignIn::logReward(int dayIndex) {
    if (dayIndex <= 6) Log::info("奖励: 普通奖励 " + std::to_string(dayIndex) + "天");
    else Log::info("奖励: 第七天特别奖励！");
}

void SevenDaySignIn::OnSignInButtonClick() {
    DateTime now = today();
    // Needed besides CanSignInToday, which counts from the first claim: with day 1 claimed on 4
    // February and day 2 on 10 February, day 3 is already due by that count, and only the last
    // date holds it back that day.
    if (now == GetLastSignInDate()) {
        Log::info("今天已经签到过了，不能重复签到！");
        return;
    }
    if (!CanSignInToday()) {
        Log::info("还没有到签到下一天的时间！");
        return;
    }
    Object* tile = GetChildByName(std::to_string(currentDay));
    if (!tile) {
        Log::warning(format("No day tile named {0}: nothing to claim", currentDay));
        return;
    }
    // Day 7 stays the next day once claimed; claiming it again would pay its 2000 coins every day.
    if (claimed(currentDay)) {
        Log::warning(format("Day {0} has already been claimed", currentDay));
        return;
    }
    // The claim mark, its dates and its coins land together: a day marked without the first date
    // would leave the series unable to move on, a mark without the last date would let the day pay
    // twice, and a mark without the coins would lose the reward.
    SettingsStore::Batch claim;
    claim.setInt(dayKey(currentDay), 1);
    if (currentDay == 1) claim.setString(FirstSignInDateKey, now.isoDate());
    claim.setString(LastSignInDateKey, now.isoDate());
    if (!ledger().paid(Purse::Coins, "sign-in day " + std::to_string(currentDay), rewardFor(currentDay), claim, gameObject()))
        return;  // logged and shown; nothing is claimed or paid
    // The commit has already stored the mark, so only the pictures change here; SetSignInState
    // would write it again.
    ShowSignInState(tile, true);
    logReward(currentDay);
    // After day 7 the value stays 7 and claimed(7) keeps the button off; the next start-up
    // computes 8, for which claimed also answers true.
    currentDay = std::clamp(currentDay + 1, 1, 7);
    UpdateSignInButton();
    Log::info("签到成功！");
    onClaimed.invoke();
}

}  // namespace jl
