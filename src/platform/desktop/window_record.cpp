// The window's recording mode (--record FILE): the game played as in run(), with every input handed
// to a SessionRecorder, which plays it through the driver and writes it as a script; and the test
// hook that feeds the window events (--feed-events FILE) as a mouse and a keyboard would.
#include <SDL.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/audio.h"
#include "platform/desktop/window_app.h"
#include "platform/headless/driver.h"
#include "platform/headless/recorder.h"

namespace jl {

namespace {

// One parsed line of the feed file. The frame number counts passes of the loop in runRecord from
// 0, not drawn frames, and x and y are truncated to whole window pixels when the SDL event is
// built. So "12 down 200 340" is queued just before the events of pass 12 are pumped.
struct FedEvent {
    long long frame = 0;
    std::string kind;  // down, move, up, key, quit
    float x = 0, y = 0;
    std::string key;
};

// The result is empty both for a failure and for a file with no events, so the caller has to look
// at *error to tell them apart. One bad line discards the events read before it. Events stay in
// file order; nothing sorts them by frame.
std::vector<FedEvent> readFeed(const std::string& path, std::string* error) {
    std::vector<FedEvent> events;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return events;
    }
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so an error names the line as an
        // editor numbers it.
        ++n;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        FedEvent e;
        ss >> e.frame >> e.kind;
        if (e.kind == "key") ss >> e.key;
        else if (e.kind != "quit") ss >> e.x >> e.y;
        // The stream test catches a missing or non-numeric field, the name test an unknown kind.
        // Words after the expected ones are not looked at.
        if (!ss || (e.kind != "down" && e.kind != "move" && e.kind != "up" && e.kind != "key" && e.kind != "quit")) {
            *error = path + ":" + std::to_string(n) + ": not FRAME down|move|up X Y, FRAME key NAME or FRAME quit";
            return {};
        }
        events.push_back(e);
    }
    return events;
}

}  // namespace

// Who owns a press is decided once, when it goes down. If frontTakes claims it, frontPress_ holds
// back its moves and its release too, so the recorder is not handed the tail of a press it did not
// see begin.
void WindowApp::recordPointer(const std::vector<PointerFilter::Out>& out) {
    for (auto& e : out) {
        if (e.kind == PointerFilter::Out::Down) {
            frontPress_ = frontTakes(e.world);
            if (!frontPress_) recorder_->pointerDown(e.world);
        } else if (frontPress_) {
            if (e.kind == PointerFilter::Out::Up) frontPress_ = false;
        } else if (e.kind == PointerFilter::Out::Move) {
            recorder_->pointerMove(e.world);
        } else {
            recorder_->pointerUp(e.world);
        }
    }
}

void WindowApp::recordKey(Key k) {
    if (k != Key::None) recorder_->key(keyName(k));
}

void WindowApp::recordWheel(Vec2 world, float notches) { recorder_->wheel(world, notches); }

int WindowApp::runRecord() {
    std::vector<FedEvent> feed;
    if (!opt_.feedEvents.empty()) {
        std::string err;
        feed = readFeed(opt_.feedEvents, &err);
        if (!err.empty()) {
            std::cerr << "jellylive: " << err << "\n";
            return 2;
        }
    }
    // Opening truncates an existing file, so the feed is read first: a bad feed leaves an earlier
    // recording as it was.
    std::ofstream file(opt_.record);
    if (!file) {
        std::cerr << "jellylive: cannot write the recording " << opt_.record << "\n";
        return 2;
    }
    Driver driver(*engine_, std::cout);
    driver.setEchoLog(opt_.echoLog);
    SessionRecorder::Start start;
    start.now = opt_.now.empty() ? SessionRecorder::deviceNow() : opt_.now;
    // Set before driver.start(), so the starting scene already loads under this time. The text
    // stays in start, which also supplies the replay's arguments.
    if (!driver.setNow(start.now)) {
        std::cerr << "jellylive: --now wants a date-time such as 2024-02-04T10:00:00+08:00\n";
        return 2;
    }
    start.scenesDir = opt_.scenes.empty() ? "assets/scenes" : opt_.scenes;
    start.scene = opt_.scene;
    start.seed = opt_.seed;
    engine_->input().onPress = [](Object* pressed) { playTapSound(pressed); };
    // Each frame the driver runs is drawn and paced as the game's own loop does.
    driver.afterFrame = [this] {
        drawAndPresent();
        pace();
    };
    std::string err;
    // start() runs one frame, so the afterFrame hook has to be in place by now for that frame to
    // be drawn.
    if (!driver.start(opt_.scene, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    SessionRecorder recorder(driver, *engine_, file, start);
    // Points at a local that the record functions dereference, so it is set before the first
    // pumpEvents() and cleared before the local goes.
    recorder_ = &recorder;
    nextFrame_ = std::chrono::steady_clock::now();
    size_t nextFed = 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    // A negative frame limit means no limit. The limit is checked against framesDrawn_, while the
    // feed goes by step.
    for (long long step = 0; opt_.frames < 0 || framesDrawn_ < opt_.frames; ++step) {
        // The test hook's events go into SDL's queue, to be read as the mouse's and keyboard's.
        for (; nextFed < feed.size() && feed[nextFed].frame <= step; ++nextFed) {
            // A single cursor walks the feed, so an event cannot overtake the one before it: with
            // frames 10 and then 4, both go out in pass 10.
            const FedEvent& f = feed[nextFed];
            SDL_Event ev{};
            if (f.kind == "quit") {
                ev.type = SDL_QUIT;
            } else if (f.kind == "key") {
                ev.type = SDL_KEYDOWN;
                ev.key.keysym.sym = SDL_GetKeyFromName(f.key.c_str());
                // SDL copies the pushed event, so the same ev can be turned into the release,
                // which the push after the branches sends.
                SDL_PushEvent(&ev);
                ev.type = SDL_KEYUP;
            } else if (f.kind == "move") {
                ev.type = SDL_MOUSEMOTION;
                ev.motion.x = static_cast<int>(f.x);
                ev.motion.y = static_cast<int>(f.y);
            } else {
                ev.type = f.kind == "down" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                ev.button.button = SDL_BUTTON_LEFT;
                ev.button.x = static_cast<int>(f.x);
                ev.button.y = static_cast<int>(f.y);
            }
            SDL_PushEvent(&ev);
        }
        // Leaving here skips recorder.step() for this pass; finish() still runs.
        if (!pumpEvents()) break;
        recorder.step();
    }
    recorder.finish();
    recorder_ = nullptr;
    // Closing flushes what is buffered, and a failed write stays in the stream's state, which the
    // return turns into status 1. The recorder must have finished by then.
    file.close();
    std::cout << nlohmann::json{{"recorded", opt_.record}, {"replay", "jellylive --headless " + SessionRecorder::argsLine(start) + " --script " + opt_.record}}.dump() << std::endl;
    return file ? 0 : 1;
}

}  // namespace jl
