// jellylive: the game's entry point. `--headless` runs the automation driver (docs/driver.md),
// `--validate` checks scene files, `--format` writes them in their canonical form; without any of
// these the game opens in a window (src/platform/desktop).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_settings.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/desktop/curl_web_requests.h"
#include "platform/desktop/window_app.h"
#include "platform/headless/driver.h"
#include "platform/headless/monkey.h"

#if __has_include("scene/scene_file.h")
#include "scene/scene_file.h"
#include "scene/scene_format.h"
#define JL_HAVE_SCENE_FILES 1
#else
#define JL_HAVE_SCENE_FILES 0
#endif

#ifndef JL_SOURCE_DIR
#define JL_SOURCE_DIR "."
#endif

namespace {

constexpr const char* kUsage =
    "usage: jellylive --headless [--scene NAME] [--script FILE|-] [--seed N] [--store PATH]\n"
    "                            [--now 2024-02-04T10:00:00+08:00] [--step SECONDS] [--scenes DIR]\n"
    "                            [--ip-endpoint URL] [--ca-file PATH] [--echo-log] [--no-host-app]\n"
    "       jellylive --headless --monkey SECONDS [--seed N] [--scene NAME] [--script PREFIX] [--scenes DIR]\n"
    "                            [--now DATE-TIME] [--echo-log]\n"
    "       jellylive --validate [FILE|DIR...]\n"
    "       jellylive --format [--check] FILE|DIR...   (scene files in their canonical form)\n"
    "       jellylive [--scene NAME] [--scenes DIR] [--script FILE] [--size WxH] [--frames N] [--mute] ...\n"
    "                 (the window; see src/platform/desktop/window_app.h)\n";

int usageError(const std::string& why) {
    std::cerr << "jellylive: " << why << "\n" << kUsage;
    return 2;
}

std::string defaultScenesDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory("assets/scenes", ec)) return "assets/scenes";
    return std::string(JL_SOURCE_DIR) + "/assets/scenes";
}

struct HeadlessArgs {
    std::string scene, script = "-", store, now, scenes;
    bool haveSeed = false, echoLog = false;
    bool hostApp = true;  // --no-host-app: play as the window and the page do by default
    double monkeySeconds = -1;  // >= 0: the monkey player instead of a script
    unsigned long long seed = 0;
    float step = 1.f / 60.f;
};

// Random play with the game's checks; 1 when it finds a failure (printed with its shrunk script).
int runMonkeyPlayer(const HeadlessArgs& a) {
    jl::Log::setOutputEnabled(false);
    jl::MonkeyOptions o;
    o.seconds = a.monkeySeconds;
    o.seed = a.haveSeed ? a.seed : static_cast<unsigned long long>(jl::SystemClock().nowUnixMillis());
    o.scene = a.scene;
    o.scenesDir = a.scenes.empty() ? defaultScenesDir() : a.scenes;
    if (!a.now.empty()) o.now = a.now;
    o.verbose = a.echoLog;
    if (a.script != "-") {
        std::ifstream in(a.script);
        if (!in) {
            std::cerr << "jellylive: cannot read the script " << a.script << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line[first] != '#') o.prefix.push_back(line);
        }
    }
    jl::MonkeyResult r = jl::runMonkey(o, std::cout);
    std::cout.flush();
    if (r.failure && r.failure->kind == "setup") return 2;
    return r.failure ? 1 : 0;
}

