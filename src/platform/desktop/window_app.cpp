#include "platform/desktop/window_app.h"

#include <SDL.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/app_settings.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"
#include "engine/ui.h"
#include "platform/desktop/curl_web_requests.h"
#include "platform/desktop/window_probes.h"
#include "render/gles/gles_backend.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/stand_in_host.h"
#include "platform/headless/driver.h"
#include "render/font.h"
#include "scene/scene_file.h"

namespace jl {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultFrameCap = 60;

bool parseCount(const std::string& s, long long* out) {
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end || v < 0) return false;
    *out = v;
    return true;
}

bool validGlPath(const std::string& p) { return p == "auto" || p == "glx" || p == "egl"; }

Key mapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_z: return Key::Z;
        case SDLK_c: return Key::C;
        case SDLK_h: return Key::H;
        case SDLK_a: return Key::A;
        case SDLK_SPACE: return Key::Space;
        default: return Key::None;
    }
}

}  // namespace

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions* o, std::string* error) {
    auto bad = [&](std::string why) {
        *error = std::move(why);
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--scene") { if (!value(&o->scene)) return bad("--scene wants a name"); }
        else if (a == "--scenes") { if (!value(&o->scenes)) return bad("--scenes wants a folder"); }
        else if (a == "--script") { if (!value(&o->script)) return bad("--script wants a file"); }
        else if (a == "--store") { if (!value(&o->store)) return bad("--store wants a path"); }
        else if (a == "--now") { if (!value(&o->now)) return bad("--now wants a date-time"); }
        else if (a == "--host-config") { if (!value(&o->hostConfig)) return bad("--host-config wants a file"); }
        else if (a == "--ip-endpoint") { if (!value(&appSettings().ipEndpoint)) return bad("--ip-endpoint wants a URL"); }
        else if (a == "--ca-file") { if (!value(&appSettings().caFile)) return bad("--ca-file wants a path"); }
        else if (a == "--gl") {
            if (!value(&o->gl) || !validGlPath(o->gl)) return bad("--gl wants auto, glx or egl");
        } else if (a == "--dump-frame") {
            if (!value(&o->dumpFrame)) return bad("--dump-frame wants a folder");
        } else if (a == "--mute") o->mute = true;
        else if (a == "--adverts") o->adverts = true;
        else if (a == "--echo-log") o->echoLog = true;
        else if (a == "--seed") {
            long long s = 0;
            if (!value(&v) || !parseCount(v, &s)) return bad("--seed wants a non-negative integer");
            o->seed = static_cast<unsigned long long>(s);
            o->haveSeed = true;
        } else if (a == "--bench") {
            long long n = 0;
            if (!value(&v) || !parseCount(v, &n) || n < 1 || n > 100000) return bad("--bench wants a frame count");
            o->bench = static_cast<int>(n);
        } else if (a == "--bench-clear") {
            long long n = 0;
            if (!value(&v) || !parseCount(v, &n) || n < 1 || n > 100000) return bad("--bench-clear wants a frame count");
            o->benchClear = static_cast<int>(n);
        } else if (a == "--frames") {
            if (!value(&v) || !parseCount(v, &o->frames)) return bad("--frames wants a count");
        } else if (a == "--size") {
            int w = 0, h = 0;
            char x = 0;
            if (!value(&v) || std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 64 || h < 64 || w > 8192 || h > 8192)
                return bad("--size wants WIDTHxHEIGHT, such as 1280x720");
            o->width = w;
            o->height = h;
        } else {
            return bad("unknown option " + a);
        }
    }
    return true;
}

std::string findAssetRoot() {
    std::error_code ec;
    std::vector<fs::path> candidates{fs::current_path(ec)};
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path());
        candidates.push_back(exe.parent_path().parent_path().parent_path());  // build/<preset>/jellylive
        candidates.push_back(exe.parent_path().parent_path() / "share/jellylive");
    }
#ifdef JL_SOURCE_DIR
    candidates.emplace_back(JL_SOURCE_DIR);
#endif
    for (auto& c : candidates)
        if (fs::is_directory(c / "assets/atlas", ec) || fs::is_regular_file(c / kGameFontPath, ec)) return c.string();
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

// ---------------------------------------------------------------- pointer filter

