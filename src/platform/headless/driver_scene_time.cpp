// The driver's scene and time commands: scene, frames, wait, wait-real and clock, and the device
// clock they move.
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"

namespace jl {

using namespace driver_detail;

namespace {

constexpr double kTimeEps = 1e-6;

bool hasExplicitOffset(std::string_view iso) {
    auto t = iso.find('T');
    if (t == std::string_view::npos) return false;
    return iso.find_first_of("Z+-", t) != std::string_view::npos;
}

}  // namespace

void Driver::rebaseClock() {
    clockBaseMillis_ = clock_->nowUnixMillis();
    clockBaseTime_ = engine_.time();
}

bool Driver::setNow(std::string_view iso) {
    int offset = 0;
    auto dt = DateTime::parseIso(iso, &offset);
    if (!dt) return false;
    if (!hasExplicitOffset(iso)) {
        clock_->set(*dt);  // the zone's local time, or at the offset kept
    } else if (clock_->followsSystemZone()) {
        clock_->set(dt->toEpochMillis() - offset * 60000LL);  // the instant; the zone gives the offsets
    } else {
        clock_->setUtcOffsetMinutes(offset);
        clock_->set(*dt);
    }
    rebaseClock();
    return true;
}

void Driver::cmdScene(const Words& w) {
    if (engine_.sceneIndex(w[1]) < 0) return fail("unknown scene '" + w[1] + "'");
    engine_.loadScene(w[1]);
    runFramesUntilSceneLoaded();
}

void Driver::cmdFrames(const Words& w) {
    long long n = 0;
    if (!parseInt(w[1], &n) || n < 0) return fail("bad frame count '" + w[1] + "'");
    for (long long i = 0; i < n; ++i) frame();
}

void Driver::cmdWait(const Words& w) {
    double s = 0;
    if (!parseNumber(w[1], &s) || s < 0) return fail("bad number of seconds '" + w[1] + "'");
    double until = engine_.time() + s - kTimeEps;
    while (engine_.time() < until) frame();
}

void Driver::cmdWaitReal(const Words& w) {
    double s = 0;
    if (!parseNumber(w[1], &s) || s < 0 || s > 3600) return fail("bad number of seconds '" + w[1] + "'");
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
    // Answers that finished during the sleep are handed over at the end of a frame and run at the
    // next one's input step.
    frame();
    if (engine_.messagesPending()) frame();
}

void Driver::cmdClock(const Words& w) {
    const std::string& a = w[1];
    if (a.size() >= 3 && (a[0] == '+' || a[0] == '-') && (a.back() == 'd' || a.back() == 'h' || a.back() == 'm')) {
        long long n = 0;
        if (!parseInt(a.substr(1, a.size() - 2), &n) || n < 0) return fail("clock: bad amount '" + a + "'");
        int64_t unit = a.back() == 'd' ? 86400000LL : a.back() == 'h' ? 3600000LL : 60000LL;
        // Kept inside the years the date texts can show (a day in from either end, for any offset),
        // so the clock's later arithmetic cannot overflow either.
        static const int64_t earliest = DateTime{1, 1, 2}.toEpochMillis();
        static const int64_t latest = DateTime{9999, 12, 30}.toEpochMillis();
        int64_t ms = 0, to = 0;
        if (__builtin_mul_overflow(a[0] == '-' ? -n : n, unit, &ms) ||
            __builtin_add_overflow(clock_->nowUnixMillis(), ms, &to) || to < earliest || to > latest)
            return fail("clock: '" + a + "' moves the clock outside the years 1 to 9999");
        clock_->set(to);
        rebaseClock();
        return;
    }
    if (!setNow(a)) fail("clock: '" + a + "' is neither +Nd, +Nh, +Nm nor a date-time");
}

}  // namespace jl