int runHeadless(const HeadlessArgs& a) {
    std::ifstream file;
    if (a.script != "-") {
        file.open(a.script);
        if (!file) {
            std::cerr << "jellylive: cannot read the script " << a.script << "\n";
            return 2;
        }
    }

    jl::Engine engine;
    engine.setFixedStep(a.step);
    static_cast<jl::RecordingHost&>(engine.host()).app = a.hostApp;
    jl::Random::seed(a.haveSeed ? a.seed : static_cast<unsigned long long>(jl::SystemClock().nowUnixMillis()));
    // A run given a lookup endpoint talks to it for real; otherwise no request leaves the machine.
    if (!jl::appSettings().ipEndpoint.empty()) engine.setWeb(std::make_shared<jl::CurlWebRequests>(engine));

    jl::Driver driver(engine, std::cout);
    driver.setEchoLog(a.echoLog);
    // Opened once the driver listens, so what the store reports while it opens reaches `log`.
    if (!a.store.empty()) {
        auto store = jl::SqliteStore::open(a.store);
        if (store->inUse()) {
            std::cerr << "jellylive: the store " << a.store << " is in use: the game is already open on it; close it first\n";
            return 2;
        }
        engine.setStore(std::move(store));
    }
    if (!a.now.empty() && !driver.setNow(a.now)) return usageError("--now wants a date-time such as 2024-02-04T10:00:00+08:00");

    int status = 0;
    std::string dir = a.scenes.empty() ? defaultScenesDir() : a.scenes;
#if JL_HAVE_SCENE_FILES
    jl::installMessageDispatcher(engine);
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) {
        std::vector<std::string> errors;
        if (!jl::registerSceneDirectory(engine, dir, &errors)) status = 1;
        for (auto& e : errors) std::cout << nlohmann::json{{"error", e}, {"line", 0}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else if (!a.scenes.empty()) {
        return usageError("no scene folder " + dir);
    }
#else
    if (!a.scenes.empty()) return usageError("this build cannot read scene files yet");
#endif

    if (engine.sceneCount() > 0 || !a.scene.empty()) {
        std::string err;
        if (!driver.start(a.scene, &err)) return usageError(err);
    }
    int result = a.script == "-" ? driver.run(std::cin) : driver.run(file);
    return std::max(result, status);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // ---- window front-end: without --headless (or --validate, --help) the game opens in a window.
    bool windowed = std::find(args.begin(), args.end(), "--headless") == args.end();
    if (windowed && (args.empty() || (args[0] != "--validate" && args[0] != "--format" && args[0] != "--help" && args[0] != "-h")))
        return jl::runWindow(argc, argv);
    // ---- end of window front-end
    if (args.empty()) return usageError("nothing to do");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--validate" || args[0] == "--format") {
#if JL_HAVE_SCENE_FILES
        std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "--format") return jl::runFormatCommand(rest, std::cout, std::cerr);
        return jl::runValidateCommand(rest, defaultScenesDir(), std::cout);
#else
        std::cerr << "jellylive: this build cannot read scene files yet\n";
        return 2;
#endif
    }
    bool headless = false;
    HeadlessArgs a;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& o = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (o == "--headless") headless = true;
        else if (o == "--echo-log") a.echoLog = true;
        else if (o == "--no-host-app") a.hostApp = false;
        else if (o == "--monkey") {
            char* end = nullptr;
            if (!value(&v)) return usageError("--monkey wants game seconds");
            a.monkeySeconds = std::strtod(v.c_str(), &end);
            if (*end || !(a.monkeySeconds >= 0) || !std::isfinite(a.monkeySeconds)) return usageError("--monkey wants game seconds");
        }
        else if (o == "--scene") { if (!value(&a.scene)) return usageError("--scene wants a name"); }
        else if (o == "--script") { if (!value(&a.script)) return usageError("--script wants a file or -"); }
        else if (o == "--store") { if (!value(&a.store)) return usageError("--store wants a path"); }
        else if (o == "--now") { if (!value(&a.now)) return usageError("--now wants a date-time"); }
        else if (o == "--scenes") { if (!value(&a.scenes)) return usageError("--scenes wants a folder"); }
        else if (o == "--ip-endpoint") { if (!value(&jl::appSettings().ipEndpoint)) return usageError("--ip-endpoint wants a URL"); }
        else if (o == "--ca-file") { if (!value(&jl::appSettings().caFile)) return usageError("--ca-file wants a path"); }
        else if (o == "--seed") {
            char* end = nullptr;
            if (!value(&v) || v.empty() || v[0] == '-') return usageError("--seed wants a non-negative integer");
            a.seed = std::strtoull(v.c_str(), &end, 10);
            if (*end) return usageError("--seed wants a non-negative integer");
            a.haveSeed = true;
        } else if (o == "--step") {
            char* end = nullptr;
            if (!value(&v)) return usageError("--step wants seconds");
            double s = std::strtod(v.c_str(), &end);
            if (*end || !(s > 0) || !std::isfinite(s)) return usageError("--step wants a positive number of seconds");
            a.step = static_cast<float>(s);
        } else {
            return usageError("unknown option " + o);
        }
    }
    if (!headless) {
        std::cerr << "jellylive: the window front-end is not built yet; use --headless\n";
        return 2;
    }
    if (a.monkeySeconds >= 0) return runMonkeyPlayer(a);
    return runHeadless(a);
}
