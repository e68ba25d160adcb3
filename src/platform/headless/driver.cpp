// The driver's core: the device clock, output, the script's lines and the table of commands. The
// handlers live beside it by kind: input, reading, scene and time, the store and the host.
#include "platform/headless/driver.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/headless/driver_detail.h"

namespace jl {

using driver_detail::OJson;

// The clock must exist before it is installed and before rebaseClock() ties it to game time. The
// log sink captures this, which is why the destructor has to remove it.
Driver::Driver(Engine& engine, std::ostream& out) : engine_(engine), out_(out) {
    SystemClock real;
    // One reading serves both the time and the offset, so the offset belongs to that very instant
    // even beside a daylight-saving change.
    int64_t now = real.nowUnixMillis();
    clock_ = std::make_shared<FixedClock>(now, real.utcOffsetMinutesAt(now));
    // With a zone named (TZ), every instant gets that zone's offset then, as the window's clock
    // gives it: the refill clock's 1970 term and the daylight-saving nights come out the same.
    if (const char* tz = std::getenv("TZ"); tz && *tz) clock_->followSystemZone(true);
    installedClock_ = std::make_unique<ScopedDeviceClock>(clock_);
    rebaseClock();
    logSink_ = Log::addSink([this](const LogLine& l) {
        // A long run that never reads the log keeps only its latest lines.
        if (logLines_.size() >= kMaxLogLines) logLines_.pop_front(), ++logDropped_;
        logLines_.push_back(l);
        if (echoLog_) print(OJson{{"log", logLevelName(l.level)}, {"text", l.text}});
    });
}

Driver::~Driver() { Log::removeSink(logSink_); }

// The clock moves before the tick, so game code that asks for the time during a frame gets the
// time that frame ends at; the hook runs once the tick is done.
void Driver::frame() {
    double next = static_cast<double>(engine_.frameCount() + 1) * static_cast<double>(engine_.fixedStep());
    // Worked out from the base each time, so rounding does not add up. With a step of 1/60 s,
    // adding a rounded 17 ms per frame would gain 20 ms every second; here 60 frames after the
    // base give exactly 1000 ms.
    clock_->set(clockBaseMillis_ + std::llround((next - clockBaseTime_) * 1000.0));
    engine_.tick();
    if (afterFrame) afterFrame();
}

// Compact output keeps each value on one line. The replace handler substitutes invalid UTF-8
// instead of throwing, which matters because fail() and the log sink print through here.
void Driver::print(const OJson& line) {
    out_ << line.dump(-1, ' ', false, OJson::error_handler_t::replace) << '\n';
}

// The flag is not cleared by later successes: the script goes on, but exitStatus() stays 1.
void Driver::fail(const std::string& message) {
    failed_ = true;
    print(OJson{{"error", message}, {"line", line_}});
}

bool Driver::start(const std::string& scene, std::string* error) {
    int idx = scene.empty() ? 0 : engine_.sceneIndex(scene);
    // An empty name gives index 0 without a lookup, so this test is what stops a load when there
    // are no scenes.
    if (engine_.sceneCount() == 0) {
        if (error) *error = "there are no scenes";
        return false;
    }
    if (idx < 0) {
        if (error) *error = "unknown scene '" + scene + "'";
        return false;
    }
    engine_.loadSceneNow(idx);
    frame();
    return true;
}

// With no load pending this runs exactly one frame. Otherwise the last call gives the new scene a
// frame of its own, and the cap keeps a load that does not finish from hanging the script.
void Driver::runFramesUntilSceneLoaded() {
    // A load applies at the end of a frame; an asynchronous one may need a few.
    for (int guard = 0; engine_.loadPending() && guard < 100000; ++guard) frame();
    frame();
}

int Driver::runScript(std::string_view script) {
    std::istringstream in{std::string(script)};
    return run(in);
}

int Driver::run(std::istream& in) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line, which would otherwise become part of
        // the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        runLine(line, ++n);
        out_.flush();
    }
    out_.flush();
    return exitStatus();
}

bool Driver::splitWords(std::string_view line, std::vector<std::string>* words, std::string* error) {
    words->clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        // Reached only where a word would start, so a#b stays one word and a quoted # is text.
        if (c == '#') break;
        std::string w;
        bool quotedWord = line[i] == '"';
        if (quotedWord) {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) {
                if (error) *error = "unterminated quote";
                return false;
            }
        }
        // Quotes inside a word are kept as written, so JSON values need no escaping.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
        // The flag lets "" through as an empty word, so setpref KEY text "" still has its three
        // arguments. Text that touches a closing quote joins the word: "b c"d reads as b cd.
        if (!w.empty() || quotedWord) words->push_back(std::move(w));
    }
    return true;
}

