// The game in a window: SDL2 with an OpenGL ES 2 context, the renderer, pointer and key input, SDL
// audio, the settings store in the user's data folder, the stand-in host and libcurl web requests.
//
//   jellylive [--scene NAME] [--scenes DIR] [--script FILE] [--store PATH] [--seed N] [--now ISO]
//             [--size WxH] [--frames N] [--host-config FILE] [--adverts] [--mute] [--echo-log]
//             [--ip-endpoint URL] [--ca-file PATH] [--gl auto|glx|egl] [--gl-flush auto|early|swap]
// (the options table, platform/common/options.cpp, says what each does).
// With --script the automation driver plays the script on real, drawn frames (fixed step, as
// headless), with two more commands: `screenshot FILE.png` and `wait-real SECONDS`. The benches
// (bench/window) drive the same window through the public calls below; none of their code is in
// the game.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/common/frame.h"
#include "platform/common/options.h"
#include "platform/common/pointer_filter.h"
#include "platform/common/front_overlays.h"
#include "render/renderer.h"

struct SDL_Window;

namespace jl {

class GlesBackend;
class SdlAudio;
class StandInHost;
class Driver;
class SessionRecorder;

// The folder that holds assets/ (the working folder, beside the executable, or the source tree).
std::string findAssetRoot();
// PREFIX/share/jellylive when this binary is an installed PREFIX/bin/jellylive; empty otherwise.
std::string installedAssetRoot();
// $XDG_DATA_HOME/jellylive/store.db, or ~/.local/share/jellylive/store.db; the folder is created.
std::string defaultStorePath();

// The loop and the window (window_app.cpp), the scripted mode (window_script.cpp); the entry point
// is window_main.cpp.
class WindowApp : private FrameIo {
public:
    WindowApp();
    ~WindowApp() override;
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    // Window, GL, renderer, audio and the engine's services and scenes. False with *error.
    bool open(const FrontEndOptions& o, std::string* error);
    // Only SDL, the window, its GL context and the backend (a bench of the bare window).
    bool openWindowOnly(const FrontEndOptions& o, std::string* error);
    // One frame of the game as played: events, a tick of the real frame time, draw, present.
    // False once the player closed the window.
    bool frame();
    // The same frame with a tick of `seconds` (a bench's fixed step).
    bool frame(float seconds);
    // The drawing half of a frame, after a tick made elsewhere (the driver's).
    void drawAndPresent();
    // Runs frames until closed (or the --frames count), paced to the target frame rate.
    int run();
    // Plays the driver script; 0 when it all held (the driver's exit status).
    int runScript();
    // Plays as run() does and records what the player does to opt_.record (window_record.cpp).
    int runRecord();
    // Commands a script may use beyond the driver's and the window's own (a bench's): true when
    // the words were one of them, with *error set when it failed.
    std::function<bool(const std::vector<std::string>& words, std::string* error)> scriptCommand;

    // The store is held by another copy of the game: open() set up only a notice. runAlreadyOpen
    // shows it for a few seconds (or until a tap) and returns the exit status, 1.
    bool alreadyOpen() const { return alreadyOpen_; }
    int runAlreadyOpen();

    // The next frame drawn is read back and written to `path` before it is presented.
    bool screenshot(const std::string& path, std::string* error);
    bool pollEvents() { return pumpEvents(); }
    Engine& engine() { return *engine_; }
    Renderer& renderer() { return *renderer_; }
    GlesBackend& backend() { return *backend_; }
    SDL_Window* window() { return window_; }
    bool sceneLoaded() const { return sceneLoaded_ || (engine_ && engine_->activeScene()); }
    long long framesDrawn() const { return framesDrawn_; }
    double secondsToFirstFrame() const { return firstFrameSeconds_; }
    double presentSeconds() const { return presentSeconds_; }  // spent in the swap so far
    const std::string& glPath() const { return glPath_; }  // "glx" or "egl", once open

private:
    bool openWindow(std::string* error);  // SDL, the window, the GL context and the backend
    bool pumpEvents();  // false on quit
    void pointer(const std::vector<PointerFilter::Out>& out);
    Vec2 toWorld(Vec2 windowPos) const;
    // The frame's platform side (platform/common/frame.h).
    bool pollInput() override { return pumpEvents(); }
    void drawableSize(int* width, int* height) override;
    void present() override;
    void pagesReady() override;
    void pace();
    void setMuted(bool m);
    bool showAlreadyOpen();
    bool alreadyOpen_ = false, noticeClosed_ = false, storeDamaged_ = false;
    SessionRecorder* recorder_ = nullptr;  // while recording: input goes to it, not to the engine
    bool frontPress_ = false;              // the press now down is the front-end's own (the mute button)
    bool frontTakes(Vec2 world);  // a press the window's own controls take (notice, advert, mute)
    void recordPointer(const std::vector<PointerFilter::Out>& out);
    void recordKey(Key k);
    void recordWheel(Vec2 world, float notches);

    FrontEndOptions opt_;
    std::unique_ptr<Engine> engine_;
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    std::unique_ptr<GlesBackend> backend_;
    std::unique_ptr<Renderer> renderer_;
    FrontOverlays front_;  // drawn over renderer_'s frames
    std::unique_ptr<SdlAudio> audio_;
    std::shared_ptr<StandInHost> host_;
    PointerFilter pointer_;
    bool quit_ = false;
    bool sceneLoaded_ = false;
    long long framesDrawn_ = 0;
    double firstFrameSeconds_ = -1;
    double presentSeconds_ = 0;
    std::string shotPath_;  // the screenshot the next present writes
    bool shotOk_ = false;
    std::string shotError_;
    std::string glPath_;
    std::chrono::steady_clock::time_point started_, lastFrame_, nextFrame_;
};

// The window front-end's entry point (main calls it when --headless is absent).
int runWindow(int argc, char** argv);
// The window's options from the command line over JL_GL's path, and whether there is a display to
// open it on; false with the message already printed and *status the exit status.
bool windowOptions(const std::vector<std::string>& args, FrontEndOptions* o, int* status);

}  // namespace jl
