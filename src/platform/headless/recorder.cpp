/*
 * Turns pointer, key and wheel calls into text lines on a queue, then writes and plays them one
 * per step. The input methods only check state and queue; step() alone hands lines to the driver,
 * or runs a bare frame when the queue is empty. Idle frames are summed into one wait, written just
 * before the next line. finish() drains the queue and appends the closing checks.
 */
#include "platform/headless/recorder.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "platform/headless/driver.h"

namespace jl {

namespace {

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    // A tiny negative such as -0.004 prints as "-0.00"; folding it into "0.00" keeps equal
    // positions equal as text.
    if (s == "-0.00") s = "0.00";
    return s;
}

std::string point(Vec2 p) { return number(p.x) + "," + number(p.y); }

// A word of a script line: quoted when it holds what would split it or start a comment.
std::string word(const std::string& w) {
    if (!w.empty() && w.find_first_of(" \t\"\\#") == std::string::npos) return w;
    std::string q = "\"";
    for (char c : w) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

std::string SessionRecorder::deviceNow() {
    SystemClock clock;
    // One reading gives both the time and the offset; an offset of 480 minutes adds 28,800,000 ms.
    int64_t ms = clock.nowUnixMillis();
    int offset = clock.utcOffsetMinutesAt(ms);
    return DateTime::fromEpochMillis(ms + offset * 60000LL).isoDateTime(offset);
}

std::string SessionRecorder::argsLine(const Start& s) {
    std::string a = "--scenes " + word(s.scenesDir);
    if (!s.scene.empty()) a += " --scene " + word(s.scene);
    a += " --seed " + std::to_string(s.seed) + " --now " + s.now + " --no-host-app";
    return a;
}

SessionRecorder::SessionRecorder(Driver& driver, Engine& engine, std::ostream& out, const Start& start)
    : driver_(driver), engine_(engine), out_(out) {
    out_ << "# args: " << argsLine(start) << "\n";
    out_ << "# A recorded session: replay it with jellylive --headless and these arguments, --script this file.\n";
    // Counts the two header lines, so the number passed to runLine is the line's place in the
    // script.
    lines_ = 2;
    out_.flush();
}

void SessionRecorder::write(const std::string& line) {
    out_ << line << "\n";
    ++lines_;
}

void SessionRecorder::pointerDown(Vec2 world) {
    if (down_ || finished_) return;
    down_ = true;
    at_ = world;
    queue("touch " + point(world));
}

void SessionRecorder::pointerMove(Vec2 world) {
    // Compares the printed text: a move from 1.001 to 1.004 stays "1.00" and is dropped.
    if (!down_ || point(world) == point(at_)) return;
    at_ = world;
    queue("move " + point(world));
}

void SessionRecorder::pointerUp(Vec2 world) {
    if (!down_) return;
    // Must come before down_ is cleared, since pointerMove ignores a lifted finger.
    pointerMove(world);  // the driver lifts the finger where it last was
    down_ = false;
    queue("release");
}

void SessionRecorder::key(const std::string& name) {
    if (!finished_) queue("key " + word(name));
}

void SessionRecorder::wheel(Vec2 world, float notches) {
    if (down_ || finished_ || notches == 0) return;  // the driver turns the wheel with no finger down
    queue("wheel " + point(world) + " " + number(notches));
}

void SessionRecorder::flushWait() {
    if (idleSince_ < 0) return;
    // The frames just run, as the replay counts them: until this much more game time has passed.
    char buf[48];
    // Six decimals, because a frame of 1/60 s would round from 0.016667 to 0.02 with two.
    std::snprintf(buf, sizeof buf, "wait %.6f", engine_.time() - idleSince_);
    write(buf);
    idleSince_ = -1;
}

void SessionRecorder::step() {
    if (pending_.empty()) {
        if (idleSince_ < 0) idleSince_ = engine_.time();
        driver_.frame();
        return;
    }
    // Has to precede runLine, or time spent in that line would count as idle.
    flushWait();
    std::string line = std::move(pending_.front());
    pending_.pop_front();
    write(line);
    driver_.runLine(line, lines_);
    out_.flush();
}

void SessionRecorder::finish() {
    if (finished_) return;
    // Set first to refuse new touches, keys and wheel turns; a held finger can still be released
    // below.
    finished_ = true;
    if (down_) pointerUp(at_);
    while (!pending_.empty()) step();
    flushWait();
    write("# The state the session ended in:");
    const Scene* sc = engine_.activeScene();
    if (sc) write("expect-scene " + word(sc->name));
    SettingsStore& store = engine_.store();
    auto keys = store.keys();
    write("expect-prefs " + std::to_string(keys.size()));
    for (auto& k : keys) {
        auto v = store.get(k);
        if (!v) continue;
        if (std::holds_alternative<int>(*v)) write("expect-pref " + word(k) + " int " + std::to_string(std::get<int>(*v)));
        else write("expect-pref " + word(k) + " text " + word(std::get<std::string>(*v)));
    }
    out_.flush();
}

}  // namespace jl