std::vector<PointerFilter::Out> PointerFilter::down(Vec2 windowPos, Vec2 world, int pointer) {
    if (pointer_ >= 0) return {};  // one pointer at a time
    pointer_ = pointer;
    dragging_ = false;
    pressWindow_ = windowPos;
    return {{Out::Down, world}};
}

std::vector<PointerFilter::Out> PointerFilter::move(Vec2 windowPos, Vec2 world, int pointer) {
    if (pointer != pointer_) return {};
    // A hand that wobbles while tapping is still a tap.
    if (!dragging_ && (windowPos - pressWindow_).length() < kDragThreshold) return {};
    dragging_ = true;
    return {{Out::Move, world}};
}

std::vector<PointerFilter::Out> PointerFilter::up(Vec2 world, int pointer) {
    if (pointer != pointer_) return {};
    pointer_ = -1;
    std::vector<Out> out;
    if (dragging_) out.push_back({Out::Move, world});  // the drag ends where the pointer lifted
    out.push_back({Out::Up, world});
    dragging_ = false;
    return out;
}

// ---------------------------------------------------------------- window

WindowApp::WindowApp() = default;

WindowApp::~WindowApp() {
    setAudioOutput(nullptr);
    renderer_.reset();
    backend_.reset();
    audio_.reset();
    engine_.reset();  // components may still stop sounds or call the host while they go
    if (gl_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_));
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool WindowApp::openWindow(std::string* error) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // On X11 GLX is tried first: where it offers an OpenGL ES 2 profile, software GL presents
    // several times faster through it than through EGL. Where it offers none SDL takes EGL itself;
    // where the GLX context still fails, EGL is tried. Other video drivers (Wayland) have only EGL.
    const char* video = SDL_GetCurrentVideoDriver();
    bool x11 = video && std::string(video) == "x11";
    std::vector<bool> forceEgl;
    if (!x11 || opt_.gl == "egl") forceEgl = {true};
    else if (opt_.gl == "glx") forceEgl = {false};
    else forceEgl = {false, true};
    for (bool egl : forceEgl) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, egl ? "1" : "0");
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("果冻直播 Jelly Live", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opt_.width,
                                   opt_.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_) gl_ = SDL_GL_CreateContext(window_);
        if (gl_) break;
        *error = std::string(window_ ? "no OpenGL ES 2 context: " : "cannot open a window: ") + SDL_GetError();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!gl_) return false;
    glPath_ = x11 ? currentGlPath() : "egl";
    Log::info(jl::format("GL context: {0} ({1}{2})", glPath_ == "glx" ? "GLX, OpenGL ES 2 profile" : "EGL",
                         video ? video : "?", opt_.gl == "auto" ? "" : ", asked for " + opt_.gl));
    SDL_GL_SetSwapInterval(0);  // the frame cap paces the loop
    backend_ = std::make_unique<GlesBackend>();
    if (!backend_->ok()) {
        *error = "the shaders do not build on this GL";
        return false;
    }
    return true;
}

