// The monkey player: random taps, double taps, swipes, drags, long holds and keys through the
// engine's hit test, with the game's invariants checked all along. Every input is a driver script
// line (`tap X,Y`, `swipe X,Y to X,Y S`, `wheel X,Y N`, `key K`, `wait S`) run by a Driver, so a failure's input
// list is a script that plays it again.
//
// How a run is organised (runMonkey):
//   - the player runs in a child process and sends each line to the parent before playing it, so a
//     crash, a sanitizer abort or a hang still leaves the seed and the inputs that led there;
//   - "back to Home by taps" is checked at checkpoints in a forked copy of the player (the exact
//     state, copy-on-write): a search taps the buttons most likely to lead home first and backtracks
//     through further forks only when that fails, so a passing check costs one short play;
//   - a failure is shrunk by replaying shorter input lists in fresh processes (chunks deleted while
//     the same failure still shows) and printed as a driver script.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/math.h"

namespace jl {

class Engine;
class Driver;
class Object;

struct MonkeyOptions {
    double seconds = 60;              // game seconds to play
    unsigned long long seed = 1;      // the game's random source and the monkey's own
    std::string scene;                // where to start (empty: build index 0)
    std::string scenesDir;            // the scene folder
    std::string now = "2024-02-04T10:00:00+08:00";  // the device clock at the start
    std::vector<std::string> prefix;  // script lines played first (to start deep in a scene)
    std::string homeScene = "Home";   // where a child must always be able to get back to
    double checkpointSeconds = 30;    // game seconds between back-to-Home checks (0: none)
    int homeTaps = 6;                 // taps allowed to get back
    bool shrink = true;
    bool verbose = false;             // print every input line as it is played
    int shrinkReplays = 300;          // budget of replays for shrinking
    double hangSeconds = 120;         // wall seconds without progress before a run counts as hung
    // The child who watches: the share of inputs that start a stretch of doing what the helping
    // hand shows. The parent: the share that start a stretch of adult play (the parental gate
    // answered, the drawer opened and used); an open gate is answered at adultAnswerShare.
    double guideShare = 0.15;
    double adultShare = 0.04;
    double adultAnswerShare = 0.6;
};

struct MonkeyFailure {
    std::string kind;    // "error", "home", "stream", "outside", "crash", "hang"
    std::string detail;  // what was seen
    double at = 0;       // game time
    bool same(const MonkeyFailure& o) const;
};

struct MonkeyStats {
    double gameSeconds = 0;
    long long lines = 0, taps = 0, swipes = 0, keys = 0, waits = 0, checkpoints = 0;
    long long liveStreams = 0;  // live streams reached
    long long guided = 0, adult = 0;  // inputs that followed the hand, and that an adult gave
    std::vector<std::string> scenes;  // every scene played in, in first-visit order
    std::map<std::string, long long> reached;  // how often each reported state came about (0: never)
    std::map<std::string, double> firstReached;  // game time each was first reached
};

// One game under the monkey, in this process: the engine, the driver, the checks.
class MonkeyGame {
public:
    explicit MonkeyGame(const MonkeyOptions& options);
    ~MonkeyGame();
    MonkeyGame(const MonkeyGame&) = delete;
    MonkeyGame& operator=(const MonkeyGame&) = delete;

    // Builds a fresh game (process statics reset, the random source seeded) in the start scene.
    bool start(std::string* error);
    // Plays one script line, checking as it goes; the first failure seen, if any.
    std::optional<MonkeyFailure> play(const std::string& line);
    // The next input a child might give, as script lines (a double tap is two).
    std::vector<std::string> nextInput(std::mt19937_64& rng);
    // From here, can a child get back to Home by at most `homeTaps` taps? Forks; the state is kept.
    std::optional<MonkeyFailure> checkHome();

    Engine& engine();
    const MonkeyStats& stats() const { return stats_; }
    // The reported states reached for the first time since the last call, in order.
    std::vector<std::string> newlyReached();
    std::string activeSceneName() const;

private:
    struct State;
    std::unique_ptr<State> s_;
    MonkeyOptions options_;
    MonkeyStats stats_;
    bool atHome();
    void tapAndSettle(Vec2 at);
    bool searchHome(int depth);
    std::optional<MonkeyFailure> checkAfterInput();
    void count(const std::string& line);
    std::vector<std::string> guidedInput(std::mt19937_64& rng);
    std::vector<std::string> adultInput(std::mt19937_64& rng);
};

// Replays `lines` in a fresh child process; true when it shows a failure that is `target.same`.
bool monkeyReproduces(const MonkeyOptions& options, const std::vector<std::string>& lines, const MonkeyFailure& target);
// The shortest input list found (within the replay budget) that still shows `target`.
std::vector<std::string> monkeyShrink(const MonkeyOptions& options, std::vector<std::string> lines, const MonkeyFailure& target);
// A driver script that plays `lines` from the monkey's start, with the failure in a comment.
std::string monkeyScript(const MonkeyOptions& options, const std::vector<std::string>& lines, const MonkeyFailure* failure);

struct MonkeyResult {
    std::optional<MonkeyFailure> failure;
    std::vector<std::string> lines;   // every line played (up to the failure)
    std::vector<std::string> shrunk;  // the shrunk list, on a failure
    MonkeyStats stats;
};
// The whole run: play in a child, check, shrink. Prints progress and the outcome to `out`.
MonkeyResult runMonkey(const MonkeyOptions& options, std::ostream& out);

}  // namespace jl
