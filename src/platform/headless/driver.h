// The automation driver: runs a script of inputs against an Engine on the fixed step and prints what
// the script reads as JSON lines. The command set, the reference syntax and the output formats are a
// contract (docs/driver.md); extend them, never change them.
//
// Choices the contract leaves open:
//   - start() loads the starting scene and runs one frame in it, as the `scene` command does.
//   - The device clock is a FixedClock owned by the driver; before each frame it is set to its base
//     instant plus the game time since the base, so it never drifts from game time.
//   - A reference that ends at a missing object, field or element is an error, not null; a `Type`
//     with no instance reads as null (and its statics still read as `Type.field`).
//   - `expect` compares numbers with a relative tolerance of 1e-4 (absolute below 1), a text with
//     the word as written, and a reference with its path ("/A/B" or "/A/B.Type").
//   - A fault inside an operation that `call` or `host` runs is the game's: it is logged (see `log`)
//     as any handler's would be, and the command counts as carried out.
//   - A list of references whose targets share a path (copies of one template keep its name) is
//     read element by element in tree order: element i is the k-th object at that path, k being how
//     many earlier elements name the same path.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/object.h"

namespace jl {

class Driver {
public:
    using Json = nlohmann::json;

    // Installs the driver's device clock (the real time and offset now, until setNow) for its
    // lifetime and starts collecting log lines.
    Driver(Engine& engine, std::ostream& out);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Also print every log line as it is written.
    void setEchoLog(bool on) { echoLog_ = on; }
    // Sets the device clock from "2024-02-04T10:00:00+08:00" (an offset-less time keeps the
    // current offset). With TZ set, the clock follows that zone: the text names the instant (an
    // offset-less one in the zone's local time) and each instant gets the zone's offset then.
    // False when the text is not a date-time.
    bool setNow(std::string_view iso);
    FixedClock& clock() { return *clock_; }

    // Loads the starting scene (by name; empty: build index 0) and runs one frame in it.
    bool start(const std::string& scene, std::string* error);

    // Runs one script line; lineNumber is what error lines report.
    void runLine(std::string_view line, int lineNumber);
    // Runs every line of `in` as it arrives, flushing the output before reading the next line.
    int run(std::istream& in);
    // Runs a whole script given as text (tests, benchmarks).
    int runScript(std::string_view script);

    // 0 while every command was carried out and every expect held; 1 otherwise.
    int exitStatus() const { return failed_ ? 1 : 0; }

    // One frame of the fixed step, with the device clock advanced to match.
    void frame();

    // Hooks of a window front-end: afterFrame runs after every frame the driver runs (to draw and
    // present it); extraCommand gets the words of a command the driver does not know and returns true
    // when it took it (a text left in *error makes the command fail).
    std::function<void()> afterFrame;
    std::function<bool(const std::vector<std::string>& words, std::string* error)> extraCommand;

    // Reads a reference as `get` prints it; nullopt with *error when it cannot be read.
    std::optional<Json> read(const std::string& ref, std::string* error);

    // The words of a script line: split at spaces; a word that starts with a double quote runs to the
    // closing one and keeps its spaces (\" and \\ inside it); quotes inside a word are literal; a '#'
    // at the start of a word begins a comment. False with *error on an open quote.
    static bool splitWords(std::string_view line, std::vector<std::string>* words, std::string* error);

    // The value that a step through a reference has reached.
    struct Value {
        enum Kind { Null, Obj, Comp, Data } kind = Null;
        Object* object = nullptr;
        Component* component = nullptr;
        Json data;
        int occurrence = 0;  // for a reference among same-path ones in a list: which of them
    };
    bool resolve(const std::string& ref, Value* out, std::string* error);

