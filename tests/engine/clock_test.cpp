/*
 * Checks calendar arithmetic and ISO text on DateTime, then the clocks that convert between UTC
 * milliseconds and local time. FixedClock tests use a constant offset and move time by hand, while
 * the Berlin fixture switches the process time zone so that SystemClock meets real daylight saving
 * changes. The last test swaps the global device clock and has to finish with the system clock
 * installed again, because that state is shared by the whole process.
 */
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace jl {
namespace {

DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) { return {y, mo, d, h, mi, s, ms}; }

TEST(DateTimeCalendar, DaysSinceEpochAndWeekday) {
    struct Case {
        DateTime date;
        int64_t days;
        int weekday;  // 0 Sunday
    } cases[] = {
        {dt(1970, 1, 1), 0, 4},          {dt(1969, 12, 31), -1, 3},     {dt(2000, 3, 1), 11017, 3},
        {dt(2024, 2, 29), 19782, 4},     {dt(2024, 3, 1), 19783, 5},    {dt(1900, 3, 1), -25508, 4},
        {dt(1, 1, 1), -719162, 1},       {dt(9999, 12, 31), 2932896, 5},
    };
    // Dates before 1970 need a remainder that isn't negative. Day 0 is a Thursday (4), so
    // 1900-03-01 gives (-25508 + 4) mod 7, where C++ % yields -3 and adding 7 gives 4. Converting
    // in both directions also catches an error in just one of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.isoDate());
        EXPECT_EQ(c.date.daysSinceEpoch(), c.days);
        EXPECT_EQ(DateTime::fromDaysSinceEpoch(c.days), c.date);
        EXPECT_EQ(c.date.dayOfWeek(), c.weekday);
    }
}

TEST(DateTimeCalendar, DayOfYearAndLeapYears) {
    EXPECT_EQ(dt(2024, 1, 1).dayOfYear(), 1);
    // 31 + 29 + 1 = 61; without the leap day the same date is day 60.
    EXPECT_EQ(dt(2024, 3, 1).dayOfYear(), 61);
    EXPECT_EQ(dt(2023, 3, 1).dayOfYear(), 60);
    EXPECT_EQ(dt(2024, 12, 31).dayOfYear(), 366);
    EXPECT_EQ(dt(2023, 12, 31).dayOfYear(), 365);
    EXPECT_TRUE(isLeapYear(2024));
    EXPECT_TRUE(isLeapYear(2000));
    EXPECT_FALSE(isLeapYear(1900));
    EXPECT_FALSE(isLeapYear(2023));
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2100, 2), 28);
    // A month outside the calendar yields 0 days, so no day number can fit it.
    EXPECT_EQ(daysInMonth(2024, 13), 0);
}

