// The region and holiday gate: the built-in 2024 table, Beijing-time arithmetic on an injected device
// clock, the current answers, and the IP lookup against a fake web service.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/app_settings.h"
#include "engine/clock.h"
#include "game/host/AreaAdMgr.h"
#include "scene/reflect.h"
#include "support/host_fixture.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// Wall-clock time with midnight as the default; what instant it means depends on the offset of the
// clock it is given to.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) { return {y, mo, d, h, mi, s, ms}; }

// One world per case: its own gate, a clock at noon on 2 January 2024 in UTC+8, and a fake web
// service whose requests wait until a test answers them. Most tests set another time through
// now().
struct GateWorld : HostWorld {
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(at(2024, 1, 2, 12), 480);
    // Declared after clock because it takes it; members are built in order of declaration and
    // destroyed in reverse.
    ScopedDeviceClock scoped{clock};
    std::shared_ptr<FakeWebRequests> web = std::make_shared<FakeWebRequests>();
    // The settings are shared by the whole process. This copy is taken before the constructor body
    // changes the endpoint, and the destructor puts it back.
    AppSettings saved = appSettings();
    GateWorld() {
        e.setWeb(web);
        scenes({"Entry"});
        appSettings().ipEndpoint = "https://ip.example";
    }
    ~GateWorld() { appSettings() = saved; }
    AreaAdMgr* gate() { return AreaAdMgr::Ins(); }
    void now(const DateTime& local) { clock->set(local); }
};

// ---------------------------------------------------------------- holiday table

TEST(HolidayTable, HolidsThe38DaysOf2024) {
    // The 38 entries are 30 days off and 8 make-up workdays. A day off pays double or triple wage,
    // a make-up day plain wage.
    GateWorld w;
    w.gate()->RequestSpecialDay();
    ASSERT_TRUE(AreaAdMgr::specialDayList);
    auto& days = AreaAdMgr::specialDayList->specialDays;
    ASSERT_EQ(days.size(), 38u);
    int off = 0;
    std::set<std::string> dates;
    for (auto& d : days) {
        auto dt = DateTime::parseIso(d.date);
        ASSERT_TRUE(dt) << d.date;
        EXPECT_EQ(dt->year, 2024);
        // insert() reports false for a date that is already in the set, which is how a duplicate
        // shows up.
        EXPECT_TRUE(dates.insert(d.date).second) << "twice: " << d.date;
        EXPECT_FALSE(d.name.empty());
        if (d.holiday) {
            ++off;
            EXPECT_TRUE(d.wage == 2 || d.wage == 3) << d.date;
        } else {
            EXPECT_EQ(d.wage, 1) << d.date;
            // Day 0 is Sunday and 6 Saturday. A make-up day can only turn a weekend into work; on
            // a weekday the entry would change nothing.
            int dow = dt->dayOfWeek();
            EXPECT_TRUE(dow == 0 || dow == 6) << "a make-up day on a weekday: " << d.date;
        }
    }
    EXPECT_EQ(off, 30);
    EXPECT_EQ(days.front().date, "2024-01-01");
    EXPECT_EQ(days.back().date, "2024-10-12");
    EXPECT_TRUE(w.gate()->gotSpecialDayInfo);
}

TEST(HolidayTable, TheNamedExamplesAndHolidays) {
    GateWorld w;
    w.gate()->RequestSpecialDay();
    auto& list = *AreaAdMgr::specialDayList;
    // One minute before midnight still finds the entry: the lookup compares the date and ignores
    // the time of day.
    const SpecialDay* newYear = list.FindInfo(at(2024, 1, 1, 23, 59));
    ASSERT_TRUE(newYear);
    EXPECT_EQ(newYear->name, "元旦");
    EXPECT_TRUE(newYear->holiday);
    EXPECT_EQ(newYear->wage, 3);
    const SpecialDay* makeUp = list.FindInfo(at(2024, 2, 4));
    ASSERT_TRUE(makeUp);
    EXPECT_EQ(makeUp->name, "春节前补班");
    EXPECT_FALSE(makeUp->holiday);
    EXPECT_EQ(makeUp->wage, 1);
    EXPECT_FALSE(makeUp->after);
    std::map<std::string, int> daysOff;
    for (auto& d : list.specialDays)
        if (d.holiday) ++daysOff[d.name];
    // The lengths add up to the 30 days off: 1 + 8 + 3 + 5 + 3 + 3 + 7.
    EXPECT_EQ(daysOff, (std::map<std::string, int>{{"元旦", 1}, {"春节", 8}, {"清明节", 3}, {"劳动节", 5},
                                                    {"端午节", 3}, {"中秋节", 3}, {"国庆节", 7}}));
    EXPECT_EQ(list.FindInfo(at(2024, 3, 1)), nullptr);
    EXPECT_EQ(list.FindInfo(at(2025, 1, 1)), nullptr) << "other years are not in the table";
}

