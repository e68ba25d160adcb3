// The driver's device clock and the time zone: with TZ set every instant gets that zone's offset
// then (the window's clock does the same), so the refill clock's 1970 term is the zone's; without
// TZ one offset, the one --now names, holds for every instant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "engine/engine.h"
#include "game/host/AdMore.h"
#include "platform/headless/driver.h"

using namespace jl;

namespace {

// Sets TZ (or unsets it, for nullptr) for its lifetime.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) had_ = true, old_ = old;
        tz ? setenv("TZ", tz, 1) : unsetenv("TZ");
        tzset();
    }
    ~ScopedTz() {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(DriverClock, WithAZoneEachInstantHasTheZonesOffsetThen) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/London")) GTEST_SKIP() << "no tz database";
    struct Case {
        const char* tz;
        const char* now;
        int offsetNow, offset1970;
        int64_t refillClock;  // what the refill stores as "beforeTime"
    };
    const Case cases[] = {
        // London was UTC+1 all through 1970: the refill clock runs an hour behind UTC in winter.
        {"Europe/London", "2024-02-04T10:00:00Z", 0, 60, 1707037200000},
        {"Europe/London", "2024-02-04T10:00:00", 0, 60, 1707037200000},             // London's local time
        {"Europe/London", "2024-02-04T18:00:00+08:00", 0, 60, 1707037200000},       // the same instant
        {"Europe/Berlin", "2024-06-10T10:00:00+02:00", 120, 60, 1718010000000},     // summer time: an hour ahead
        {"Europe/Berlin", "2024-03-31T02:30:00", 120, 60, 1711852200000},           // in the spring gap: 03:30 CEST
        {nullptr, "2024-02-04T10:00:00+08:00", 480, 480, 1707012000000},            // no zone: one offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz ? c.tz : "no TZ") + " " + c.now);
        ScopedTz tz(c.tz);
        Engine e;
        std::ostringstream out;
        Driver d(e, out);
        ASSERT_TRUE(d.setNow(c.now));
        int64_t now = d.clock().nowUnixMillis();
        EXPECT_EQ(d.clock().utcOffsetMinutesAt(now), c.offsetNow);
        EXPECT_EQ(d.clock().utcOffsetMinutesAt(0), c.offset1970);
        EXPECT_EQ(AdMore::refillClockNow(), c.refillClock);
    }
}

}  // namespace
