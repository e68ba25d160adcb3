// The window's two bench modes: the game's frames beside clear-only ones (--bench, and the script's
// `bench`), and the bare window's clear-only frames (--bench-clear).
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/desktop/window_app.h"
#include "platform/desktop/window_probes.h"
#include "render/gles/gles_backend.h"

namespace jl {

namespace {

// Times blocks of frames with a steady clock and prints the figures as one JSON line. runBench
// works on a game that is already open, alternating clearFrame blocks with blocks that tick, draw
// and present the scene, and compares the two. runClearBench opens the window itself and times
// clearFrame alone. Both run untimed frames first, and both return a process status, 0 when the
// figures were printed.
double peakRssMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux gives ru_maxrss in kilobytes, so 123456 becomes 120.5625 and is rounded to 120.6.
    return std::round(static_cast<double>(ru.ru_maxrss) / 1024 * 10) / 10;
}
double round3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

void WindowApp::clearFrame() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // With a game open, a clear-only frame handles events just as a scene frame does, so that cost
    // falls on both sides of the ratio.
    if (engine_) {
        pumpEvents();
    } else {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}  // nothing of the game to send them to
    }
    backend_->clearOnly(dw, dh, Color{0.12f, 0.1f, 0.16f, 1});
    SDL_GL_SwapWindow(window_);
}

int WindowApp::runBench(int frames) {
    using clock = std::chrono::steady_clock;
    // A script loads its scene through the driver, so in a scripted run an active scene in the
    // engine is enough.
    if (!sceneLoaded_ && !(opt_.script.size() && engine_->activeScene())) {
        std::cerr << "jellylive: the scene did not load: there is nothing to time\n";
        return 1;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    double cpu = 0;
    Renderer::Stats worst;
    // Returns the elapsed seconds of n whole frames, events and present included; only with
    // measure set does it add to cpu and worst.
    auto sceneBlock = [&](int n, bool measure) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) {
            pumpEvents();
            auto c0 = clock::now();
            double gl0 = backend_->glSeconds();
            engine_->tick(engine_->fixedStep());
            draw();
            if (measure) {
                // If tick and draw took 5 ms and glSeconds() grew by 2 ms meanwhile, 3 ms are
                // added. Events come before c0 and present() comes after this line, so neither
                // counts here.
                cpu += std::chrono::duration<double>(clock::now() - c0).count() - (backend_->glSeconds() - gl0);
                // Keeps the whole Stats of the frame with the most draw calls, so the quads
                // printed belong to that same frame and are not a maximum of their own.
                if (renderer_->stats().drawCalls > worst.drawCalls) worst = renderer_->stats();
            }
            present();
        }
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    auto clearBlock = [&](int n) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) clearFrame();
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    // A tenth of the run but at least 5 frames: 600 gives 60, 20 gives 5.
    sceneBlock(std::max(5, frames / 10), false);  // warm up: textures, glyphs, shader caches
    clearBlock(std::max(5, frames / 10));
    // Short alternating blocks: the other loads of a shared machine come and go within seconds, and
    // the median of the blocks' ratios leaves out the blocks a burst of them hit.
    constexpr int kBlock = 20;
    std::vector<double> ratios;
    double sceneTime = 0, clearTime = 0;
    int done = 0;
    BenchTurns turns;
    // 50 frames run as blocks of 20, 20 and 10. frames must be above zero, since the median needs
    // at least one ratio.
    while (done < frames) {
        int n = std::min(kBlock, frames - done);
        // One turn covers both blocks, so a partner bench does not run between the two halves of a
        // ratio. The blocks start their own clocks, which leaves the waiting out of the times.
        turns.wait();
        double c = clearBlock(n), sc = sceneBlock(n, true);
        turns.pass();
        clearTime += c;
        sceneTime += sc;
        // Both blocks have n frames, so clear time over scene time is the scene's share of the
        // clear-only frame rate: 0.2 s against 0.4 s gives 0.5.
        ratios.push_back(c / sc);
        done += n;
    }
    std::sort(ratios.begin(), ratios.end());
    // Three ratios give the one at index 1; four give the mean of those at 1 and 2.
    double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                      : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    // The two frame rates come from total times, while ratio is the median over blocks, so it need
    // not equal fps divided by clearFps.
    std::cout << nlohmann::json{{"bench", engine_->activeScene() ? engine_->activeScene()->name : ""},
                                {"width", dw}, {"height", dh}, {"frames", frames},
                                {"fps", std::round(frames / sceneTime * 10) / 10},
                                {"clearFps", std::round(frames / clearTime * 10) / 10},
                                {"ratio", round3(median)},
                                {"cpuMsPerFrame", round3(cpu / frames * 1e3)},
                                {"drawCalls", worst.drawCalls}, {"quads", worst.quads},
                                {"firstFrameSeconds", round3(firstFrameSeconds_)},
                                {"peakRssMB", peakRssMB()}, {"gl", glPath_}}
                     .dump()
              << std::endl;
    return 0;
}

int WindowApp::runClearBench(const FrontEndOptions& o, std::string* error) {
    // openWindow is passed only the error pointer, so the options are stored first.
    opt_ = o;
    if (!openWindow(error)) return 2;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    int n = o.benchClear;
    for (int i = 0; i < std::max(5, n / 10); ++i) clearFrame();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) clearFrame();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << nlohmann::json{{"benchClear", true}, {"width", dw}, {"height", dh}, {"frames", n},
                                {"clearFps", std::round(n / s * 10) / 10}, {"peakRssMB", peakRssMB()},
                                {"gl", glPath_}}
                     .dump()
              << std::endl;
    return 0;
}

}  // namespace jl
