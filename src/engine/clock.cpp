/*
 * Converts between calendar fields, millisecond counts and ISO text, and supplies the current
 * instant and UTC offset through a replaceable clock. The conversions meet in a day count from
 * 1970-01-01: DateTime splits milliseconds into days and a remainder, and the civil-date helpers
 * turn days into year, month and day. DeviceClock builds local time on two virtual calls, the
 * instant and the offset at an instant, so each clock class supplies just those. The installed
 * clock is one shared pointer that setDeviceClock keeps non-null.
 */
#include "engine/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace jl {

namespace {
constexpr int64_t kMsPerDay = 86400000;

// Division in C++ truncates toward zero, so one is taken off when a remainder exists and the signs
// differ: floorDiv(-1, 1000) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Howard Hinnant's days-from-civil and its inverse: exact for every proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // January and February count with the previous year, which puts the leap day last in the
    // shifted year.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years: -1 gives
    // era -1.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Months count from March here; (153 * mp + 2) / 5 is the days before month mp, so April (mp =
    // 1) gives 31.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int* year, int* month, int* day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections take out leap days so that the last day of an era stays in year 399: 146096
    // - 100 + 4 - 1 = 145999, and 145999 / 365 is 399.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = m;
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Reads exactly n decimal digits at s[*pos].
bool digits(std::string_view s, size_t* pos, size_t n, int* out) {
    // On failure neither *pos nor *out changes; signs and spaces are refused.
    if (*pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[*pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *pos += n;
    *out = v;
    return true;
}

bool expect(std::string_view s, size_t* pos, char c) {
    if (*pos >= s.size() || s[*pos] != c) return false;
    ++*pos;
    return true;
}
}  // namespace

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the lookup, which indexes by month - 1.
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool DateTime::valid() const {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 && hour < 24 &&
           minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 && millisecond < 1000;
}

int64_t DateTime::daysSinceEpoch() const { return daysFromCivil(year, month, day); }

DateTime DateTime::fromDaysSinceEpoch(int64_t days) {
    DateTime d;
    civilFromDays(days, &d.year, &d.month, &d.day);
    return d;
}

int64_t DateTime::toEpochMillis() const {
    return daysSinceEpoch() * kMsPerDay + ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
}

DateTime DateTime::fromEpochMillis(int64_t ms) {
    // Rounding down keeps rest within 0 .. 86399999 before 1970 too: -1 ms becomes day -1 with
    // rest 86399999, which reads 23:59:59.999.
    int64_t days = floorDiv(ms, kMsPerDay);
    int64_t rest = ms - days * kMsPerDay;
    DateTime d = fromDaysSinceEpoch(days);
    d.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    d.second = static_cast<int>(rest % 60);
    rest /= 60;
    d.minute = static_cast<int>(rest % 60);
    d.hour = static_cast<int>(rest / 60);
    return d;
}

int DateTime::dayOfWeek() const {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((daysSinceEpoch() % 7) + 11) % 7);
}

int DateTime::dayOfYear() const { return static_cast<int>(daysSinceEpoch() - daysFromCivil(year, 1, 1)) + 1; }

DateTime DateTime::date() const { return DateTime{year, month, day, 0, 0, 0, 0}; }

std::string DateTime::isoDate() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string DateTime::isoDateTime(int utcOffsetMinutes) const {
    char buf[64];
    int off = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour, minute, second,
                  utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    return buf;
}

std::optional<DateTime> DateTime::parseIso(std::string_view s, int* utcOffsetMinutes) {
    DateTime d;
    size_t pos = 0;
    if (!digits(s, &pos, 4, &d.year) || !expect(s, &pos, '-') || !digits(s, &pos, 2, &d.month) ||
        !expect(s, &pos, '-') || !digits(s, &pos, 2, &d.day))
        return std::nullopt;
    int offset = 0;
    if (pos < s.size()) {
        if (!expect(s, &pos, 'T') || !digits(s, &pos, 2, &d.hour) || !expect(s, &pos, ':') ||
            !digits(s, &pos, 2, &d.minute) || !expect(s, &pos, ':') || !digits(s, &pos, 2, &d.second))
            return std::nullopt;
        // The comma expression steps past the dot, then requires three digits, so ".5" is refused.
        if (pos < s.size() && s[pos] == '.' && !(++pos, digits(s, &pos, 3, &d.millisecond))) return std::nullopt;
        if (pos < s.size()) {
            char sign = s[pos++];
            if (sign == 'Z') {
                offset = 0;
            } else if (sign == '+' || sign == '-') {
                int oh = 0, om = 0;
                if (!digits(s, &pos, 2, &oh) || !expect(s, &pos, ':') || !digits(s, &pos, 2, &om) || om >= 60 ||
                    oh > 18)
                    return std::nullopt;
                offset = (sign == '-' ? -1 : 1) * (oh * 60 + om);
            } else {
                return std::nullopt;
            }
        }
        // Refuses trailing text after a complete date-time.
        if (pos != s.size()) return std::nullopt;
    }
    if (d.year < 1 || !d.valid()) return std::nullopt;
    // Written only on success, so a failed parse leaves the caller's offset as it was.
    if (utcOffsetMinutes) *utcOffsetMinutes = offset;
    return d;
}

// ---- clocks ----

DateTime DeviceClock::toLocal(int64_t unixMillis) {
    return DateTime::fromEpochMillis(unixMillis + utcOffsetMinutesAt(unixMillis) * 60000LL);
}

int64_t DeviceClock::fromLocal(const DateTime& local) {
    // The local reading taken as if it were UTC; subtracting an offset from it gives a candidate
    // instant.
    int64_t wall = local.toEpochMillis();
    // Zone rules change at most once in a day around any local time, so the offsets a day either
    // side are the two candidates.
    int before = utcOffsetMinutesAt(wall - kMsPerDay);
    int after = utcOffsetMinutesAt(wall + kMsPerDay);
    int64_t tBefore = wall - before * 60000LL;
    int64_t tAfter = wall - after * 60000LL;
    bool okBefore = utcOffsetMinutesAt(tBefore) == before;
    bool okAfter = utcOffsetMinutesAt(tAfter) == after;
    // Both hold when clocks turn back. Going from +120 to +60 at 01:00 UTC, local 02:30 matches
    // 00:30 and 01:30 UTC, and 00:30 is returned.
    if (okBefore && okAfter) return tBefore < tAfter ? tBefore : tAfter;
    if (okAfter) return tAfter;
    // Also reached when neither holds. Going from +60 to +120 at 01:00 UTC, local 02:30 never
    // occurs; the old offset gives 01:30 UTC, which reads 03:30.
    return tBefore;
}

int64_t SystemClock::nowUnixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int SystemClock::utcOffsetMinutesAt(int64_t unixMillis) {
    // Rounded down so that an instant just before 1970 falls in the second that contains it.
    time_t t = static_cast<time_t>(floorDiv(unixMillis, 1000));
    std::tm tm{};
    tzset();
    if (!localtime_r(&t, &tm)) return 0;
    return static_cast<int>(tm.tm_gmtoff / 60);
}

FixedClock::FixedClock(const DateTime& local, int utcOffsetMinutes)
    : now_(local.toEpochMillis() - utcOffsetMinutes * 60000LL), offset_(utcOffsetMinutes) {}

int FixedClock::utcOffsetMinutesAt(int64_t unixMillis) {
    return zone_ ? SystemClock().utcOffsetMinutesAt(unixMillis) : offset_;
}

// A followed zone has no single offset, so the instant has to be searched for by fromLocal.
void FixedClock::set(const DateTime& local) { now_ = zone_ ? fromLocal(local) : local.toEpochMillis() - offset_ * 60000LL; }

namespace {
std::shared_ptr<DeviceClock>& currentClock() {
    // Created on first use, so code running during static initialization also finds a clock.
    static std::shared_ptr<DeviceClock> clock = std::make_shared<SystemClock>();
    return clock;
}
}  // namespace

// The reference does not share ownership: replacing the clock can destroy the object behind it.
DeviceClock& deviceClock() { return *currentClock(); }

void setDeviceClock(std::shared_ptr<DeviceClock> clock) {
    currentClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

// previous_ is copied before the body installs the new clock, which keeps the old one alive
// meanwhile.
ScopedDeviceClock::ScopedDeviceClock(std::shared_ptr<DeviceClock> clock) : previous_(currentClock()) {
    setDeviceClock(std::move(clock));
}

ScopedDeviceClock::~ScopedDeviceClock() { setDeviceClock(std::move(previous_)); }

}  // namespace jl
