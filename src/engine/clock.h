// Civil date-times and the device clock: the current instant and the UTC offset in force at any
// instant. The game reads time only through deviceClock(), so tests swap in a FixedClock.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace jl {

// A plain calendar date and wall-clock time (proleptic Gregorian), with no zone of its own.
// The default is the smallest representable value, 0001-01-01 00:00:00.000.
struct DateTime {
    int year = 1;         // 1 .. 9999 for the text forms; the arithmetic takes any year
    int month = 1;        // 1 .. 12
    int day = 1;          // 1 .. days in the month
    int hour = 0;         // 0 .. 23
    int minute = 0;       // 0 .. 59
    int second = 0;       // 0 .. 59
    int millisecond = 0;  // 0 .. 999

    auto operator<=>(const DateTime&) const = default;

    bool valid() const;
    int dayOfWeek() const;  // 0 Sunday .. 6 Saturday
    int dayOfYear() const;  // 1 .. 366
    DateTime date() const;  // the same day at midnight

    // Days since 1970-01-01 (negative before it).
    int64_t daysSinceEpoch() const;
    static DateTime fromDaysSinceEpoch(int64_t days);
    // Milliseconds since 1970-01-01 00:00 read as plain clock values, no zone applied.
    int64_t toEpochMillis() const;
    static DateTime fromEpochMillis(int64_t ms);
    DateTime addDays(int64_t days) const { return fromEpochMillis(toEpochMillis() + days * 86400000); }
    DateTime addMillis(int64_t ms) const { return fromEpochMillis(toEpochMillis() + ms); }

    // "YYYY-MM-DD"
    std::string isoDate() const;
    // "YYYY-MM-DDTHH:MM:SS+08:00" (milliseconds are not written; offset 0 is "+00:00")
    std::string isoDateTime(int utcOffsetMinutes) const;
    // Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" with an optional ".fff" and an optional "Z" or
    // "+HH:MM" / "-HH:MM" (the offset, in minutes east of UTC, goes to *utcOffsetMinutes; 0 when
    // absent). The date-time is returned as written, not shifted by the offset. Anything else,
    // including impossible dates such as 2023-02-29, gives nullopt.
    static std::optional<DateTime> parseIso(std::string_view text, int* utcOffsetMinutes = nullptr);
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month outside 1 .. 12

class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    virtual int64_t nowUnixMillis() = 0;
    // Minutes east of UTC in force at the instant (+480 for UTC+8).
    virtual int utcOffsetMinutesAt(int64_t unixMillis) = 0;

    DateTime localNow() { return toLocal(nowUnixMillis()); }
    DateTime utcNow() { return DateTime::fromEpochMillis(nowUnixMillis()); }
    DateTime toLocal(int64_t unixMillis);
    // The instant at which the local clock reads `local`. A time that occurs twice (clocks turned
    // back) gives the earlier instant; a time that never occurs (clocks turned forward) is read with
    // the offset before the change, which lands that far past the gap.
    int64_t fromLocal(const DateTime& local);
};

// The real time and the system's time-zone rules (localtime_r, so the TZ variable counts; tzset is
// called on every query so a changed TZ takes effect).
class SystemClock : public DeviceClock {
public:
    int64_t nowUnixMillis() override;
    int utcOffsetMinutesAt(int64_t unixMillis) override;
};

// A settable instant with one UTC offset applied to every instant, or, following the system's
// zone, the offset the system's zone rules (TZ included) give each instant, 1970's too.
class FixedClock : public DeviceClock {
public:
    explicit FixedClock(int64_t unixMillis = 0, int utcOffsetMinutes = 0) : now_(unixMillis), offset_(utcOffsetMinutes) {}
    // The clock reading `local` at the given offset.
    FixedClock(const DateTime& local, int utcOffsetMinutes);

    int64_t nowUnixMillis() override { return now_; }
    int utcOffsetMinutesAt(int64_t unixMillis) override;

    void set(int64_t unixMillis) { now_ = unixMillis; }
    void set(const DateTime& local);  // at the current offset, or when the zone rules have it
    void setUtcOffsetMinutes(int minutes) { offset_ = minutes; }
    void followSystemZone(bool on) { zone_ = on; }
    bool followsSystemZone() const { return zone_; }
    void advance(int64_t ms) { now_ += ms; }

private:
    int64_t now_;
    int offset_;
    bool zone_ = false;
};

// The process-wide clock; a SystemClock until replaced. nullptr restores a SystemClock.
DeviceClock& deviceClock();
void setDeviceClock(std::shared_ptr<DeviceClock> clock);

// Installs a clock for its lifetime and puts the previous one back (tests).
class ScopedDeviceClock {
public:
    explicit ScopedDeviceClock(std::shared_ptr<DeviceClock> clock);
    ~ScopedDeviceClock();
    ScopedDeviceClock(const ScopedDeviceClock&) = delete;
    ScopedDeviceClock& operator=(const ScopedDeviceClock&) = delete;

private:
    std::shared_ptr<DeviceClock> previous_;
};

}  // namespace jl