TEST(HolidayTable, ParsedOnceFromWhateverTheTableSaysWithUnknownKeysIgnored) {
    GateWorld w;
    // Has to be replaced before the first request, which is the moment the text is parsed.
    AreaAdMgr::holidayMsg =
        R"({"code":0,"holiday":{"05-01":{"holiday":true,"name":"A","wage":3,"date":"2030-05-01","rest":4},)"
        R"("05-11":{"holiday":false,"name":"B","wage":1,"date":"2030-05-11","after":true,"target":"A"}}})";
    AreaAdMgr* g = w.gate();
    g->RequestSpecialDay();
    auto& days = AreaAdMgr::specialDayList->specialDays;
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].rest, 4);
    EXPECT_TRUE(days[1].after);
    EXPECT_EQ(days[1].date, "2030-05-11");
    // Holds the list itself, so the comparison below shows that it is the same object and not a
    // new one with equal content.
    auto first = AreaAdMgr::specialDayList;
    AreaAdMgr::holidayMsg = R"({"code":0,"holiday":{}})";
    g->RequestSpecialDay();
    EXPECT_EQ(AreaAdMgr::specialDayList, first) << "a second request does nothing";
}

// The broken word spoils the whole text, so no entry is kept. The list still exists, which lets
// later lookups find nothing instead of meeting a null pointer.
TEST(HolidayTable, ABrokenTableLeavesAnEmptyListAndAnError) {
    GateWorld w;
    AreaAdMgr::holidayMsg = R"({"code":0,"holiday":{"01-01":{"holiday":tru,"date":"2024-01-01"}}})";
    w.gate()->RequestSpecialDay();
    ASSERT_TRUE(AreaAdMgr::specialDayList);
    EXPECT_TRUE(AreaAdMgr::specialDayList->specialDays.empty());
    EXPECT_TRUE(w.log.contains(LogLevel::Error, "holiday table"));
}

// The timestamp is first turned into a date on the device's calendar, then looked up. 8 October is
// the first day after the holiday and has no entry.
TEST(HolidayTable, FindInfoByTimestampUsesTheDeviceCalendar) {
    GateWorld w;
    w.gate()->RequestSpecialDay();
    auto& list = *AreaAdMgr::specialDayList;
    int64_t nationalDay = AreaAdMgr::GetTimeStamp(at(2024, 10, 1, 10));
    ASSERT_TRUE(list.FindInfo(nationalDay));
    EXPECT_EQ(list.FindInfo(nationalDay)->name, "国庆节");
    EXPECT_EQ(list.FindInfo(AreaAdMgr::GetTimeStamp(at(2024, 10, 8, 10))), nullptr);
}

// ---------------------------------------------------------------- Beijing time

