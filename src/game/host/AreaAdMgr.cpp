/*
 * Feeds two independent answers, both started by CreateInstance. The city lookup runs as a
 * routine: RequestAdress builds the URL, GetAddress waits for the reply, and applyAddress sets
 * 是禁区. The holiday half is synchronous: RequestSpecialDay cuts the entries out of holidayMsg and
 * parses them into specialDayList, which IsWorkDay consults. Questions about the present moment go
 * through bjNow and GetDateTime before the hour and weekday are tested. The two "already asked"
 * flags belong to one instance, while the table, its text and the settings are static and shared.
 * Until the lookups finish, the city counts as unrestricted and no date is special.
 */
#include "game/host/AreaAdMgr.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "engine/app_settings.h"
#include "engine/engine.h"
#include "game/host/MyHelper.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(AreaAdMgr)

namespace {

constexpr int64_t kBeijingOffsetMs = 8LL * 3600 * 1000;
constexpr int64_t kDefaultCancelRestrictionTime = 863913600;  // 9999 days

// Milliseconds to whole seconds, halves to even.
int64_t roundToSeconds(int64_t ms) {
    int64_t q = ms / 1000, r = ms % 1000;
    // C++ division truncates toward zero; this turns it into a floor, leaving r within 0 to 999 as
    // the tie test below needs.
    if (r < 0) q -= 1, r += 1000;
    if (r > 500 || (r == 500 && (q & 1))) ++q;
    return q;
}

// 4 gives "04" and 12 gives "12", matching the two-digit months and days of the table's dates.
std::string pad2(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Restores the same values as the initialisers of the statics further down; a default changed in
// one place must be changed in the other too.
const StaticReset staticsReset{[] {
    AreaAdMgr::useRealTime = true;
    AreaAdMgr::cancelRestrictionTime = kDefaultCancelRestrictionTime;
    AreaAdMgr::specialDayList = nullptr;
    AreaAdMgr::holidayMsg = AreaAdMgr::builtInHolidays();
}};

}  // namespace

// ---------------------------------------------------------------- holiday table

const std::string& AreaAdMgr::builtInHolidays() {
    // 2024: 30 days off and 8 make-up working days, keyed by month-day.
    static const std::string table =
    R"({"code":0,"holiday":{)"
    R"("01-01":{"holiday":true,"name":"元旦","wage":3,"date":"2024-01-01"},)"
    R"("02-04":{"holiday":false,"name":"春节前补班","wage":1,"date":"2024-02-04","after":false,"target":"春节"},)"
    R"("02-10":{"holiday":true,"name":"春节","wage":3,"date":"2024-02-10"},)"
    R"("02-11":{"holiday":true,"name":"春节","wage":3,"date":"2024-02-11"},)"
    R"("02-12":{"holiday":true,"name":"春节","wage":3,"date":"2024-02-12"},)"
    R"("02-13":{"holiday":true,"name":"春节","wage":2,"date":"2024-02-13"},)"
    R"("02-14":{"holiday":true,"name":"春节","wage":2,"date":"2024-02-14"},)"
    R"("02-15":{"holiday":true,"name":"春节","wage":2,"date":"2024-02-15"},)"
    R"("02-16":{"holiday":true,"name":"春节","wage":2,"date":"2024-02-16"},)"
    R"("02-17":{"holiday":true,"name":"春节","wage":2,"date":"2024-02-17"},)"
    R"("02-18":{"holiday":false,"name":"春节后补班","wage":1,"date":"2024-02-18","after":true,"target":"春节"},)"
    R"("04-04":{"holiday":true,"name":"清明节","wage":3,"date":"2024-04-04"},)"
    R"("04-05":{"holiday":true,"name":"清明节","wage":2,"date":"2024-04-05"},)"
    R"("04-06":{"holiday":true,"name":"清明节","wage":2,"date":"2024-04-06"},)"
    R"("04-07":{"holiday":false,"name":"清明节后补班","wage":1,"date":"2024-04-07","after":true,"target":"清明节"},)"
    R"("04-28":{"holiday":false,"name":"劳动节前补班","wage":1,"date":"2024-04-28","after":false,"target":"劳动节"},)"
    R"("05-01":{"holiday":true,"name":"劳动节","wage":3,"date":"2024-05-01"},)"
    R"("05-02":{"holiday":true,"name":"劳动节","wage":2,"date":"2024-05-02"},)"
    R"("05-03":{"holiday":true,"name":"劳动节","wage":2,"date":"2024-05-03"},)"
    R"("05-04":{"holiday":true,"name":"劳动节","wage":2,"date":"2024-05-04"},)"
    R"("05-05":{"holiday":true,"name":"劳动节","wage":2,"date":"2024-05-05"},)"
    R"("05-11":{"holiday":false,"name":"劳动节后补班","wage":1,"date":"2024-05-11","after":true,"target":"劳动节"},)"
    R"("06-08":{"holiday":true,"name":"端午节","wage":2,"date":"2024-06-08"},)"
    R"("06-09":{"holiday":true,"name":"端午节","wage":2,"date":"2024-06-09"},)"
    R"("06-10":{"holiday":true,"name":"端午节","wage":3,"date":"2024-06-10"},)"
    R"("09-14":{"holiday":false,"name":"中秋节前补班","wage":1,"date":"2024-09-14","after":false,"target":"中秋节"},)"
    R"("09-15":{"holiday":true,"name":"中秋节","wage":2,"date":"2024-09-15"},)"
    R"("09-16":{"holiday":true,"name":"中秋节","wage":2,"date":"2024-09-16"},)"
    R"("09-17":{"holiday":true,"name":"中秋节","wage":3,"date":"2024-09-17"},)"
    R"("09-29":{"holiday":false,"name":"国庆节前补班","wage":1,"date":"2024-09-29","after":false,"target":"国庆节"},)"
    R"("10-01":{"holiday":true,"name":"国庆节","wage":3,"date":"2024-10-01"},)"
    R"("10-02":{"holiday":true,"name":"国庆节","wage":3,"date":"2024-10-02"},)"
    R"("10-03":{"holiday":true,"name":"国庆节","wage":3,"date":"2024-10-03"},)"
    R"("10-04":{"holiday":true,"name":"国庆节","wage":2,"date":"2024-10-04"},)"
    R"("10-05":{"holiday":true,"name":"国庆节","wage":2,"date":"2024-10-05"},)"
    R"("10-06":{"holiday":true,"name":"国庆节","wage":2,"date":"2024-10-06"},)"
    R"("10-07":{"holiday":true,"name":"国庆节","wage":2,"date":"2024-10-07"},)"
    R"("10-12":{"holiday":false,"name":"国庆节后补班","wage":1,"date":"2024-10-12","after":true,"target":"国庆节"})"
    R"(}})";
    return table;
}

bool AreaAdMgr::useRealTime = true;
int64_t AreaAdMgr::cancelRestrictionTime = kDefaultCancelRestrictionTime;
std::shared_ptr<SpecialDayList> AreaAdMgr::specialDayList;
// The table is a function-local static, built on the first call, so this initialiser does not
// depend on the order in which other globals are set up.
std::string AreaAdMgr::holidayMsg = AreaAdMgr::builtInHolidays();

// Compares text, so a date of 4 February 2024 looks for "2024-02-04" and the year has to match
// too. The first of any duplicates wins. The result points into specialDays and is valid only
// while that vector lives unchanged.
const SpecialDay* SpecialDayList::FindInfo(const DateTime& date) const {
    std::string key = std::to_string(date.year) + "-" + pad2(date.month) + "-" + pad2(date.day);
    for (auto& d : specialDays)
        if (d.date == key) return &d;
    return nullptr;
}

// Takes seconds, as bjNow returns them, and converts them to a calendar date first.
const SpecialDay* SpecialDayList::FindInfo(int64_t timestemp) const { return FindInfo(AreaAdMgr::GetDateTime(timestemp)); }

// The returned views point into the caller's text, which must outlive them. In the built-in table
// the outer object opens with "code" and so is not matched, but each day's inner object is. Given
// {"holiday":true},{"holiday":false} the result is {"holiday":true}, with its comma, then
// {"holiday":false} without one.
std::vector<std::string_view> AreaAdMgr::holidayEntries(std::string_view text) {
    // The pattern's "[^}]*" cannot pass a brace, so each match runs from an opening to the first
    // closing brace after it; an opening with no brace after it means no later one has one either.
    static constexpr std::string_view open = R"({"holiday")";
    std::vector<std::string_view> out;
    size_t pos = 0;
    while ((pos = text.find(open, pos)) != std::string_view::npos) {
        size_t end = text.find('}', pos + open.size());
        if (end == std::string_view::npos) break;
        ++end;
        // The comma stays with its entry, so RequestSpecialDay can join the pieces into an array
        // without adding separators. The last entry is followed by a brace instead, so no comma is
        // left dangling before the closing bracket.
        if (end < text.size() && text[end] == ',') ++end;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Runs once per instance, though the list it fills is shared: a new instance parses holidayMsg
// again and replaces the list. Changing holidayMsg after the first call has no effect through the
// same instance.
void AreaAdMgr::RequestSpecialDay() {
    if (gotSpecialDayInfo) return;
    std::string json = R"({"specialDays":[)";
    for (std::string_view entry : holidayEntries(holidayMsg)) json += entry;
    json += "]}";
    auto list = std::make_shared<SpecialDayList>();
    // The false argument turns exceptions off, so malformed text comes back as a discarded value.
    // The list then stays empty but is still installed, and the flag below prevents another
    // attempt.
    Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded()) Log::error("The holiday table is not valid JSON; no holidays are known");
    else Codec<SpecialDayList>::read(*list, parsed, ReadContext{});
    // This can free the previous list, so a pointer obtained from FindInfo must not be kept across
    // the call.
    specialDayList = std::move(list);
    gotSpecialDayInfo = true;
}

// ---------------------------------------------------------------- IP lookup

const std::vector<std::string>& AreaAdMgr::restrictedCities() {
    static const std::vector<std::string> cities = {"深圳市", "成都市", "南京市"};
    return cities;
}

// A replacement for a destroyed instance starts with its flags false, so it has to ask for the
// city and parse the table again.
AreaAdMgr* AreaAdMgr::Ins() { return MyHelper::Create<AreaAdMgr>(); }

// "host", "host/" and "host//" all become "host/getIp", and "host/getIp" is returned as it is.
std::string AreaAdMgr::ipUrl(const std::string& endpoint) {
    if (endpoint.empty()) return {};
    std::string base = endpoint;
    const std::string path = IpPath;
    if (base.size() >= path.size() && base.compare(base.size() - path.size(), path.size(), path) == 0) return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

// The flag is set whether or not a request could be started, so an empty endpoint or a failed
// request is not tried again on this instance.
void AreaAdMgr::RequestAdress() {
    if (!禁区判断) {
        std::string url = ipUrl(appSettings().ipEndpoint);
        if (url.empty()) Log::error("Failed to get city address: no IP-location endpoint is set");
        else startRoutine(GetAddress(std::move(url)));
    }
    禁区判断 = true;
}

// The URL is taken by value because the coroutine outlives the caller's statement; a reference
// parameter could dangle after the first suspension.
Routine AreaAdMgr::GetAddress(std::string url) {
    struct Reply {
        bool done = false, ok = false;
        std::string text;
    };
    // Shared between the routine and the web callback, so an answer that arrives after the routine
    // has gone still writes to live memory.
    auto reply = std::make_shared<Reply>();
    engine().web().get(url, [reply](bool ok, const std::string& text) {
        reply->done = true;
        reply->ok = ok;
        reply->text = text;
    });
    // Named, not a temporary inside the co_await: g++ 12 destroys such a closure twice.
    std::function<bool()> answered = [reply] { return reply->done; };
    co_await WaitUntil(answered);
    // A failed request returns before applyAddress, leaving 是禁区 as it was.
    if (!reply->ok) {
        Log::error("Failed to get city address: " + reply->text);
        co_return;
    }
    applyAddress(reply->text);
}

// Only the city decides, and it must equal a list entry exactly, including the final "市": "深圳市"
// matches but "深圳" does not. An answer without a city matches nothing and clears the flag, whereas
// one that is not JSON leaves it untouched.
void AreaAdMgr::applyAddress(const std::string& body) {
    Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        Log::error("Failed to read city address: the answer is not JSON");
        return;
    }
    // Keys that are missing or of another type keep their empty values.
    AddressResponseBody response;
    Codec<AddressResponseBody>::read(response, parsed, ReadContext{});
    Log::info(response.data.city);
    auto& cities = restrictedCities();
    是禁区 = std::find(cities.begin(), cities.end(), response.data.city) != cities.end();
}

// May be called repeatedly: each step is guarded by its own flag, and neither needs the other's
// result.
void AreaAdMgr::CreateInstance() {
    RequestAdress();
    RequestSpecialDay();
}

// ---------------------------------------------------------------- Beijing time

int32_t AreaAdMgr::GetTimeStamp(const DateTime& dt) {
    int64_t s = roundToSeconds(dt.toEpochMillis() - kBeijingOffsetMs);
    return static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t AreaAdMgr::bjNow() { return GetTimeStamp(deviceClock().localNow()); }

// Expects seconds. With a device offset of 480 minutes it adds back the 28,800,000 ms that
// GetTimeStamp took off, so the two are inverses to the whole second.
DateTime AreaAdMgr::GetDateTime(int64_t timeStamp) {
    int64_t epochLocalMs = static_cast<int64_t>(deviceClock().utcOffsetMinutesAt(0)) * 60000;
    return DateTime::fromEpochMillis(epochLocalMs + timeStamp * 1000);
}

// Surrounding blanks and a leading plus are accepted, so " +60 " reads as 60. Empty, partly
// numeric ("12a") or overflowing text is logged and treated as timestamp 0.
DateTime AreaAdMgr::GetDateTime(const std::string& timeStamp) {
    size_t b = timeStamp.find_first_not_of(" \t\r\n"), e = timeStamp.find_last_not_of(" \t\r\n");
    int64_t v = 0;
    if (b != std::string::npos) {
        const char* first = timeStamp.data() + b;
        const char* last = timeStamp.data() + e + 1;
        // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
        if (*first == '+') ++first;
        auto r = std::from_chars(first, last, v);
        // Requiring the parse to end at the last character is what rejects trailing text such as
        // the "a" of "12a".
        if (r.ec == std::errc() && r.ptr == last) return GetDateTime(v);
    }
    Log::error(format("Not a timestamp: \"{0}\"", timeStamp));
    return GetDateTime(int64_t{0});
}

// Free from 20:00 up to 06:59; 07:00 is the first working hour and 19:59 the last working minute.
bool AreaAdMgr::IsFreeTime(const DateTime& dateTime) { return dateTime.hour < 7 || dateTime.hour >= 20; }
bool AreaAdMgr::IsFreeTime(int64_t timeStemp) { return IsFreeTime(GetDateTime(timeStemp)); }

bool AreaAdMgr::IsWeekendIn(const DateTime& dateTime) {
    // Days count from Sunday as 0, so 6 is Saturday.
    int d = dateTime.dayOfWeek();
    return d == 0 || d == 6;
}
bool AreaAdMgr::IsWeekendIn(int64_t timeStemp) { return IsWeekendIn(GetDateTime(timeStemp)); }

// Reads the clock once so that both tests judge the same moment. Holidays play no part here;
// IsWorkDay adds them. A timestamp of 0 is taken as no usable time and answers false, just as
// IsWeekend does.
bool AreaAdMgr::InFreeTime() {
    int64_t t = bjNow();
    if (t == 0) return false;
    DateTime d = GetDateTime(t);
    return IsFreeTime(d) || IsWeekendIn(d);
}

bool AreaAdMgr::IsWeekend() {
    int64_t t = bjNow();
    if (t == 0) return false;
    return IsWeekendIn(GetDateTime(t));
}

// Judges the moment, not the whole day: a weekday at 21:00 gives false. A timestamp of 0 gives
// true, consistent with InFreeTime's false.
bool AreaAdMgr::IsWorkDay() const {
    int64_t t = bjNow();
    if (t == 0) return true;
    DateTime d = GetDateTime(t);
    // Before the table is parsed no day is special.
    const SpecialDay* e = specialDayList ? specialDayList->FindInfo(d) : nullptr;
    // An entry overrides the weekday but not the hour. Sunday 2024-02-04 is a make-up day, so
    // 10:00 gives true although it is a weekend; Monday 2024-02-12 is a holiday and gives false at
    // any hour.
    if (e) return !IsFreeTime(d) && !e->holiday;
    return !InFreeTime();
}

}  // namespace jl