// Days are added on the calendar and the time of day is kept. Going back 366 days from 2024-03-01
// 10:30 lands on 2023-03-01 10:30, since 29 February lies between the two.
TEST(DateTimeCalendar, AddingCrossesMonthsAndYears) {
    struct Case {
        DateTime from;
        int64_t days;
        DateTime to;
    } cases[] = {
        {dt(2024, 2, 28), 1, dt(2024, 2, 29)}, {dt(2024, 2, 29), 1, dt(2024, 3, 1)},
        {dt(2023, 2, 28), 1, dt(2023, 3, 1)},  {dt(2100, 2, 28), 1, dt(2100, 3, 1)},
        {dt(2000, 2, 28), 1, dt(2000, 2, 29)}, {dt(2023, 12, 31), 1, dt(2024, 1, 1)},
        {dt(2024, 1, 1), -1, dt(2023, 12, 31)}, {dt(2024, 1, 31), 30, dt(2024, 3, 1)},
        {dt(2024, 3, 1, 10, 30), -366, dt(2023, 3, 1, 10, 30)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.from.addDays(c.days), c.to) << c.from.isoDate() << " + " << c.days;
    EXPECT_EQ(dt(2023, 12, 31, 23, 59, 59, 999).addMillis(1), dt(2024, 1, 1));
    // Division must round down here: -1 ms is day -1 plus 86399999 ms. Rounding toward zero would
    // pick day 0 with a negative time.
    EXPECT_EQ(DateTime::fromEpochMillis(-1), dt(1969, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(dt(2024, 5, 6, 7, 8, 9, 10).date(), dt(2024, 5, 6));
}

TEST(DateTimeCalendar, DefaultIsTheSmallestDate) {
    DateTime d;
    EXPECT_EQ(d, dt(1, 1, 1));
    EXPECT_LT(d, dt(1970, 1, 1));
    EXPECT_TRUE(d.valid());
}

TEST(DateTimeText, FormatsAndParsesBack) {
    struct Case {
        const char* text;
        DateTime value;
        int offset;
    } cases[] = {
        {"2024-02-29T23:59:59+08:00", dt(2024, 2, 29, 23, 59, 59), 480},
        {"2023-12-31T22:00:00-05:00", dt(2023, 12, 31, 22), -300},
        {"2024-07-01T00:00:00+05:45", dt(2024, 7, 1), 345},
        {"0001-01-01T00:00:00+00:00", dt(1, 1, 1), 0},
        {"2024-10-27T02:30:00-00:30", dt(2024, 10, 27, 2, 30), -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The offset is appended as text and the fields are printed as they stand; nothing is
        // shifted to UTC.
        EXPECT_EQ(c.value.isoDateTime(c.offset), c.text);
        // A start value that no case expects shows that parseIso really writes the offset, even
        // when the result is 0.
        int offset = 1234;
        auto parsed = DateTime::parseIso(c.text, &offset);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.value);
        EXPECT_EQ(offset, c.offset);
    }
    EXPECT_EQ(dt(2024, 2, 29, 13).isoDate(), "2024-02-29");
    // Text without an offset reports 0, overwriting the 99.
    int offset = 99;
    EXPECT_EQ(DateTime::parseIso("2024-02-29", &offset), dt(2024, 2, 29));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(DateTime::parseIso("2024-02-29T01:02:03Z", &offset), dt(2024, 2, 29, 1, 2, 3));
    EXPECT_EQ(DateTime::parseIso("2024-02-29T01:02:03.045"), dt(2024, 2, 29, 1, 2, 3, 45));
}

TEST(DateTimeText, RejectsMalformedAndImpossible) {
    // Shapes that are nearly right must fail too: a missing seconds field, a one-digit fraction,
    // an offset of 19 hours, trailing characters and full-width digits.
    for (const char* bad : {"", "2023-02-29", "2100-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "0000-01-01",
                            "2024-1-01", "24-01-01", "2024/01/01", "2024-01-01 10:00:00", "2024-01-01T24:00:00",
                            "2024-01-01T10:60:00", "2024-01-01T10:00", "2024-01-01T10:00:00+8:00",
                            "2024-01-01T10:00:00+08:60", "2024-01-01T10:00:00+19:00", "2024-01-01T10:00:00+08:00x",
                            "2024-01-01x", "2024-01-01T10:00:00.5", "２０２４-01-01"}) {
        int offset = 77;
        EXPECT_FALSE(DateTime::parseIso(bad, &offset)) << bad;
        // A failed parse leaves the caller's offset untouched.
        EXPECT_EQ(offset, 77) << bad;
    }
}

TEST(FixedClockTime, EastOfUtc) {
    // 2024-02-29 16:30 UTC is already 1 March in UTC+8.
    FixedClock clock(1709224200000, 480);
    EXPECT_EQ(clock.utcNow(), dt(2024, 2, 29, 16, 30));
    EXPECT_EQ(clock.localNow(), dt(2024, 3, 1, 0, 30));
    EXPECT_EQ(clock.localNow().isoDateTime(clock.utcOffsetMinutesAt(clock.nowUnixMillis())),
              "2024-03-01T00:30:00+08:00");
    // fromLocal undoes localNow: 00:30 on 1 March minus 480 minutes is 16:30 UTC the day before.
    EXPECT_EQ(clock.fromLocal(dt(2024, 3, 1, 0, 30)), 1709224200000);
    clock.advance(24 * 3600 * 1000);
    EXPECT_EQ(clock.localNow(), dt(2024, 3, 2, 0, 30));
    // set() takes local time, so 08:00 at +480 minutes is midnight UTC. The DateTime constructor
    // below reads its argument the same way.
    clock.set(dt(2024, 2, 29, 8));
    EXPECT_EQ(clock.utcNow(), dt(2024, 2, 29));
    EXPECT_EQ(FixedClock(dt(2024, 3, 1, 0, 30), 480).nowUnixMillis(), 1709224200000);
}

TEST(FixedClockTime, WestOfUtcAcrossTheYearEnd) {
    // 2024-01-01 03:00 UTC is still 2023 in UTC-5; the offset applies to every instant.
    FixedClock clock(1704078000000, -300);
    EXPECT_EQ(clock.localNow(), dt(2023, 12, 31, 22));
    EXPECT_EQ(clock.localNow().dayOfYear(), 365);
    EXPECT_EQ(clock.utcOffsetMinutesAt(0), -300);
    EXPECT_EQ(clock.toLocal(0), dt(1969, 12, 31, 19));
    clock.advance(2 * 3600 * 1000);
    EXPECT_EQ(clock.localNow(), dt(2024, 1, 1));
    // Changing the offset keeps the instant. It is 05:00 UTC by now, so local time jumps from
    // midnight to 05:00.
    clock.setUtcOffsetMinutes(0);
    EXPECT_EQ(clock.localNow(), dt(2024, 1, 1, 5));
}

// Sets TZ for the test and puts the previous value back.
class SystemClockBerlin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no tz database";
        // The text is copied into oldTz_ because the setenv below may invalidate the pointer from
        // getenv.
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library keeps its own zone state, and tzset makes it read TZ again.
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    SystemClock clock;
    // Tells an unset TZ apart from an empty one, which oldTz_ alone can't do.
    bool hadTz_ = false;
    std::string oldTz_;
};

constexpr int64_t kSpringChange = 1711846800000;  // 2024-03-31 01:00 UTC: 02:00 CET -> 03:00 CEST
constexpr int64_t kAutumnChange = 1729990800000;  // 2024-10-27 01:00 UTC: 03:00 CEST -> 02:00 CET
constexpr int64_t kHalfHour = 1800000;

// An offset belongs to an instant, and the new one applies from the exact millisecond of the
// change. In autumn two instants an hour apart both read 02:30, so local time alone can't identify
// an instant.
TEST_F(SystemClockBerlin, OffsetChangesAtTheDstInstants) {
    EXPECT_EQ(clock.utcOffsetMinutesAt(kSpringChange - 1), 60);
    EXPECT_EQ(clock.utcOffsetMinutesAt(kSpringChange), 120);
    EXPECT_EQ(clock.utcOffsetMinutesAt(kAutumnChange - 1), 120);
    EXPECT_EQ(clock.utcOffsetMinutesAt(kAutumnChange), 60);
    EXPECT_EQ(clock.toLocal(kSpringChange - kHalfHour), dt(2024, 3, 31, 1, 30));
    EXPECT_EQ(clock.toLocal(kSpringChange + kHalfHour), dt(2024, 3, 31, 3, 30));
    EXPECT_EQ(clock.toLocal(kAutumnChange - kHalfHour), dt(2024, 10, 27, 2, 30));
    EXPECT_EQ(clock.toLocal(kAutumnChange + kHalfHour), dt(2024, 10, 27, 2, 30));
    // Before 1970 as well.
    EXPECT_EQ(clock.utcOffsetMinutesAt(-1), 60);
}

TEST_F(SystemClockBerlin, FromLocalAroundTheChanges) {
    EXPECT_EQ(clock.fromLocal(dt(2024, 3, 31, 1, 30)), kSpringChange - kHalfHour);
    EXPECT_EQ(clock.fromLocal(dt(2024, 3, 31, 3, 30)), kSpringChange + kHalfHour);
    // 02:30 never happens that night: read at +01:00 it is 03:30 summer time.
    EXPECT_EQ(clock.fromLocal(dt(2024, 3, 31, 2, 30)), kSpringChange + kHalfHour);
    // 02:30 happens twice in October: the first one.
    EXPECT_EQ(clock.fromLocal(dt(2024, 10, 27, 2, 30)), kAutumnChange - kHalfHour);
    EXPECT_EQ(clock.fromLocal(dt(2024, 7, 1, 12)), DateTime(dt(2024, 7, 1, 10)).toEpochMillis());
}

TEST(SystemClockNow, NowIsTheRealTime) {
    SystemClock clock;
    // std::time gives whole seconds, so this value is rounded down and can't exceed a correct
    // reading taken afterwards. The minute allowed below leaves room for a slow machine.
    int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    int64_t now = clock.nowUnixMillis();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60000);
}

TEST(DeviceClockGlobal, ReplaceAndRestore) {
    // dynamic_cast gives null for any other clock type, so this proves that a SystemClock is
    // installed.
    EXPECT_NE(dynamic_cast<SystemClock*>(&deviceClock()), nullptr);
    {
        ScopedDeviceClock scoped(std::make_shared<FixedClock>(dt(2024, 2, 29, 9), 480));
        EXPECT_EQ(deviceClock().localNow(), dt(2024, 2, 29, 9));
        {
            // On leaving its block, a scope puts back the clock it found, which here is the outer
            // fixed clock and not the system one.
            ScopedDeviceClock inner(std::make_shared<FixedClock>(0, 0));
            EXPECT_EQ(deviceClock().nowUnixMillis(), 0);
        }
        EXPECT_EQ(deviceClock().localNow(), dt(2024, 2, 29, 9));
    }
    EXPECT_NE(dynamic_cast<SystemClock*>(&deviceClock()), nullptr);
    setDeviceClock(std::make_shared<FixedClock>(5, 0));
    EXPECT_EQ(deviceClock().nowUnixMillis(), 5);
    // Null selects the system clock again. Without this call the fixed clock would stay in place
    // for later tests in the same process.
    setDeviceClock(nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(&deviceClock()), nullptr);
}

}  // namespace
}  // namespace jl