TEST(BeijingTime, TimestampsCountFromEightOClockOnNewYearsDay1970) {
    GateWorld w;
    struct Case {
        DateTime local;
        int32_t expected;
    };
    // A timestamp is the wall clock less 08:00 on 1 January 1970, in whole seconds. Midnight that
    // day is 8 * 3600 = 28800 seconds before zero. Halves go to the even second: 0.5 and -0.5 give
    // 0, while 1.5 gives 2.
    const std::vector<Case> cases = {
        {at(1970, 1, 1, 8), 0},
        {at(1970, 1, 1, 0), -28800},
        {at(2024, 10, 1, 10), 1727748000},   // 2024-10-01T02:00Z
        {at(1970, 1, 1, 8, 0, 0, 499), 0},
        {at(1970, 1, 1, 8, 0, 0, 500), 0},  // halves to even
        {at(1970, 1, 1, 8, 0, 1, 500), 2},
        {at(1970, 1, 1, 8, 0, 0, 501), 1},
        {at(1970, 1, 1, 7, 59, 59, 500), 0},
        {at(2038, 1, 19, 11, 14, 7), INT32_MAX},
        {at(2100, 1, 1), INT32_MAX},  // past the 32-bit range: held at its end
    };
    for (auto& c : cases) EXPECT_EQ(AreaAdMgr::GetTimeStamp(c.local), c.expected) << c.local.isoDateTime(0);
}

TEST(BeijingTime, OnAUtcPlus8DeviceTimestampsAreUnixTimeAndRoundTrip) {
    GateWorld w;
    w.now(at(2024, 2, 4, 10, 30, 15));
    // The eight hours subtracted are this device's own offset, so the result equals Unix time
    // here; with another offset the two differ.
    EXPECT_EQ(AreaAdMgr::bjNow(), w.clock->nowUnixMillis() / 1000);
    EXPECT_EQ(AreaAdMgr::GetDateTime(AreaAdMgr::bjNow()), at(2024, 2, 4, 10, 30, 15));
    EXPECT_EQ(AreaAdMgr::GetDateTime(std::string("1727748000")), at(2024, 10, 1, 10));
    // Blanks around the number are accepted, and so is a minus sign.
    EXPECT_EQ(AreaAdMgr::GetDateTime(std::string(" -28800 ")), at(1970, 1, 1));
}

TEST(BeijingTime, ATextThatIsNoNumberIsAnError) {
    GateWorld w;
    for (const char* bad : {"", "12a", "1.5", "abc", "99999999999999999999999"}) {
        // Cleared for each text, so that the error found below belongs to this one.
        w.log.clear();
        // A refused text gives the date of timestamp 0. That covers trailing letters, a fraction
        // and a number too long for 64 bits.
        EXPECT_EQ(AreaAdMgr::GetDateTime(std::string(bad)), AreaAdMgr::GetDateTime(int64_t{0})) << bad;
        EXPECT_TRUE(w.log.contains(LogLevel::Error, "Not a timestamp")) << bad;
    }
}