// No word count can exceed this, so a row that pairs it with a minimum of 0 cannot reach the usage
// error, where a null usage would be undefined behaviour.
constexpr size_t kAnyWords = SIZE_MAX;

// The counts leave out the command's name but include filler words: drag A to B has three.
// Checking that the filler really is "to" is left to the handler.
const Driver::Command Driver::kCommands[] = {
    {"scene", 1, 1, "scene NAME", &Driver::cmdScene},
    {"frames", 1, 1, "frames N", &Driver::cmdFrames},
    {"wait", 1, 1, "wait SECONDS", &Driver::cmdWait},
    {"press", 1, 1, "press TARGET", &Driver::cmdPress},
    {"move", 1, 1, "move TARGET|X,Y", &Driver::cmdMove},
    {"release", 0, 0, "release", &Driver::cmdRelease},
    {"click", 1, 1, "click TARGET", &Driver::cmdClick},
    {"drag", 3, 3, "drag TARGET to TARGET2", &Driver::cmdDrag},
    {"tap", 1, 1, "tap TARGET|X,Y", &Driver::cmdTap},
    {"touch", 1, 1, "touch TARGET|X,Y", &Driver::cmdTouch},
    {"swipe", 3, 4, "swipe FROM to TO [SECONDS]", &Driver::cmdSwipe},
    {"wheel", 2, 2, "wheel TARGET|X,Y DY", &Driver::cmdWheel},
    // A window waits in its own way, drawing as it goes.
    {"wait-real", 1, 1, "wait-real SECONDS", &Driver::cmdWaitReal, true},
    {"key", 1, 1, "key K", &Driver::cmdKey},
    {"hold", 2, 2, "hold K N", &Driver::cmdHold},
    {"call", 1, 2, "call TARGET.OPERATION [ARG]", &Driver::cmdCall},
    {"host", 2, 3, "host OBJECT METHOD ARG", &Driver::cmdHost},
    {"host-calls", 0, 0, "host-calls", &Driver::cmdHostCalls},
    {"get", 1, 1, "get REF", &Driver::cmdGet},
    {"expect", 3, 3, "expect REF ==|!= VALUE", &Driver::cmdExpect},
    {"pref", 1, 1, "pref KEY", &Driver::cmdPref},
    {"expect-scene", 1, 1, "expect-scene NAME", &Driver::cmdExpectScene},
    {"expect-pref", 2, 3, "expect-pref KEY int|text VALUE, or expect-pref KEY none", &Driver::cmdExpectPref},
    {"expect-prefs", 1, 1, "expect-prefs COUNT", &Driver::cmdExpectPrefs},
    {"setpref", 3, 3, "setpref KEY int|text VALUE", &Driver::cmdSetPref},
    {"delpref", 1, 1, "delpref KEY", &Driver::cmdDelPref},
    {"echo", 0, kAnyWords, nullptr, &Driver::cmdEcho},
    {"log", 0, 0, "log", &Driver::cmdLog},
    {"tappables", 0, 0, "tappables", &Driver::cmdTappables},
    {"clock", 1, 1, "clock +Nd|+Nh|+Nm|ISO", &Driver::cmdClock},
};

void Driver::runLine(std::string_view text, int lineNumber) {
    line_ = lineNumber;
    Words w;
    std::string err;
    // A line with an open quote fails before any command runs; a blank or comment line gives no
    // words and is no error.
    if (!splitWords(text, &w, &err)) return fail(err);
    if (w.empty()) return;
    const std::string& name = w[0];
    const Command* cmd = nullptr;
    for (const Command& c : kCommands)
        if (c.name == name) cmd = &c;
    // Covers the front end's hook as well as the handlers: a std::exception fails this one command
    // and the script carries on.
    try {
        auto frontEnd = [&] {
            std::string e;
            // True means the command was taken, even if it failed, so the driver's own handler
            // does not run after a front-end error.
            if (!extraCommand || !extraCommand(w, &e)) return false;
            if (!e.empty()) fail(e);
            return true;
        };
        // Unknown names and frontEndFirst rows go to the hook, which must check its own word
        // counts. If it declines wait-real, the driver's handler runs below; other known commands
        // bypass the hook.
        if (!cmd || cmd->frontEndFirst) {
            if (frontEnd()) return;
            if (!cmd) return fail("unknown command '" + name + "'");
        }
        size_t args = w.size() - 1;
        if (args < cmd->minArgs || args > cmd->maxArgs) return fail(std::string("usage: ") + cmd->usage);
        (this->*cmd->run)(w);
    } catch (const std::exception& e) {
        fail(name + ": " + e.what());
    }
}

}  // namespace jl
