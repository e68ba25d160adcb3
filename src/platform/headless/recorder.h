// Recording a session: what a player does in the window or the page becomes a driver script that
// replays it headless. Every input is turned into the driver line that gives it (`touch`, `move`,
// `release`, `key`, `wheel`), that line is what the game plays (on the driver, one input a frame),
// and the frames between inputs become `wait`s in game time. So the script is not a transcript of
// the session but the session itself: the replay runs the same lines from the same seed, start
// scene and clock, and reaches the same state. The script ends with that state as checks (the
// scene, every stored value).
#pragma once

#include <deque>
#include <iosfwd>
#include <string>

#include "engine/math.h"

namespace jl {

class Driver;
class Engine;

class SessionRecorder {
public:
    struct Start {
        std::string scenesDir;  // as the replay should name it
        std::string scene;      // empty: the build's first
        unsigned long long seed = 0;
        std::string now;  // the device clock at the start, ISO with its offset
    };
    // Writes the script's header to `out`; the driver has started the scene.
    SessionRecorder(Driver& driver, Engine& engine, std::ostream& out, const Start& start);

    // The player's input, in world units, as the front-end's pointer filter hands it over.
    void pointerDown(Vec2 world);
    void pointerMove(Vec2 world);
    void pointerUp(Vec2 world);
    void key(const std::string& name);  // a driver key name ("Z", "Space")
    void wheel(Vec2 world, float notches);

    // One step of play: the next input's line, or a frame without input.
    void step();
    bool waiting() const { return !pending_.empty(); }
    // Plays what is still queued and writes the end: the last wait and the state as checks.
    void finish();
    // The header's arguments, for the replay's command line.
    static std::string argsLine(const Start& start);
    // The device clock now, as --now writes it (local time and its offset).
    static std::string deviceNow();
    bool finished() const { return finished_; }

private:
    void queue(std::string line) { pending_.push_back(std::move(line)); }
    void write(const std::string& line);
    void flushWait();
    Driver& driver_;
    Engine& engine_;
    std::ostream& out_;
    std::deque<std::string> pending_;
    double idleSince_ = -1;  // game time the frames without input began (< 0: none)
    int lines_ = 0;
    bool down_ = false;  // a touch is queued or played and not yet released
    Vec2 at_;            // where it is
    bool finished_ = false;
};

}  // namespace jl
