// The window and its loop: SDL2 with a GL ES 2 context, pointer and key events, the frame paced to
// the target rate, and the notice of a second copy of the game.
#include "platform/desktop/window_app.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/audio.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "engine/i18n.h"
#include "platform/common/boot.h"
#include "platform/common/stand_in_host.h"
#include "platform/desktop/curl_web_requests.h"
#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/window_probes.h"
#include "platform/sqlite/sqlite_store.h"
#include "render/font.h"
#include "render/gles/gles_backend.h"
#include "render/image.h"

namespace jl {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultFrameCap = 60;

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
    if (opt_.glFlush != "auto") backend_->setEarlyFlush(opt_.glFlush == "early");
    Log::info(jl::format("GL renderer: {0} ({1} profile); the frame is flushed {2}", GlesBackend::rendererName(),
                         backend_->profile().name,
                         backend_->earlyFlush() ? "early (the clear and the first draw at once)" : "at the swap"));
    return true;
}


bool WindowApp::openWindowOnly(const FrontEndOptions& o, std::string* error) {
    opt_ = o;
    return openWindow(error);
}

bool WindowApp::open(const FrontEndOptions& o, std::string* error) {
    opt_ = o;
    started_ = std::chrono::steady_clock::now();
    if (!openWindow(error)) return false;
    renderer_ = std::make_unique<Renderer>(*backend_);

    std::string root = findAssetRoot();
    auto atlas = std::make_shared<SpriteAtlas>();
    // Pages are decoded and uploaded as a frame first draws them, and drop their pixels then (the
    // GL keeps its own copy): the first frame waits for, and memory holds, only the pages in use.
    atlas->deferPixels = true;
    engine_ = std::make_unique<Engine>();
    bootSettings(o);
    bootRenderer(*renderer_, atlas, front_);
    std::string fontError;
    if (auto font = loadGameFont(root, &fontError)) bootFont(*renderer_, *engine_, std::move(font));
    else Log::error(fontError);
    std::vector<std::string> errors;
    if (fs::is_directory(root + "/assets/atlas")) atlas->loadDir(root + "/assets/atlas", &errors);
    for (auto& e : errors) Log::error(e);

    BootServices services;
    // A scripted run keeps the player's saved game out of it unless a store is named.
    // So does a recording: it starts from a fresh game, as its replay does.
    std::string storePath = !o.store.empty() ? o.store : o.script.empty() && o.record.empty() ? defaultStorePath() : "";
    if (!storePath.empty()) {
        auto store = SqliteStore::open(storePath);
        alreadyOpen_ = store->inUse();
        storeDamaged_ = store->damaged();
        services.store = std::move(store);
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
    host_->onOverlayChanged = [f = &front_](const StandInHost::Overlay* panel) {
        f->panelText = panel ? tr(panel->text) : std::string();
    };
    services.host = host_;
    services.web = std::make_shared<CurlWebRequests>(*engine_);
    bootServices(*engine_, std::move(services));
    bootLanguage(*engine_, o, root + "/assets/i18n");

    audio_ = std::make_unique<SdlAudio>(root + "/assets/sounds");
    setAudioOutput(audio_.get());
    setMuted(bootMuted(*engine_, o.mute));

    if (alreadyOpen_) return showAlreadyOpen();
    std::string dir = o.scenes.empty() ? root + "/assets/scenes" : o.scenes;
    SceneBoot scenes = bootScenes(*engine_, dir);
    for (auto& e : scenes.errors) Log::error(e);
    if (engine_->sceneCount() == 0) {
        *error = "no scenes in " + dir;
        return false;
    }
    if (o.script.empty() && o.record.empty() && !bootFirstScene(*engine_, dir, o.scene, &sceneLoaded_, error)) return false;
    if (storeDamaged_) {  // until a tap
        front_.noticeText = storeDamagedNotice();
        Log::warning("saved values were lost to damage; the window tells the parent so until a tap");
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
    front_.muted = m;
}

Vec2 WindowApp::toWorld(Vec2 windowPos) const {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    Vec2 px{ww > 0 ? windowPos.x * static_cast<float>(dw) / static_cast<float>(ww) : windowPos.x,
            wh > 0 ? windowPos.y * static_cast<float>(dh) / static_cast<float>(wh) : windowPos.y};
    return renderer_->letterbox().pixelToWorld(px);
}

bool WindowApp::frontTakes(Vec2 world) {
    if (!front_.noticeText.empty()) {
        front_.noticeText.clear();
        return true;
    }
    if (host_->overlay()) {  // the advert panel takes the tap and closes
        host_->dismissOverlay();
        return true;
    }
    if (front_.muteButtonRect(*renderer_).contains(world)) {
        setMuted(!(audio_ && audio_->muted()));
        keepMuted(*engine_, audio_ && audio_->muted());
        return true;
    }
    return false;
}

void WindowApp::pointer(const std::vector<PointerFilter::Out>& out) {
    if (recorder_) return recordPointer(out);
    queuePointer(engine_->input(), out, [this](Vec2 world) { return frontTakes(world); });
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
                if (down && ev.key.keysym.sym == SDLK_m) {
                    setMuted(!(audio_ && audio_->muted()));
                    keepMuted(*engine_, audio_ && audio_->muted());
                }
                if (down && ev.key.keysym.sym == SDLK_ESCAPE && host_->overlay()) host_->dismissOverlay();
                Key k = mapKey(ev.key.keysym.sym);
                if (recorder_) {
                    if (down && k != Key::None) recordKey(k);
                } else if (k != Key::None && !scripted) {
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
                Vec2 at = toWorld({static_cast<float>(mx), static_cast<float>(my)});
                if (recorder_) recordWheel(at, dy);
                else engine_->input().queueWheel(at, dy);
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
void WindowApp::drawableSize(int* width, int* height) { SDL_GL_GetDrawableSize(window_, width, height); }

void WindowApp::pagesReady() {
    // What the decoding threads allocated goes back before the frame's own work adds to it.
    malloc_trim(0);
}

void WindowApp::present() {
    if (!shotPath_.empty()) {
        ImageRgba img = backend_->readPixels();
        shotOk_ = writePng(shotPath_, img, &shotError_);
        if (shotOk_)
            std::cout << nlohmann::json{{"screenshot", shotPath_}, {"width", img.width}, {"height", img.height},
                                        {"colours", countColours(img, 4096)}}
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n";
        shotPath_.clear();
    }
    auto t0 = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(window_);
    presentSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++framesDrawn_;
    if (firstFrameSeconds_ < 0) {
        double age = processAgeSeconds();
        firstFrameSeconds_ = age >= 0 ? age : std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        // Loading the scene files left the heap full of freed pages: hand them back before the
        // pages the next frames draw are uploaded on top.
        malloc_trim(0);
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
    auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - lastFrame_).count();
    lastFrame_ = now;
    return runFrame(*engine_, *renderer_, *this, dt);
}

bool WindowApp::frame(float seconds) {
    lastFrame_ = std::chrono::steady_clock::now();
    return runFrame(*engine_, *renderer_, *this, seconds);
}

void WindowApp::drawAndPresent() { drawFrame(*engine_, *renderer_, *this); }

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

}  // namespace jl
