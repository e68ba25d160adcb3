// The window's scripted mode: the automation driver plays a script on real, drawn frames, with the
// window's own commands (screenshot, wait-real) and any a bench adds.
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
    shotPath_ = path;
    shotOk_ = false;
    shotError_ = "the window has no size to read";
    drawAndPresent();
    shotPath_.clear();
    if (!shotOk_ && error) *error = shotError_;
    return shotOk_;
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
        drawAndPresent();
    };
    driver.extraCommand = [&](const std::vector<std::string>& w, std::string* err) {
        if (w[0] == "screenshot") {
            if (w.size() != 2) *err = "usage: screenshot FILE.png";
            else screenshot(w[1], err);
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
        return scriptCommand && scriptCommand(w, err);
    };
    std::string err;
    if (!driver.start(opt_.scene, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    return driver.run(in);
}

}  // namespace jl
