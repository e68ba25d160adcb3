// The window front-end's entry point: its options, the GL path from JL_GL, the display check, and
// the mode the options ask for; where the game finds its assets and keeps its save.
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/log.h"
#include "platform/common/boot.h"
#include "platform/desktop/window_app.h"
#include "render/font.h"

namespace jl {

namespace fs = std::filesystem;

static bool hasAssets(const fs::path& root) {
    std::error_code ec;
    return fs::is_directory(root / "assets/atlas", ec) || fs::is_regular_file(root / kGameFontPath, ec);
}

std::string installedAssetRoot() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    fs::path root = exe.parent_path().parent_path() / "share/jellylive";
    return exe.parent_path().filename() == "bin" && hasAssets(root) ? root.string() : std::string();
}

std::string findAssetRoot() {
    // An installed game (PREFIX/bin/jellylive) plays its own assets, whatever folder it starts in;
    // a built one those of the folder it starts in, then of its source tree.
    if (std::string installed = installedAssetRoot(); !installed.empty()) return installed;
    std::error_code ec;
    std::vector<fs::path> candidates{fs::current_path(ec)};
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!exe.empty()) {
        candidates.push_back(exe.parent_path());
        candidates.push_back(exe.parent_path().parent_path().parent_path());  // build/<preset>/jellylive
    }
#ifdef JL_SOURCE_DIR
    candidates.emplace_back(JL_SOURCE_DIR);
#endif
    for (auto& c : candidates)
        if (hasAssets(c)) return c.string();
    return ".";
}

std::string defaultStorePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative folder would put the save wherever the game was started from.
    if (xdg && *xdg && !fs::path(xdg).is_absolute()) {
        Log::warning(format("XDG_DATA_HOME is not an absolute path ({0}); ignoring it", xdg));
        xdg = nullptr;
    }
    fs::path dir = xdg && *xdg ? fs::path(xdg) : fs::path(home && *home ? home : ".") / ".local/share";
    if (!dir.is_absolute()) {
        std::error_code ec;
        fs::path abs = fs::absolute(dir, ec);
        Log::warning(format("HOME is not an absolute path ({0}); the game saves in {1}", dir.string(), abs.string()));
        if (!ec) dir = abs;
    }
    dir /= "jellylive";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return (dir / "store.db").string();
}
bool windowOptions(const std::vector<std::string>& args, FrontEndOptions* o, int* status) {
    *status = 2;
    std::string err;
    if (const char* gl = std::getenv("JL_GL"); gl && *gl) {
        if (!validGlPath(gl)) {
            std::cerr << "jellylive: JL_GL wants auto, glx or egl\n";
            return false;
        }
        o->gl = gl;
    }
    if (!parseOptions(FrontEnd::Window, args, o, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return false;
    }
    if (!o->record.empty()) {
        // A recording starts from a fresh game so that its replay, headless, starts from the same.
        if (!o->store.empty() || !o->script.empty()) {
            std::cerr << "jellylive: --record starts a fresh game and records the player: leave out --store and --script\n";
            return false;
        }
        o->seed = bootSeed(*o);  // written into the recording
        o->haveSeed = true;
    }
    auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
    // Without a display SDL may still pick an off-screen driver and run unseen forever.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        std::cerr << "jellylive: there is no display to open the window on; run with --headless, or play in the "
                     "browser: scripts/play --web\n";
        return false;
    }
    // A fixed threshold keeps large buffers (decoded pages, the GL's staging copies) in their own
    // mappings, so freeing them gives the memory back; glibc's adaptive one moved them to the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    *status = 0;
    return true;
}

int runWindow(int argc, char** argv) {
    FrontEndOptions o;
    int status = 0;
    if (!windowOptions(std::vector<std::string>(argv + 1, argv + argc), &o, &status)) return status;
    WindowApp app;
    std::string err;
    if (!app.open(o, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    if (app.alreadyOpen()) return app.runAlreadyOpen();
    if (!o.record.empty()) return app.runRecord();
    return o.script.empty() ? app.run() : app.runScript();
}

}  // namespace jl
