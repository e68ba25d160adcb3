// jl_window_bench: the game's own window (WindowApp, as the game opens it, every frame through the
// game's one frame function) with the benches' modes, kept out of the game's executable:
//   jl_window_bench [WINDOW OPTIONS] --bench N        N frames of the scene beside N clear-only ones
//   jl_window_bench [WINDOW OPTIONS] --bench-clear N  the bare window's clear-only frames
//   jl_window_bench [WINDOW OPTIONS] --dump-frame DIR one frame's sprites, for bench/peer
// and with --script the two commands `bench FRAMES` and `dump-frame DIR` beside the window's.
// Each prints one JSON line.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "bench_probes.h"
#include "frame_dump.h"
#include "platform/common/boot.h"
#include "platform/desktop/window_app.h"
#include "render/gles/gles_backend.h"

namespace jl {
namespace {

double round3(double v) { return std::round(v * 1000) / 1000; }

void clearFrame(WindowApp& app, bool game) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(app.window(), &dw, &dh);
    if (game) {
        app.pollEvents();
    } else {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {}  // nothing of the game to send them to
    }
    app.backend().clearOnly(dw, dh, Color{0.12f, 0.1f, 0.16f, 1});
    SDL_GL_SwapWindow(app.window());
}

// Frames per second of the scene beside a clear-only loop at the same size (alternating blocks;
// the ratio is the median of the blocks'), the game's CPU time per frame outside the GL calls and
// the swap, the most draw calls, the pixels a frame fills, start to first frame and memory.
int runBench(WindowApp& app, int frames) {
    using clock = std::chrono::steady_clock;
    if (!app.sceneLoaded()) {
        std::cerr << "jl_window_bench: the scene did not load: there is nothing to time\n";
        return 1;
    }
    if (app.framesDrawn() == 0) app.frame(0);  // the first frame, timed from start, as played
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(app.window(), &dw, &dh);
    double cpu = 0, pixels = 0;
    Renderer::Stats worst;
    float step = app.engine().fixedStep();
    auto sceneBlock = [&](int n, bool measure) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) {
            auto c0 = clock::now();
            double gl0 = app.backend().glSeconds(), sw0 = app.presentSeconds();
            app.frame(step);
            if (measure) {
                cpu += std::chrono::duration<double>(clock::now() - c0).count() - (app.backend().glSeconds() - gl0) -
                       (app.presentSeconds() - sw0);
                const Renderer::Stats& s = app.renderer().stats();
                if (s.drawCalls > worst.drawCalls) worst = s;
                pixels += s.pixels;
            }
        }
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    auto clearBlock = [&](int n) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) clearFrame(app, true);
        return std::chrono::duration<double>(clock::now() - t0).count();
    };
    sceneBlock(std::max(5, frames / 10), false);  // warm up: textures, glyphs, shader caches
    clearBlock(std::max(5, frames / 10));
    // Short alternating blocks: the other loads of a shared machine come and go within seconds, and
    // the median of the blocks' ratios leaves out the blocks a burst of them hit.
    constexpr int kBlock = 20;
    std::vector<double> ratios;
    double sceneTime = 0, clearTime = 0;
    int done = 0;
    BenchTurns turns;
    while (done < frames) {
        int n = std::min(kBlock, frames - done);
        turns.wait();
        double c = clearBlock(n), sc = sceneBlock(n, true);
        turns.pass();
        clearTime += c;
        sceneTime += sc;
        ratios.push_back(c / sc);
        done += n;
    }
    std::sort(ratios.begin(), ratios.end());
    double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                      : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    Engine& e = app.engine();
    nlohmann::json j{{"bench", e.activeScene() ? e.activeScene()->name : ""},
                     {"width", dw}, {"height", dh}, {"frames", frames},
                     {"fps", std::round(frames / sceneTime * 10) / 10},
                     {"clearFps", std::round(frames / clearTime * 10) / 10},
                     {"ratio", round3(median)},
                     {"cpuMsPerFrame", round3(cpu / frames * 1e3)},
                     {"drawCalls", worst.drawCalls}, {"quads", worst.quads},
                     {"pixels", std::round(pixels / frames)}, {"screenPixels", dw * dh},
                     {"firstFrameSeconds", round3(app.secondsToFirstFrame())}, {"gl", app.glPath()}};
    j.update(memoryFigures());
    std::cout << j.dump() << std::endl;
    return 0;
}