bool WindowApp::open(const WindowOptions& o, std::string* error) {
    opt_ = o;
    started_ = std::chrono::steady_clock::now();
    if (!openWindow(error)) return false;
    renderer_ = std::make_unique<Renderer>(*backend_);
    renderer_->clearColor = Color{0.12f, 0.1f, 0.16f, 1};

    std::string root = findAssetRoot();
    auto atlas = std::make_shared<SpriteAtlas>();
    std::vector<std::string> errors;
    // Pages are decoded and uploaded as a frame first draws them, and drop their pixels then (the
    // GL keeps its own copy): the first frame waits for, and memory holds, only the pages in use.
    atlas->deferPixels = true;
    renderer_->setAtlas(atlas);
    if (fs::is_directory(root + "/assets/atlas")) atlas->loadDir(root + "/assets/atlas", &errors);
    for (auto& e : errors) Log::error(e);
    renderer_->front.muteButton = true;

    engine_ = std::make_unique<Engine>();
    Random::seed(o.haveSeed ? o.seed : static_cast<unsigned long long>(SystemClock().nowUnixMillis()));
    std::string fontError;
    if (auto font = loadGameFont(root, &fontError)) {
        renderer_->setFont(font);
        engine_->setFonts(std::make_shared<TrueTypeFontMetrics>(font));
    } else {
        Log::error(fontError);
    }
    // A scripted run keeps the player's saved game out of it unless a store is named.
    std::string storePath = !o.store.empty() ? o.store : o.script.empty() ? defaultStorePath() : "";
    if (!storePath.empty()) {
        auto store = SqliteStore::open(storePath);
        alreadyOpen_ = store->inUse();
        engine_->setStore(std::move(store));
    }

    StandInHost::Config hostConfig;
    if (!o.hostConfig.empty()) {
        std::string err;
        auto c = StandInHost::loadConfig(o.hostConfig, &err);
        if (!c) {
            *error = err;
            return false;
        }
        hostConfig = *c;
    }
    if (o.adverts) hostConfig.adverts = true;
    host_ = std::make_shared<StandInHost>(*engine_, hostConfig);
    engine_->setHost(host_);
    engine_->setWeb(std::make_shared<CurlWebRequests>(*engine_));

    audio_ = std::make_unique<SdlAudio>(root + "/assets/sounds");
    setAudioOutput(audio_.get());
    setMuted(o.mute);

    if (alreadyOpen_) return showAlreadyOpen();
    std::string dir = o.scenes.empty() ? root + "/assets/scenes" : o.scenes;
    installMessageDispatcher(*engine_);
    errors.clear();
    if (fs::is_directory(dir)) registerSceneDirectory(*engine_, dir, &errors);
    for (auto& e : errors) Log::error(e);
    if (engine_->sceneCount() == 0) {
        *error = "no scenes in " + dir;
        return false;
    }
    if (o.script.empty()) {
        int idx = o.scene.empty() ? 0 : engine_->sceneIndex(o.scene);
        if (idx < 0) {
            *error = "unknown scene '" + o.scene + "'";
            return false;
        }
        sceneLoaded_ = engine_->loadSceneNow(idx);
    }
    lastFrame_ = nextFrame_ = std::chrono::steady_clock::now();
    return true;
}

// A second copy of the game: the store belongs to the first, so this one shows a picture that says
// so (a child may not read) and closes by itself, or at a tap, without writing anything.
bool WindowApp::showAlreadyOpen() {
    Log::error("the game is already open in another window; this window closes without saving");
    Object* canvas = engine_->createObject("Canvas");
    canvas->rect().setSizeDelta({1920, 1080});
    Object* bg = engine_->createObject("Background", canvas);
    bg->rect().setSizeDelta({1920, 1080});
    bg->addComponent<Image>()->sprite = "bg_home";
    // The game, playing (there), beside the game, locked (here).
    auto place = [&](const char* name, Object* parent, const char* sprite, Vec2 at, Vec2 size, Color c) {
        Object* o = engine_->createObject(name, parent);
        o->rect().setAnchoredPosition(at);
        o->rect().setSizeDelta(size);
        Image* img = o->addComponent<Image>();
        img->sprite = sprite;
        img->color = c;
        img->preserveAspect = true;
        o->addComponent<Button>()->onClick.addListener([this] { noticeClosed_ = true; });
        return o;
    };
    Object* there = place("Playing", canvas, "logo_splash", {-360, 40}, {520, 520}, Color{1, 1, 1, 1});
    place("Play", there, "icon_play", {190, 190}, {180, 180}, Color{1, 1, 1, 1});
    Object* here = place("Here", canvas, "logo_splash", {360, 40}, {420, 420}, Color{0.45f, 0.45f, 0.5f, 0.85f});
    place("Lock", here, "icon_lock", {0, -20}, {220, 220}, Color{1, 1, 1, 1});
    lastFrame_ = nextFrame_ = std::chrono::steady_clock::now();
    return true;
}

int WindowApp::runAlreadyOpen() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!noticeClosed_ && std::chrono::steady_clock::now() < until && (opt_.frames < 0 || framesDrawn_ < opt_.frames)) {
        if (!frame()) break;
        pace();
    }
    return 1;
}

void WindowApp::setMuted(bool m) {
    if (audio_) audio_->setMuted(m);
    renderer_->front.muted = m;
}

Vec2 WindowApp::toWorld(Vec2 windowPos) const {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    Vec2 px{ww > 0 ? windowPos.x * static_cast<float>(dw) / static_cast<float>(ww) : windowPos.x,
            wh > 0 ? windowPos.y * static_cast<float>(dh) / static_cast<float>(wh) : windowPos.y};
    return renderer_->letterbox().pixelToWorld(px);
}