// Free hours run up to 07:00 and again from 20:00, with 07:00 itself outside and 20:00 inside. The
// two answers are independent here: noon on a Saturday is a weekend but not free time.
TEST(BeijingTime, FreeHoursAndWeekendsOfADate) {
    struct Case {
        DateTime dt;
        bool free, weekend;
    };
    const std::vector<Case> cases = {
        {at(2025, 3, 4, 6, 59, 59), true, false}, {at(2025, 3, 4, 7), false, false},
        {at(2025, 3, 4, 19, 59, 59), false, false}, {at(2025, 3, 4, 20), true, false},
        {at(2025, 3, 8, 12), false, true},       {at(2025, 3, 9, 12), false, true},
        {at(2025, 3, 10, 0), true, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(AreaAdMgr::IsFreeTime(c.dt), c.free) << c.dt.isoDateTime(480);
        EXPECT_EQ(AreaAdMgr::IsWeekendIn(c.dt), c.weekend) << c.dt.isoDateTime(480);
    }
    GateWorld w;  // the timestamp forms read the date on the device's calendar
    int64_t sat = AreaAdMgr::GetTimeStamp(at(2025, 3, 8, 21));
    EXPECT_TRUE(AreaAdMgr::IsFreeTime(sat));
    EXPECT_TRUE(AreaAdMgr::IsWeekendIn(sat));
    EXPECT_FALSE(AreaAdMgr::IsWeekendIn(AreaAdMgr::GetTimeStamp(at(2025, 3, 10, 21))));
}

// ---------------------------------------------------------------- current answers

struct Answer {
    // What the device's clock shows when the three questions are asked; on a device outside UTC+8
    // the gate reads a different hour from it.
    DateTime local;
    bool inFreeTime, isWeekend, isWorkDay;
};

// Moves the clock to each case and asks all three questions at that moment. The table isn't
// requested here, so a caller that wants holidays must do that first.
void expectAnswers(GateWorld& w, const std::vector<Answer>& cases) {
    for (auto& c : cases) {
        w.now(c.local);
        // Used in failure messages only; the fixed clock has one offset, so any instant will do.
        std::string when = c.local.isoDateTime(w.clock->utcOffsetMinutesAt(0));
        EXPECT_EQ(AreaAdMgr::InFreeTime(), c.inFreeTime) << when;
        EXPECT_EQ(AreaAdMgr::IsWeekend(), c.isWeekend) << when;
        EXPECT_EQ(w.gate()->IsWorkDay(), c.isWorkDay) << when;
    }
}

// InFreeTime() is true in free hours and on any weekend, even a worked one, and ignores holidays.
// IsWorkDay() lets a table entry overrule the weekday and then still asks for working hours:
// Sunday 4 February is a workday at 10:00 but not at 21:00.
TEST(AreaAdMgrNow, HolidaysAndMakeUpDaysOnAUtcPlus8Device) {
    GateWorld w;
    w.gate()->RequestSpecialDay();
    expectAnswers(w, {
                         {at(2024, 10, 1, 10), false, false, false},  // National Day, a Tuesday
                         {at(2024, 2, 4, 10), true, true, true},      // a Sunday worked for the Spring Festival
                         {at(2024, 2, 4, 21), true, true, false},
                         {at(2024, 2, 4, 6, 59), true, true, false},
                         {at(2024, 10, 12, 7), true, true, true},     // a Saturday worked for National Day
                         {at(2024, 10, 8, 10), false, false, true},   // an ordinary Tuesday
                     });
}

// The table has no entry for 2025, so weekday and hour decide alone. The four Wednesday cases
// stand on either side of 07:00 and 20:00.
TEST(AreaAdMgrNow, WeekdaysOf2025FollowThePlainRule) {
    GateWorld w;
    w.gate()->RequestSpecialDay();
    expectAnswers(w, {
                         {at(2025, 6, 11, 6, 59), true, false, false},
                         {at(2025, 6, 11, 7, 0), false, false, true},
                         {at(2025, 6, 11, 19, 59), false, false, true},
                         {at(2025, 6, 11, 20, 0), true, false, false},
                         {at(2025, 6, 14, 10), true, true, false},  // a Saturday
                     });
}

TEST(AreaAdMgrNow, BeforeTheTableIsParsedNoDayIsSpecial) {
    GateWorld w;
    // The test means something only while no list exists; the questions have to cope with its
    // absence and must not create it.
    ASSERT_FALSE(AreaAdMgr::specialDayList);
    // The same moments as with the table, but the answers for a workday are reversed: National Day
    // counts as a plain Tuesday, and the worked Sunday as a plain Sunday.
    expectAnswers(w, {
                         {at(2024, 10, 1, 10), false, false, true},
                         {at(2024, 2, 4, 10), true, true, false},
                     });
}

TEST(AreaAdMgrNow, AClockReadingOfExactlyZeroCountsAsNoClock) {
    GateWorld w;
    w.gate()->RequestSpecialDay();
    expectAnswers(w, {{at(1970, 1, 1, 8), false, false, true}});
    expectAnswers(w, {{at(1970, 1, 1, 7, 59, 59, 500), false, false, true}});  // rounds to zero
    // 06:00 is two hours before zero, a timestamp of -7200. Being negative doesn't make it a
    // missing clock.
    expectAnswers(w, {{at(1970, 1, 1, 6), true, false, false}});  // a real reading: free hours
}

TEST(AreaAdMgrNow, ADeviceOutsideUtcPlus8ReadsItsWallClockAsBeijingAndShiftsBackByItsOffset) {
    // On a UTC+0 device the dates come out 8 hours behind the wall clock: 2024-10-01 10:00 is read
    // as 02:00 (free hours, still National Day); 2024-02-05 05:00 (Monday) as Sunday 21:00.
    GateWorld w;
    // The offset is set before any time, so that each later now() is understood as UTC+0 wall
    // clock.
    w.clock->setUtcOffsetMinutes(0);
    w.gate()->RequestSpecialDay();
    w.now(at(2024, 10, 1, 10));
    EXPECT_EQ(AreaAdMgr::bjNow(), 1727748000);
    // The wall clock 10:00 loses eight hours on the way to a timestamp, but converting back adds
    // the device's offset of 0, so 02:00 comes out.
    EXPECT_EQ(AreaAdMgr::GetDateTime(AreaAdMgr::bjNow()), at(2024, 10, 1, 2));
    expectAnswers(w, {
                         {at(2024, 10, 1, 10), true, false, false},
                         {at(2024, 10, 1, 18), false, false, false},
                         {at(2024, 2, 5, 5), true, true, false},    // Sunday 21:00, a make-up day after hours
                         {at(2024, 2, 4, 16), true, true, true},    // Sunday 08:00, the make-up day
                         {at(2024, 6, 12, 14), true, false, false},  // Wednesday 06:00
                         {at(2024, 6, 12, 16), false, false, true},  // Wednesday 08:00
                     });
}

// ---------------------------------------------------------------- IP lookup (fake service)

TEST(IpLookup, AsksTheEndpointsGetIpPathOnce) {
    struct Case {
        const char* endpoint;
        const char* url;
    };
    // The path is added with exactly one slash, and not at all when the endpoint already ends in
    // it. Each endpoint gets a new world, because a gate asks once.
    for (auto c : {Case{"https://ip.example", "https://ip.example/getIp"}, Case{"https://ip.example/", "https://ip.example/getIp"},
                   Case{"https://ip.example/getIp", "https://ip.example/getIp"},
                   Case{"https://ip.example/api", "https://ip.example/api/getIp"}}) {
        GateWorld w;
        appSettings().ipEndpoint = c.endpoint;
        AreaAdMgr* g = w.gate();
        g->RequestAdress();
        g->RequestAdress();
        // Two calls, one address in the list: the second call sent nothing.
        EXPECT_EQ(w.web->urls(), std::vector<std::string>{c.url});
        EXPECT_TRUE(g->禁区判断);
    }
}

// The flag that marks the lookup as begun is set even though nothing could be sent, so an endpoint
// supplied later doesn't help this gate.
TEST(IpLookup, NoEndpointNoRequestAndTheErrorLine) {
    GateWorld w;
    appSettings().ipEndpoint.clear();
    AreaAdMgr* g = w.gate();
    g->RequestAdress();
    EXPECT_TRUE(w.web->pending.empty());
    EXPECT_TRUE(w.log.contains(LogLevel::Error, "Failed to get city address: "));
    EXPECT_TRUE(g->禁区判断);
    appSettings().ipEndpoint = "https://ip.example";
    g->RequestAdress();
    EXPECT_TRUE(w.web->pending.empty()) << "once per gate, started or not";
}

// Answers the pending request with (ok, body) and lets the waiting routine resume.
bool lookUp(GateWorld& w, bool ok, const std::string& body) {
    AreaAdMgr* g = w.gate();
    g->RequestAdress();
    EXPECT_EQ(w.web->pending.size(), 1u);
    // Gives the routine a frame to reach its wait before the answer arrives.
    w.e.tick();
    w.web->pending[0].done(ok, body);
    EXPECT_FALSE(g->是禁区) << "applied when the routine resumes, not in the callback";
    // The callback just leaves the answer behind; the routine picks it up in one of these frames.
    w.e.runFrames(2);
    return g->是禁区;
}

std::string answer(const std::string& city) {
    // The city is pasted into the JSON text as it is, so it must not contain quotes or
    // backslashes.
    return R"({"code":0,"data":{"country":"中国","province":"广东省","city":")" + city + R"(","ip":"1.2.3.4","server_time":1727748000}})";
}

TEST(IpLookup, RestrictedCitiesByExactName) {
    struct Case {
        std::string city;
        bool restricted;
    };
    // The name must match in full: without its last character, or with a blank in front, a listed
    // city doesn't count.
    const std::vector<Case> cases = {{"深圳市", true}, {"成都市", true}, {"南京市", true}, {"深圳", false},
                                     {"广州市", false}, {" 深圳市", false}, {"", false}};
    for (auto& c : cases) {
        GateWorld w;
        EXPECT_EQ(lookUp(w, true, answer(c.city)), c.restricted) << c.city;
        EXPECT_TRUE(w.log.contains(LogLevel::Info, c.city)) << "the city is logged";
    }
}

TEST(IpLookup, FailuresLeaveThePlayerOutsideARestrictedCity) {
    struct Case {
        bool ok;
        std::string body;
        const char* errorLine;  // null: none
    };
    // Two kinds of failure: a request that failed or a body that is no JSON logs an error, while
    // valid JSON without a usable city passes silently. In the last case a neighbouring field
    // doesn't fit in 32 bits, and the city is still read.
    const std::vector<Case> cases = {
        {false, "Could not resolve host", "Failed to get city address: Could not resolve host"},
        {true, "<html>busy</html>", "Failed to read city address"},
        {true, "", "Failed to read city address"},
        {true, R"({"code":500})", nullptr},                              // no data
        {true, R"({"code":0,"data":null})", nullptr},
        {true, R"({"code":0,"data":{"city":5}})", nullptr},              // a city of the wrong type
        {true, R"(["深圳市"])", nullptr},
        {true, R"({"code":0,"data":{"city":"深圳市","server_time":99999999999}})", nullptr},  // a field out of range
    };
    for (auto& c : cases) {
        GateWorld w;
        bool restricted = lookUp(w, c.ok, c.body);
        // Only the case with the oversized field mentions server_time, and it is the one that must
        // come out restricted.
        if (c.body.find("server_time") != std::string::npos) EXPECT_TRUE(restricted) << "the city still counts";
        else EXPECT_FALSE(restricted) << c.body;
        // A null errorLine is a claim too: no error of any kind may be logged.
        if (c.errorLine) EXPECT_TRUE(w.log.contains(LogLevel::Error, c.errorLine)) << c.body;
        else EXPECT_EQ(w.log.count(LogLevel::Error), 0) << c.body;
    }
}

TEST(IpLookup, ASecondRequestOnTheSameGateDoesNothing) {
    GateWorld w;
    EXPECT_TRUE(lookUp(w, true, answer("成都市")));
    w.gate()->RequestAdress();
    // CreateInstance() starts the lookups itself, so it has to respect the same once-per-gate
    // rule; the list still holds just the first request.
    w.gate()->CreateInstance();
    EXPECT_EQ(w.web->pending.size(), 1u);
    EXPECT_TRUE(w.gate()->是禁区);
}

TEST(IpLookup, CreateInstanceStartsBothLookups) {
    GateWorld w;
    w.gate()->CreateInstance();
    EXPECT_EQ(w.web->pending.size(), 1u);
    // The table is ready at once, while the web request is still unanswered: the two lookups don't
    // wait for each other.
    EXPECT_TRUE(w.gate()->gotSpecialDayInfo);
}

TEST(AreaAdMgr, SettingsAndRestrictionKinds) {
    GateWorld w;
    EXPECT_TRUE(AreaAdMgr::useRealTime);
    EXPECT_EQ(AreaAdMgr::cancelRestrictionTime, 863913600);
    // Combined with OR, the four kinds fill the lowest four bits, 1 + 2 + 4 + 8 = 15; a changed
    // value would break that sum.
    EXPECT_EQ(static_cast<int>(BlackADType::TimeStemp) | static_cast<int>(BlackADType::freeTime) |
                  static_cast<int>(BlackADType::Area) | static_cast<int>(BlackADType::WorkDay),
              15);
    EXPECT_STREQ(enumName(BlackADType::WorkDay), "WorkDay");
    EXPECT_EQ(w.gate()->gameObject()->name(), "AreaAdMgr");
}

}  // namespace