int runClearBench(WindowApp& app, const FrontEndOptions& o, int n) {
    std::string err;
    if (!app.openWindowOnly(o, &err)) {
        std::cerr << "jl_window_bench: " << err << "\n";
        return 2;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(app.window(), &dw, &dh);
    for (int i = 0; i < std::max(5, n / 10); ++i) clearFrame(app, false);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) clearFrame(app, false);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nlohmann::json j{{"benchClear", true}, {"width", dw}, {"height", dh}, {"frames", n},
                     {"clearFps", std::round(n / s * 10) / 10}, {"gl", app.glPath()}};
    j.update(memoryFigures());
    std::cout << j.dump() << std::endl;
    return 0;
}

// One frame as played, its sprites written to `dir`.
bool dumpFrame(WindowApp& app, const std::string& dir, std::string* error) {
    FrameDump dump(app.renderer());
    app.renderer().setSpriteListener(&dump);
    app.drawAndPresent();
    app.renderer().setSpriteListener(nullptr);
    if (!dump.write(dir, error)) return false;
    std::cout << nlohmann::json{{"dumpFrame", dir}, {"gl", app.glPath()}, {"pixels", std::round(dump.pixels())},
                                {"gamePixels", std::round(app.renderer().stats().pixels)}}
                     .dump()
              << std::endl;
    return true;
}

// Takes the bench's own options out of args.
bool takeCount(std::vector<std::string>& args, const char* name, int* n, bool* bad) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    if (it + 1 == args.end() || !parseFrameCount(*(it + 1), n)) *bad = true;
    args.erase(it, std::min(it + 2, args.end()));
    return true;
}

}  // namespace
}  // namespace jl

int main(int argc, char** argv) {
    using namespace jl;
    tuneAllocator();
    std::vector<std::string> args(argv + 1, argv + argc);
    int bench = 0, benchClear = 0;
    bool bad = false;
    takeCount(args, "--bench", &bench, &bad);
    takeCount(args, "--bench-clear", &benchClear, &bad);
    std::string dumpDir;
    if (auto it = std::find(args.begin(), args.end(), "--dump-frame"); it != args.end()) {
        if (it + 1 == args.end()) bad = true;
        else dumpDir = *(it + 1);
        args.erase(it, std::min(it + 2, args.end()));
    }
    if (bad) {
        std::cerr << "jl_window_bench: --bench and --bench-clear want a frame count (1 to 100000), --dump-frame a folder\n";
        return 2;
    }
    FrontEndOptions o;
    int status = 0;
    if (!windowOptions(args, &o, &status)) return status;
    WindowApp app;
    if (benchClear > 0) return runClearBench(app, o, benchClear);
    std::string err;
    if (!app.open(o, &err)) {
        std::cerr << "jl_window_bench: " << err << "\n";
        return 2;
    }
    if (app.alreadyOpen()) return app.runAlreadyOpen();
    app.scriptCommand = [&app](const std::vector<std::string>& w, std::string* e) {
        if (w[0] == "bench") {
            int n = 0;
            if (w.size() != 2 || !parseFrameCount(w[1], &n)) *e = "usage: bench FRAMES";
            else if (runBench(app, n) != 0) *e = "nothing to time";
            return true;
        }
        if (w[0] == "dump-frame") {
            if (w.size() != 2) *e = "usage: dump-frame DIR";
            else dumpFrame(app, w[1], e);
            return true;
        }
        return false;
    };
    if (!o.script.empty()) return app.runScript();
    if (bench > 0) return runBench(app, bench);
    if (!dumpDir.empty()) {
        // As many frames in as the bench's warm-up, so both draw the scene as it settled.
        for (int i = 0; i < 30; ++i) app.frame();
        if (!dumpFrame(app, dumpDir, &err)) {
            std::cerr << "jl_window_bench: " << err << "\n";
            return 1;
        }
        return 0;
    }
    return app.run();
}
