// jellylive: the game's entry point. `--headless` runs the automation driver (docs/driver.md),
// `--validate` checks scene files, `--format` writes them in their canonical form; without any of
// these the game opens in a window (src/platform/desktop).
#include <algorithm>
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
#include "engine/settings_store.h"
#include "platform/common/boot.h"
#include "platform/common/options.h"
#include "platform/sqlite/sqlite_store.h"
#include "platform/desktop/curl_web_requests.h"
#include "platform/desktop/window_app.h"
#include "platform/headless/driver.h"
#include "platform/headless/monkey.h"

#if __has_include("scene/scene_file.h")
#include "scene/scene_file.h"
#include "scene/scene_format.h"
// Decided when compiling, by whether the header can be found. main uses it to run --validate and
// --format or to refuse them with status 2.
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

// Returns 2 so that callers can write return usageError(...). Status 1 is kept for runs that took
// place and found something wrong.
int usageError(const std::string& why) {
    std::cerr << "jellylive: " << why << "\n" << kUsage;
    return 2;
}

// assets/NAME: an installed game's own, whatever folder it starts in; a built one's those of the
// folder it starts in, then of its source tree.
std::string defaultAssetDir(const std::string& name) {
    std::error_code ec;
    if (std::string root = jl::installedAssetRoot(); !root.empty()) return root + "/assets/" + name;
    if (std::filesystem::is_directory("assets/" + name, ec)) return "assets/" + name;
    return std::string(JL_SOURCE_DIR) + "/assets/" + name;
}

std::string defaultScenesDir() { return defaultAssetDir("scenes"); }

// Random play with the game's checks; 1 when it finds a failure (printed with its shrunk script).
int runMonkeyPlayer(const jl::FrontEndOptions& a) {
    jl::Log::setOutputEnabled(false);
    jl::MonkeyOptions o;
    jl::bootSettings(a);  // each of its runs seeds the random numbers again, from o.seed
    o.seconds = a.monkeySeconds;
    o.seed = jl::bootSeed(a);
    o.scene = a.scene;
    o.scenesDir = a.scenes.empty() ? defaultScenesDir() : a.scenes;
    if (!a.now.empty()) o.now = a.now;
    o.verbose = a.echoLog;
    // Here "-" means no prefix: standard input is not read.
    if (a.script != "-") {
        std::ifstream in(a.script);
        if (!in) {
            std::cerr << "jellylive: cannot read the script " << a.script << "\n";
            return 2;
        }
        for (std::string line; std::getline(in, line);) {
            // Scripts with Windows line ends leave a carriage return after getline. A line holding
            // only that becomes empty and is skipped below.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t first = line.find_first_not_of(" \t");
            // Blank lines and comments are dropped, even indented ones: for "  # note" first is 2
            // and the line is left out. Kept lines keep their indentation.
            if (first != std::string::npos && line[first] != '#') o.prefix.push_back(line);
        }
    }
    jl::MonkeyResult r = jl::runMonkey(o, std::cout);
    std::cout.flush();
    // A setup failure means that play could not be judged, so it gives 2, as a bad command line
    // does, and must be tested before the general case.
    if (r.failure && r.failure->kind == "setup") return 2;
    return r.failure ? 1 : 0;
}

int runHeadless(const jl::FrontEndOptions& a) {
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
    jl::bootSettings(a);
    // A run given a lookup endpoint talks to it for real; otherwise no request leaves the machine.
    if (!jl::appSettings().ipEndpoint.empty()) jl::bootServices(engine, {nullptr, nullptr, std::make_shared<jl::CurlWebRequests>(engine)});

    jl::Driver driver(engine, std::cout);
    driver.setEchoLog(a.echoLog);
    // Opened once the driver listens, so what the store reports while it opens reaches `log`.
    if (!a.store.empty()) {
        auto store = jl::SqliteStore::open(a.store);
        if (store->inUse()) {
            std::cerr << "jellylive: the store " << a.store << " is in use: the game is already open on it; close it first\n";
            return 2;
        }
        jl::bootServices(engine, {std::move(store), nullptr, nullptr});
    }
    jl::bootLanguage(engine, a, defaultAssetDir("i18n"));
    if (!a.now.empty() && !driver.setNow(a.now)) return usageError("--now wants a date-time such as 2024-02-04T10:00:00+08:00");

    int status = 0;
    std::string dir = a.scenes.empty() ? defaultScenesDir() : a.scenes;
    jl::SceneBoot scenes = jl::bootScenes(engine, dir);
    if (scenes.folder && !scenes.clean) status = 1;
    for (auto& e : scenes.errors) std::cout << nlohmann::json{{"error", e}, {"line", 0}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    if (!scenes.folder && !a.scenes.empty()) return usageError("no scene folder " + dir);

    if (engine.sceneCount() > 0 || !a.scene.empty()) {
        std::string err;
        if (!driver.start(a.scene, &err)) return usageError(err);
    }
    int result = a.script == "-" ? driver.run(std::cin) : driver.run(file);
    return std::max(result, status);
}

}  // namespace

int main(int argc, char** argv) {
    jl::tuneAllocator();
    std::vector<std::string> args(argv + 1, argv + argc);
    // ---- window front-end: without --headless (or a command: --validate, --format, --help) the game
    // opens in a window.
    bool windowed = std::find(args.begin(), args.end(), "--headless") == args.end();
    if (windowed && (args.empty() || !jl::isCommand(args[0]))) return jl::runWindow(argc, argv);
    // ---- end of window front-end
    if (args.empty()) return usageError("nothing to do");
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage << "\ncommands:\n" << jl::optionHelp(jl::FrontEnd::Command)
                  << "\noptions of --headless:\n" << jl::optionHelp(jl::FrontEnd::Headless)
                  << "\noptions of the window:\n" << jl::optionHelp(jl::FrontEnd::Window);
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
    jl::FrontEndOptions a;
    a.script.assign(1, '-');  // (g++ 12 at -O3 misreads the plain assignment here as overlapping)
    std::string err;
    if (!jl::parseOptions(jl::FrontEnd::Headless, args, &a, &err)) return usageError(err);
    if (!a.headless) {
        std::cerr << "jellylive: the window front-end is not built yet; use --headless\n";
        return 2;
    }
    if (a.monkeySeconds >= 0) return runMonkeyPlayer(a);
    return runHeadless(a);
}