    // An object a finger can reach now (the `tappables` command).
    struct Tappable {
        Object* object = nullptr;
        Rect world;                      // its rectangle's bounds, world units
        std::vector<std::string> takes;  // the classes of its components that take the finger
    };
    // Every active object with a pointer handler that the hit test finds at its centre or at a point
    // of a 5 x 5 grid over its rectangle (so one partly covered still counts), in tree order.
    static std::vector<Tappable> tappables(const Engine& e);

private:
    using Words = std::vector<std::string>;
    // A script command: its name, how many words may follow it, the usage an error shows, and its
    // handler (which gets every word of the line, the name first). The table is in driver.cpp.
    struct Command {
        std::string_view name;
        size_t minArgs, maxArgs;
        const char* usage;  // null: any words
        void (Driver::*run)(const Words& w);
        bool frontEndFirst = false;  // offered to extraCommand before the driver's own handler
    };
    static const Command kCommands[];

    void fail(const std::string& message);
    void print(const nlohmann::ordered_json& line);

    // Scene and time (driver_scene_time.cpp).
    void cmdScene(const Words& w);
    void cmdFrames(const Words& w);
    void cmdWait(const Words& w);
    void cmdWaitReal(const Words& w);
    void cmdClock(const Words& w);
    // Input (driver_input.cpp).
    void cmdPress(const Words& w);
    void cmdMove(const Words& w);
    void cmdRelease(const Words& w);
    void cmdClick(const Words& w);
    void cmdDrag(const Words& w);
    void cmdTap(const Words& w);
    void cmdTouch(const Words& w);
    void cmdSwipe(const Words& w);
    void cmdWheel(const Words& w);
    void cmdKey(const Words& w);
    void cmdHold(const Words& w);
    // Reading and expecting (driver_read.cpp).
    void cmdGet(const Words& w);
    void cmdExpect(const Words& w);
    void cmdEcho(const Words& w);
    void cmdLog(const Words& w);
    void cmdTappables(const Words& w);
    // The store and the host (driver_store_host.cpp).
    void cmdCall(const Words& w);
    void cmdHost(const Words& w);
    void cmdHostCalls(const Words& w);
    // The state a recorded session ended in (driver_state.cpp).
    void cmdExpectScene(const Words& w);
    void cmdExpectPref(const Words& w);
    void cmdExpectPrefs(const Words& w);
    void cmdPref(const Words& w);
    void cmdSetPref(const Words& w);
    void cmdDelPref(const Words& w);

    void press(const std::string& target);
    void moveTo(const std::string& target);
    void release();
    Object* pointerTarget(const std::string& ref);
    // Where a finger goes for a word: the point X,Y, or the centre of a target (then *target is it).
    bool fingerPoint(const std::string& word, Vec2* point, Object** target);
    // What a finger at `point` hits through the engine's hit test. With a target, that must be the
    // target, something inside it, or what it hands a press to; otherwise an error names what is hit.
    bool fingerHit(const std::string& word, Vec2 point, Object* target, Object** hit);
    // tap and touch: a finger down through the hit test, one frame, and (tap) up again, one frame.
    void fingerDown(const char* cmd, const std::string& where, bool lift);
    Value toValue(const Json& data, int occurrence) const;
    bool step(Value& cur, char kind, const std::string& name, std::string* error);
    void runFramesUntilSceneLoaded();
    void rebaseClock();

    Engine& engine_;
    std::ostream& out_;
    std::shared_ptr<FixedClock> clock_;
    std::unique_ptr<ScopedDeviceClock> installedClock_;
    int64_t clockBaseMillis_ = 0;
    double clockBaseTime_ = 0;
    bool echoLog_ = false;
    bool failed_ = false;
    int line_ = 0;
    int logSink_ = -1;
    std::deque<LogLine> logLines_;     // since the last `log`, the latest kMaxLogLines of them
    long long logDropped_ = 0;         // older lines left out since the last `log`
    static constexpr size_t kMaxLogLines = 10000;
    size_t hostCallsSeen_ = 0;
};

}  // namespace jl
