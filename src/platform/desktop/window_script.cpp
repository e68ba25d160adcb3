// The window's scripted mode: the automation driver plays a script on real, drawn frames, with the
// window's own commands (screenshot, wait-real, bench, dump-frame).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/desktop/window_app.h"
#include "platform/desktop/window_probes.h"
#include "platform/headless/driver.h"
#include "render/gles/gles_backend.h"

namespace jl {

bool WindowApp::screenshot(const std::string& path, std::string* error) {
    draw();
    ImageRgba img = backend_->readPixels();
    present();
    if (!writePng(path, img, error)) return false;
    std::cout << nlohmann::json{{"screenshot", path}, {"width", img.width}, {"height", img.height},
                                {"colours", countColours(img, 4096)}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << "\n";
    return true;
}

bool WindowApp::dumpFrame(const std::string& dir, std::string* error) {
    int dw = 0, dh = 0;
    drawableSize(&dw, &dh);
    bool ok = renderer_->dumpFrame(*engine_, dw, dh, dir, error);
    present();
    if (ok) std::cout << nlohmann::json{{"dumpFrame", dir}, {"gl", glPath_}}.dump() << std::endl;
    return ok;
}

int WindowApp::runScript() {
    std::ifstream in(opt_.script);
    if (!in) {
        std::cerr << "jellylive: cannot read the script " << opt_.script << "\n";
        return 2;
    }
    Driver driver(*engine_, std::cout);
    driver.setEchoLog(opt_.echoLog);
    if (!opt_.now.empty() && !driver.setNow(opt_.now)) {
        std::cerr << "jellylive: --now wants a date-time such as 2024-02-04T10:00:00+08:00\n";
        return 2;
    }
    // A scripted `wait` runs game frames much faster than real time; drawing every one of them on a
    // software GL made the window tests crawl. Draw at most 30 times a real second there; screenshots
    // and `wait-real` always draw.
    bool drawEveryFrame = false;
    auto lastDrawn = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    driver.afterFrame = [&] {
        pumpEvents();
        auto now = std::chrono::steady_clock::now();
        if (!drawEveryFrame && now - lastDrawn < std::chrono::milliseconds(33)) return;
        lastDrawn = now;
        draw();
        present();
    };
    driver.extraCommand = [&](const std::vector<std::string>& w, std::string* err) {
        if (w[0] == "screenshot") {
            if (w.size() != 2) *err = "usage: screenshot FILE.png";
            else screenshot(w[1], err);
            return true;
        }
        if (w[0] == "bench") {  // the bench mode's figures for the game as the script left it
            int n = 0;
            if (w.size() != 2 || !parseFrameCount(w[1], &n)) *err = "usage: bench FRAMES";
            else if (runBench(n) != 0) *err = "nothing to time";
            return true;
        }
        if (w[0] == "dump-frame") {
            if (w.size() != 2) *err = "usage: dump-frame DIR";
            else dumpFrame(w[1], err);
            return true;
        }
        if (w[0] == "wait-real") {
            char* end = nullptr;
            double s = w.size() == 2 ? std::strtod(w[1].c_str(), &end) : -1;
            if (w.size() != 2 || *end || !(s >= 0) || s > 3600) {
                *err = "usage: wait-real SECONDS";
                return true;
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                std::chrono::duration<double>(s));
            nextFrame_ = std::chrono::steady_clock::now();
            drawEveryFrame = true;
            while (std::chrono::steady_clock::now() < until && !quit_) {
                driver.frame();
                pace();
            }
            drawEveryFrame = false;
            return true;
        }
        return false;
    };
    std::string err;
    if (!driver.start(opt_.scene, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    return driver.run(in);
}

}  // namespace jl
