// The game in a window: SDL2 with an OpenGL ES 2 context, the renderer, pointer and key input, SDL
// audio, the settings store in the user's data folder, the stand-in host and libcurl web requests.
//
//   jellylive [--scene NAME] [--scenes DIR] [--script FILE] [--store PATH] [--seed N] [--now ISO]
//             [--size WxH] [--frames N] [--host-config FILE] [--adverts] [--mute] [--echo-log]
//             [--ip-endpoint URL] [--ca-file PATH] [--bench N] [--bench-clear N] [--gl auto|glx|egl]
//             [--dump-frame DIR]
// (the options table, platform/common/options.cpp, says what each does).
// With --script the automation driver plays the script on real, drawn frames (fixed step, as
// headless), with three more commands: `screenshot FILE.png`, `wait-real SECONDS` and `bench FRAMES`
// (the --bench figures for the game where the script has brought it).
#pragma once

#include <chrono>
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

// The folder that holds assets/ (the working folder, beside the executable, or the source tree).
std::string findAssetRoot();
// PREFIX/share/jellylive when this binary is an installed PREFIX/bin/jellylive; empty otherwise.
std::string installedAssetRoot();
// $XDG_DATA_HOME/jellylive/store.db, or ~/.local/share/jellylive/store.db; the folder is created.
std::string defaultStorePath();

// The loop and the window (window_app.cpp), the scripted mode (window_script.cpp), the two bench
// modes (window_bench.cpp); the entry point is window_main.cpp.
class WindowApp : private FrameIo {
public:
    WindowApp();
    ~WindowApp() override;
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    // Window, GL, renderer, audio and the engine's services and scenes. False with *error.
    bool open(const FrontEndOptions& o, std::string* error);
    // One frame of the game as played: events, a tick of the real frame time, draw, present.
    // False once the player closed the window.
    bool frame();
    // Runs frames until closed (or the --frames count), paced to the target frame rate.
    int run();
    // Plays the driver script; 0 when it all held (the driver's exit status).
    int runScript();
    // Frames per second of the scene beside a clear-only loop at the same size (alternating blocks;
    // the ratio is the median of the blocks'), the game's CPU time per frame outside the GL calls
    // (tick and batching), the most draw calls, start to first frame and peak memory, as one JSON line.
    int runBench(int frames);
    // Opens only the window and its GL context and runs o.benchClear clear-only frames: the memory
    // and frame rate of the driver without any of the game. The exit status.
    int runClearBench(const FrontEndOptions& o, std::string* error);

    // The store is held by another copy of the game: open() set up only a notice. runAlreadyOpen
    // shows it for a few seconds (or until a tap) and returns the exit status, 1.
    bool alreadyOpen() const { return alreadyOpen_; }
    int runAlreadyOpen();

    bool screenshot(const std::string& path, std::string* error);
    Engine& engine() { return *engine_; }
    Renderer& renderer() { return *renderer_; }
    long long framesDrawn() const { return framesDrawn_; }
    double secondsToFirstFrame() const { return firstFrameSeconds_; }
    const std::string& glPath() const { return glPath_; }  // "glx" or "egl", once open
    // Draws one frame and writes its draw list and the textures it uses to `dir`.
    bool dumpFrame(const std::string& dir, std::string* error);

private:
    bool openWindow(std::string* error);  // SDL, the window, the GL context and the backend
    void clearFrame();
    bool pumpEvents();  // false on quit
    void pointer(const std::vector<PointerFilter::Out>& out);
    Vec2 toWorld(Vec2 windowPos) const;
    void draw();
    // The frame's platform side (platform/common/frame.h).
    bool pollInput() override { return pumpEvents(); }
    void drawableSize(int* width, int* height) override;
    void present() override;
    void pace();
    void setMuted(bool m);
    bool showAlreadyOpen();
    bool alreadyOpen_ = false, noticeClosed_ = false, storeDamaged_ = false;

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
    std::string glPath_;
    std::chrono::steady_clock::time_point started_, lastFrame_, nextFrame_;
};

// The window front-end's entry point (main calls it when --headless is absent).
int runWindow(int argc, char** argv);

}  // namespace jl