void WindowApp::pointer(const std::vector<PointerFilter::Out>& out) {
    for (auto& e : out) {
        if (e.kind == PointerFilter::Out::Down) {
            if (host_->overlay()) {  // the advert panel takes the tap and closes
                host_->dismissOverlay();
                continue;
            }
            if (renderer_->muteButtonRect().contains(e.world)) {
                setMuted(!(audio_ && audio_->muted()));
                continue;
            }
            engine_->input().queuePointerDown(e.world);
        } else if (e.kind == PointerFilter::Out::Move) {
            engine_->input().queuePointerMove(e.world);
        } else {
            engine_->input().queuePointerUp(e.world);
        }
    }
}

bool WindowApp::pumpEvents() {
    SDL_Event ev;
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    bool scripted = !opt_.script.empty();
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: quit_ = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (ev.key.repeat) break;
                bool down = ev.type == SDL_KEYDOWN;
                if (down && ev.key.keysym.sym == SDLK_m) setMuted(!(audio_ && audio_->muted()));
                if (down && ev.key.keysym.sym == SDLK_ESCAPE && host_->overlay()) host_->dismissOverlay();
                Key k = mapKey(ev.key.keysym.sym);
                if (k != Key::None && !scripted) {
                    if (down) engine_->input().queueKeyDown(k);
                    else engine_->input().queueKeyUp(k);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (scripted || ev.button.which == SDL_TOUCH_MOUSEID) break;
                if (ev.type == SDL_MOUSEMOTION) {
                    Vec2 p{static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)};
                    pointer(pointer_.move(p, toWorld(p), 0));
                } else if (ev.button.button == SDL_BUTTON_LEFT) {
                    Vec2 p{static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)};
                    pointer(ev.type == SDL_MOUSEBUTTONDOWN ? pointer_.down(p, toWorld(p), 0) : pointer_.up(toWorld(p), 0));
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (scripted || ev.wheel.which == SDL_TOUCH_MOUSEID || ev.wheel.y == 0) break;
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                // SDL counts a turn away from the user as positive; the game's wheel scrolls on then.
                float dy = static_cast<float>(ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? ev.wheel.y : -ev.wheel.y);
                engine_->input().queueWheel(toWorld({static_cast<float>(mx), static_cast<float>(my)}), dy);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                if (scripted) break;
                Vec2 p{ev.tfinger.x * static_cast<float>(ww), ev.tfinger.y * static_cast<float>(wh)};
                int id = 1 + static_cast<int>(ev.tfinger.fingerId & 0xFFFF);
                if (ev.type == SDL_FINGERDOWN) pointer(pointer_.down(p, toWorld(p), id));
                else if (ev.type == SDL_FINGERUP) pointer(pointer_.up(toWorld(p), id));
                else pointer(pointer_.move(p, toWorld(p), id));
                break;
            }
            default: break;
        }
    }
    return !quit_;
}

void WindowApp::draw() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const auto& overlay = host_->overlay();
    renderer_->front.panelText = overlay ? overlay->text : std::string();
    renderer_->draw(*engine_, dw, dh);
}

bool WindowApp::dumpFrame(const std::string& dir, std::string* error) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    const auto& overlay = host_->overlay();
    renderer_->front.panelText = overlay ? overlay->text : std::string();
    bool ok = renderer_->dumpFrame(*engine_, dw, dh, dir, error);
    present();
    if (ok) std::cout << nlohmann::json{{"dumpFrame", dir}, {"gl", glPath_}}.dump() << std::endl;
    return ok;
}

void WindowApp::present() {
    SDL_GL_SwapWindow(window_);
    ++framesDrawn_;
    if (firstFrameSeconds_ < 0) {
        double age = processAgeSeconds();
        firstFrameSeconds_ = age >= 0 ? age : std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }
}

void WindowApp::pace() {
    int fps = engine_->targetFrameRate() > 0 ? engine_->targetFrameRate() : kDefaultFrameCap;
    auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
    nextFrame_ += period;
    auto now = std::chrono::steady_clock::now();
    if (nextFrame_ < now - period) nextFrame_ = now;  // fell behind: do not rush to catch up
    else std::this_thread::sleep_until(nextFrame_);
}

bool WindowApp::frame() {
    if (!pumpEvents()) return false;
    auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - lastFrame_).count();
    lastFrame_ = now;
    // A stall (dragging the window, a breakpoint) is one long frame, not a jump in the game.
    engine_->tick(std::clamp(dt, 0.f, 0.1f));
    draw();
    present();
    return true;
}

int WindowApp::run() {
    // The tap sound lands with the press, so a click quicker than a frame, or one that loads
    // another scene, still sounds. Scripts play silently as before.
    engine_->input().onPress = [](Object* pressed) { playTapSound(pressed); };
    while (opt_.frames < 0 || framesDrawn_ < opt_.frames) {
        if (!frame()) break;
        pace();
    }
    return 0;
}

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
            long long n = 0;
            if (w.size() != 2 || !parseCount(w[1], &n) || n < 1 || n > 100000) *err = "usage: bench FRAMES";
            else if (runBench(static_cast<int>(n)) != 0) *err = "nothing to time";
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

namespace {

double peakRssMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return std::round(static_cast<double>(ru.ru_maxrss) / 1024 * 10) / 10;
}
double round3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

void WindowApp::clearFrame() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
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
    if (!sceneLoaded_ && !(opt_.script.size() && engine_->activeScene())) {
        std::cerr << "jellylive: the scene did not load: there is nothing to time\n";
        return 1;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    double cpu = 0;
    Renderer::Stats worst;
    auto sceneBlock = [&](int n, bool measure) {
        auto t0 = clock::now();
        for (int i = 0; i < n; ++i) {
            pumpEvents();
            auto c0 = clock::now();
            double gl0 = backend_->glSeconds();
            engine_->tick(engine_->fixedStep());
            draw();
            if (measure) {
                cpu += std::chrono::duration<double>(clock::now() - c0).count() - (backend_->glSeconds() - gl0);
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
    sceneBlock(std::max(5, frames / 10), false);  // warm up: textures, glyphs, shader caches
    clearBlock(std::max(5, frames / 10));
    // Short alternating blocks: the other loads of a shared machine come and go within seconds, and
    // the median of the blocks' ratios leaves out the blocks a burst of them hit.
    constexpr int kBlock = 20;
    std::vector<double> ratios;
    double sceneTime = 0, clearTime = 0;
    int done = 0;
    while (done < frames) {
        int n = std::min(kBlock, frames - done);
        double c = clearBlock(n), sc = sceneBlock(n, true);
        clearTime += c;
        sceneTime += sc;
        ratios.push_back(c / sc);
        done += n;
    }
    std::sort(ratios.begin(), ratios.end());
    double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                      : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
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

int WindowApp::runClearBench(const WindowOptions& o, std::string* error) {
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

int runWindow(int argc, char** argv) {
    // A fixed threshold keeps large buffers (decoded pages, the GL's staging copies) in their own
    // mappings, so freeing them gives the memory back; glibc's adaptive one moved them to the heap.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    WindowOptions o;
    std::string err;
    if (const char* gl = std::getenv("JL_GL"); gl && *gl) {
        if (!validGlPath(gl)) {
            std::cerr << "jellylive: JL_GL wants auto, glx or egl\n";
            return 2;
        }
        o.gl = gl;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!parseWindowOptions(args, &o, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
    // Without a display SDL may still pick an off-screen driver and run unseen forever.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        std::cerr << "jellylive: there is no display to open the window on; run with --headless, or play in the "
                     "browser: scripts/play --web\n";
        return 2;
    }
    WindowApp app;
    if (o.benchClear > 0) {
        int status = app.runClearBench(o, &err);
        if (status) std::cerr << "jellylive: " << err << "\n";
        return status;
    }
    if (!app.open(o, &err)) {
        std::cerr << "jellylive: " << err << "\n";
        return 2;
    }
    if (app.alreadyOpen()) return app.runAlreadyOpen();
    if (o.bench > 0) {
        app.frame();  // the first frame, timed from start
        return app.runBench(o.bench);
    }
    if (!o.dumpFrame.empty() && o.script.empty()) {
        // As many frames in as the bench's warm-up, so both draw the scene as it settled.
        for (int i = 0; i < 30; ++i) app.frame();
        if (!app.dumpFrame(o.dumpFrame, &err)) {
            std::cerr << "jellylive: " << err << "\n";
            return 1;
        }
        return 0;
    }
    return o.script.empty() ? app.run() : app.runScript();
}

}  // namespace jl
