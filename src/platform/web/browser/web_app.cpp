// The game in the browser: the engine, the game's scenes and the renderer on a WebGL 1 canvas, one
// frame per animation frame of the page. The page's script (web/jellylive-page.js) owns the canvas
// size, the DOM's pointer and key events, audio, the advert panel's element and fetch, and calls in
// through the exported jl_* entries below; the pointer filter and the stand-in host are the window's
// (platform/common). The files (scenes, atlas, skeletons, font) are preloaded under /assets.
//
// Arguments (Module.arguments, from the page's settings and its address; platform/common/options):
//   [--scene NAME] [--scenes DIR] [--seed N] [--ip-endpoint URL] [--ip-limits CONNECT_MS,TOTAL_MS]
//   [--tab ID] [--adverts] [--host-settings JSON] [--test [--time-scale X]]
#include <emscripten.h>
#include <emscripten/html5.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app_settings.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/i18n.h"
#include "platform/common/boot.h"
#include "platform/common/frame.h"
#include "platform/common/options.h"
#include "platform/common/pointer_filter.h"
#include "platform/common/stand_in_host.h"
#include "platform/headless/driver.h"
#include "platform/headless/recorder.h"
#include "platform/web/browser/browser_atlas.h"
#include "platform/web/browser/web_services.h"
#include "platform/web/local_storage_store.h"
#include "render/font.h"
#include "render/gles/gles_backend.h"
#include "platform/common/front_overlays.h"
#include "platform/web/browser/durable_copy.h"
#include "render/renderer.h"

namespace jl {
namespace {

constexpr const char* kCanvas = "#canvas";

EM_JS(void, jl_page_failed, (const char* why), { JellyPage.failed(UTF8ToString(why)); });
EM_JS(void, jl_page_first_frame, (), { JellyPage.firstFrame(); });
EM_JS(void, jl_page_store_lost, (), { JellyPage.storeLost(); });
EM_JS(void, jl_page_host_call, (const char* method, const char* argsJson), {
    JellyPage.host.call(UTF8ToString(method), JSON.parse(UTF8ToString(argsJson)));
});
EM_JS(void, jl_page_overlay, (const char* method, const char* text), {
    JellyPage.host.showOverlay(method ? UTF8ToString(method) : null, text ? UTF8ToString(text) : "");
});

struct WebApp : FrameIo {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<GlesBackend> gles;
    std::unique_ptr<BrowserTextureBackend> backend;
    std::unique_ptr<Renderer> renderer;
    FrontOverlays front;  // drawn over renderer's frames
    WebAudio audio;
    std::shared_ptr<FetchWebRequests> web;
    std::shared_ptr<StandInHost> host;
    LocalStorageStore* store = nullptr;  // owned by the engine
    PointerFilter pointer;
    double lastFrameMs = 0;
    long long frames = 0;
    bool test = false;
    float timeScale = 1;  // test mode only: game seconds per real second
    int logSink = -1;
    std::vector<LogLine> log;  // test mode: lines since the hook last read them
    // ?record: the game runs on the driver and the recorder writes what the player does.
    std::ostringstream driverAnswers, recording;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<SessionRecorder> recorder;
    bool frontPress = false;  // the press now down is the page's own (the mute button)

    // The page's events arrive between frames, through the jl_* entries.
    bool pollInput() override { return true; }
    void drawableSize(int* w, int* h) override;
    void present() override {
        if (++frames == 1) jl_page_first_frame();
    }
};

WebApp* app = nullptr;

std::shared_ptr<const TrueTypeFont> pendingFont;

// Test mode: localStorage whose game dies (the wasm aborts) at a chosen write, as a tab killed in
// the middle of a batch.
struct DyingArea : StringArea {
    std::shared_ptr<StringArea> inner;
    int setsLeft = -1;  // writes and removes before it dies; -1: never
    explicit DyingArea(std::shared_ptr<StringArea> a) : inner(std::move(a)) {}
    std::vector<std::string> keys() const override { return inner->keys(); }
    std::optional<std::string> get(const std::string& key) const override { return inner->get(key); }
    bool set(const std::string& key, const std::string& value) override {
        if (setsLeft == 0) std::abort();
        if (setsLeft > 0) --setsLeft;
        return inner->set(key, value);
    }
    void remove(const std::string& key) override {
        if (setsLeft == 0) std::abort();
        if (setsLeft > 0) --setsLeft;
        inner->remove(key);
    }
};
std::shared_ptr<DyingArea> dyingArea;

Key mapKey(const std::string& code) {
    if (code.size() == 4 && code.rfind("Key", 0) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
    if (code == "Space") return Key::Space;
    return Key::None;
}

void WebApp::drawableSize(int* w, int* h) {
    if (emscripten_get_canvas_element_size(kCanvas, w, h) != EMSCRIPTEN_RESULT_SUCCESS) *w = *h = 0;
}

void setMuted(bool m) {
    app->audio.setMuted(m);
    app->front.muted = m;
}

void frame() {
    WebApp& a = *app;
    double now = emscripten_get_now();
    // A save on its way to the disk holds the picture (up to a second): the child sees a payment
    // only once a browser crash would keep it.
    static double heldSince = 0;
    if (BrowserDurableCopy::busy() && a.frames > 0) {
        if (heldSince == 0) heldSince = now;
        if (now - heldSince < 1000) return;
    }
    heldSince = 0;
    float dt = static_cast<float>((now - a.lastFrameMs) / 1000.0);
    a.lastFrameMs = now;
    if (a.recorder) {
        a.recorder->step();  // the driver's fixed step, one input a frame
        return;
    }
    runFrame(*a.engine, *a.renderer, a, dt, a.timeScale);  // a hidden tab gets no frames: one long one
}

// The start, in slices that each return to the browser (a tap, the loading picture's animation,
// the network's callbacks run between them): one long task would freeze the page for the whole of
// it on a slow phone. The game's own frames start after the last slice.
struct Boot {
    FrontEndOptions o;
    StandInHost::Config hostConfig;
    std::shared_ptr<SpriteAtlas> atlas;
    std::string dir;
    bool storeDamaged = false;
    size_t page = 0;  // the next atlas page to upload
};

bool bootContext(Boot& b, const std::vector<std::string>& args, std::string* error) {
    WebApp& a = *app;
    FrontEndOptions& o = b.o;
    if (!parseOptions(FrontEnd::Web, args, &o, error)) return false;
    a.test = o.test;
    if (a.test) a.timeScale = o.timeScale;
    if (!o.hostSettings.empty()) {
        auto c = StandInHost::parseConfig(o.hostSettings, error);
        if (!c) return false;
        b.hostConfig = *c;
    }
    if (o.adverts) b.hostConfig.adverts = true;
    if (!o.record.empty()) {
        // A recording starts from a fresh game with a known seed, as its replay does.
        o.seed = bootSeed(o);
        o.haveSeed = true;
    }
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.stencil = true;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    // The renderer needs no extension; enabling every one the browser has costs the start tens of
    // milliseconds on a slow phone.
    attrs.enableExtensionsByDefault = false;
    // Screenshots of the page (the browser tests) read the canvas after the frame.
    attrs.preserveDrawingBuffer = a.test;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context(kCanvas, &attrs);
    if (gl <= 0 || emscripten_webgl_make_context_current(gl) != EMSCRIPTEN_RESULT_SUCCESS) {
        *error = "WebGL";
        return false;
    }
    a.gles = std::make_unique<GlesBackend>();
    if (!a.gles->ok()) {
        *error = "WebGL";
        return false;
    }
    return true;
}

bool bootAtlas(Boot& b, std::string*) {
    WebApp& a = *app;
    b.atlas = std::make_shared<SpriteAtlas>();
    std::vector<std::string> errors, images;
    loadBrowserAtlas("/assets/atlas", b.atlas.get(), &images, &errors);
    for (auto& e : errors) Log::error(e);
    a.backend = std::make_unique<BrowserTextureBackend>(*a.gles, std::move(images));
    a.renderer = std::make_unique<Renderer>(*a.backend);
    a.engine = std::make_unique<Engine>();
    // The tap sound lands with the press: touch taps are often quicker than a frame, and a click
    // that loads another scene has destroyed its button by the frame's end.
    a.engine->input().onPress = [](Object* pressed) { playTapSound(pressed); };
    bootSettings(b.o);
    bootRenderer(*a.renderer, b.atlas, a.front);
    // The font is no part of the first frame's download: the page hands it over (jl_font) before
    // the start when a scene with text opens first, and when it arrives otherwise.
    if (pendingFont) bootFont(*a.renderer, *a.engine, std::move(pendingFont));
    return true;
}

// One atlas page a slice: a page's texture takes its image now when it has arrived.
bool bootPage(Boot& b, std::string*) {
    if (b.page < b.atlas->pages().size()) app->renderer->uploadPage(static_cast<int>(b.page++));
    return true;
}

bool bootWorld(Boot& b, std::string*) {
    WebApp& a = *app;
    const FrontEndOptions& o = b.o;
    BootServices services;
    if (o.record.empty()) {  // a recording plays a fresh game, in memory
        std::shared_ptr<StringArea> area = std::make_shared<BrowserLocalStorage>();
        if (a.test) area = dyingArea = std::make_shared<DyingArea>(area);
        auto store = LocalStorageStore::open(area, o.tab, [] { return SystemClock().nowUnixMillis(); },
                                             std::make_shared<BrowserDurableCopy>());
        b.storeDamaged = store->damaged();
        store->setOnLost([] { jl_page_store_lost(); });
        a.store = store.get();
        services.store = std::move(store);
    }
    // The stand-in host is the window's; the page draws its panel and keeps the record of calls.
    a.host = std::make_shared<StandInHost>(*a.engine, b.hostConfig);
    a.host->onCall = [](const std::string& method, const std::vector<std::string>& args) {
        jl_page_host_call(method.c_str(), nlohmann::json(args).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    };
    a.host->onOverlayChanged = [](const StandInHost::Overlay* panel) {
        jl_page_overlay(panel ? panel->method.c_str() : nullptr, panel ? tr(panel->text).c_str() : nullptr);
    };
    services.host = a.host;
    a.web = std::make_shared<FetchWebRequests>(*a.engine, FetchWebRequests::Options{o.ipConnectMs, o.ipTotalMs});
    services.web = a.web;
    bootServices(*a.engine, std::move(services));
    bootLanguage(*a.engine, o, "/assets/i18n", o.locale);
    a.audio.setMuted(bootMuted(*a.engine, false));
    a.front.muted = a.audio.muted();
    setAudioOutput(&a.audio);
    return true;
}

bool bootSceneList(Boot& b, std::string*) {
    WebApp& a = *app;
    b.dir = b.o.scenes.empty() ? "/assets/scenes" : b.o.scenes;
    SceneBoot scenes = bootScenes(*a.engine, b.dir);
    for (auto& e : scenes.errors) Log::error(e);
    if (a.test)
        a.logSink = Log::addSink([](const LogLine& l) { app->log.push_back(l); });
    if (b.storeDamaged) {  // until a tap, in the language just chosen
        a.front.noticeText = storeDamagedNotice();
        Log::warning("saved values were lost to damage; the page tells the parent so until a tap");
    }
    return true;
}

bool bootFirst(Boot& b, std::string* error) {
    WebApp& a = *app;
    const FrontEndOptions& o = b.o;
    a.lastFrameMs = emscripten_get_now();
    if (!o.record.empty()) {
        a.driver = std::make_unique<Driver>(*a.engine, a.driverAnswers);
        SessionRecorder::Start start{o.scenes.empty() ? "assets/scenes" : o.scenes, o.scene, o.seed, SessionRecorder::deviceNow()};
        a.driver->setNow(start.now);
        a.driver->afterFrame = [] { drawFrame(*app->engine, *app->renderer, *app); };
        if (!a.driver->start(o.scene, error)) return false;
        a.recorder = std::make_unique<SessionRecorder>(*a.driver, *a.engine, a.recording, start);
        return true;
    }
    bool loaded = false;
    return bootFirstScene(*a.engine, b.dir, o.scene, &loaded, error);
}

Boot* boot = nullptr;
std::vector<std::string> bootArgs;

void fail(const std::string& err) {
    Log::error(err);
    jl_page_failed(err.c_str());
}

void bootSlice(void*) {
    using Step = bool (*)(Boot&, std::string*);
    static const Step steps[] = {bootAtlas, bootPage, bootWorld, bootSceneList, bootFirst};
    static size_t next = 0;  // 0: the context, then the steps, then the first frame
    Boot& b = *boot;
    if (next <= std::size(steps)) {
        std::string err;
        if (!(next == 0 ? bootContext(b, bootArgs, &err) : steps[next - 1](b, &err))) return fail(err);
        // Each atlas page has a slice of its own.
        bool morePages = next > 0 && steps[next - 1] == bootPage && b.page < b.atlas->pages().size();
        if (!morePages) ++next;
        emscripten_async_call(bootSlice, nullptr, 0);
        return;
    }
    delete boot;
    boot = nullptr;
    frame();  // the first frame now, so the page shows it as soon as it can
    emscripten_set_main_loop(frame, 0, false);
}

// Test hook: the object a driver target names (an object, a component, or a reference field).
Object* targetObject(Driver& d, const std::string& ref, std::string* error) {
    Driver::Value v;
    if (!d.resolve(ref, &v, error)) return nullptr;
    if (v.kind == Driver::Value::Obj) return v.object;
    if (v.kind == Driver::Value::Comp) return v.component->gameObject();
    if (v.kind == Driver::Value::Data && v.data.is_object() && v.data.contains("object") && v.data["object"].is_string())
        if (Object* o = app->engine->findByPath(v.data["object"].get<std::string>())) return o;
    *error = "target '" + ref + "' is not a screen object";
    return nullptr;
}

std::string hookReply(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace
}  // namespace jl

using jl::app;

extern "C" {

// The game's font, from the page (size 0: it could not be fetched, and the game goes on without text).
EMSCRIPTEN_KEEPALIVE void jl_font(const uint8_t* data, int size) {
    std::string error = "the font could not be downloaded";
    auto font = size > 0 ? jl::TrueTypeFont::fromBytes(std::vector<uint8_t>(data, data + size), &error) : nullptr;
    if (!font) {
        jl::Log::error("font: " + error);
        return;
    }
    if (app && app->engine && app->renderer) jl::bootFont(*app->renderer, *app->engine, std::move(font));
    else jl::pendingFont = std::move(font);
}

// A pointer event of the page: kind 0 down, 1 move, 2 up, 3 cancelled, 4 the page hidden (whatever
// is pressed ends); x, y on the page (CSS pixels, for the drag threshold), px, py the canvas pixel.
// 1 when the filter took a down (the page then captures that pointer).
EMSCRIPTEN_KEEPALIVE int jl_pointer(int kind, int pointer, float x, float y, float px, float py) {
    if (!app || !app->engine) return 0;
    jl::PointerFilter& f = app->pointer;
    jl::Vec2 page{x, y}, world = app->renderer->letterbox().pixelToWorld({px, py});
    auto events = kind == 0 ? f.down(page, world, pointer)
                  : kind == 1 ? f.move(page, world, pointer)
                  : kind == 2 ? f.up(world, pointer)
                  : f.cancel(kind == 3 ? pointer : f.pointer());
    auto frontTakes = [](jl::Vec2 w) {
        if (!app->front.noticeText.empty()) {
            app->front.noticeText.clear();
            return true;
        }
        if (!app->front.muteButtonRect(*app->renderer).contains(w)) return false;
        jl::setMuted(!app->audio.muted());
        jl::keepMuted(*app->engine, app->audio.muted());
        return true;
    };
    if (app->recorder) {
        for (auto& e : events) {
            if (e.kind == jl::PointerFilter::Out::Down) {
                app->frontPress = frontTakes(e.world);
                if (!app->frontPress) app->recorder->pointerDown(e.world);
            } else if (app->frontPress) {
                if (e.kind == jl::PointerFilter::Out::Up) app->frontPress = false;
            } else if (e.kind == jl::PointerFilter::Out::Move) {
                app->recorder->pointerMove(e.world);
            } else {
                app->recorder->pointerUp(e.world);
            }
        }
        return kind == 0 && !events.empty();
    }
    jl::queuePointer(app->engine->input(), events, frontTakes);
    return kind == 0 && !events.empty();
}

// The browser's prefers-reduced-motion changed while the game runs (a stored "ReduceMotion" wins).
EMSCRIPTEN_KEEPALIVE void jl_set_reduce_motion(int on) { jl::appSettings().systemReducesMotion = on != 0; }

// The player closed the advert panel (a tap on it, Esc): no reward.
EMSCRIPTEN_KEEPALIVE void jl_advert_close() {
    if (app && app->host) app->host->dismissOverlay();
}

// A wheel turn of dy notches (> 0 scrolls on) at a canvas pixel.
EMSCRIPTEN_KEEPALIVE void jl_wheel(float x, float y, float dy) {
    if (!app || !app->engine) return;
    jl::Vec2 at = app->renderer->letterbox().pixelToWorld({x, y});
    if (app->recorder) app->recorder->wheel(at, dy);
    else app->engine->input().queueWheel(at, dy);
}

EMSCRIPTEN_KEEPALIVE void jl_key(const char* code, int down) {
    if (!app || !app->engine) return;
    jl::Key k = jl::mapKey(code);
    if (k == jl::Key::None) return;
    if (app->recorder) {
        if (down) app->recorder->key(jl::keyName(k));
        return;
    }
    if (down) app->engine->input().queueKeyDown(k);
    else app->engine->input().queueKeyUp(k);
}

// ?record: ends the recording (the state it ended in as its last lines) and gives its script; the
// game plays on, unrecorded. Empty when the page does not record.
EMSCRIPTEN_KEEPALIVE const char* jl_recording() {
    static std::string text;
    if (!app || !app->recorder) return "";
    app->recorder->finish();
    text = app->recording.str();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void jl_set_muted(int muted) {
    if (app && app->renderer) jl::setMuted(muted != 0);
}

// The page calls the game back: `method` on the active object named `object`, with one text.
EMSCRIPTEN_KEEPALIVE void jl_host_message(const char* object, const char* method, const char* arg) {
    if (!app || !app->engine || !object || !method) return;
    app->engine->postMessage(object, method, arg ? arg : "");
}

EMSCRIPTEN_KEEPALIVE void jl_web_done(int id, int ok, const char* text) {
    if (app && app->web) app->web->finished(id, ok != 0, text ? text : "");
}

// Another tab changed localStorage (the storage event); a null key: it was cleared.
EMSCRIPTEN_KEEPALIVE void jl_store_changed(const char* key, const char* value) {
    if (!app || !app->store) return;
    app->store->externalChange(key ? key : "", value ? std::optional<std::string>(value) : std::nullopt);
}

// Another tab took the game over (the page lost its lock): this one saves nothing from now on.
EMSCRIPTEN_KEEPALIVE void jl_store_surrender() {
    if (app && app->store) app->store->surrender();
}

// ---- test hook (only with --test): JSON answers, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* jl_test(const char* what, const char* ref) {
    static std::string reply;
    if (!app || !app->test || !app->engine) return "{\"error\":\"no test hook\"}";
    std::string w = what ? what : "", r = ref ? ref : "";
    std::ostringstream sink;
    jl::Driver d(*app->engine, sink);  // reads only; restores the device clock when it goes
    std::string err;
    if (w == "rect") {
        jl::Object* o = jl::targetObject(d, r, &err);
        if (!o) return (reply = jl::hookReply({{"error", err}})).c_str();
        const auto& box = app->renderer->letterbox();
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (auto& c : o->rect().worldCorners()) {
            jl::Vec2 p = box.worldToPixel({c.x, c.y});
            float top = static_cast<float>(box.drawableHeight) - p.y;  // GL rows count from the bottom
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, top), y1 = std::max(y1, top);
        }
        reply = jl::hookReply({{"x", x0}, {"y", y0}, {"width", x1 - x0}, {"height", y1 - y0},
                               {"active", o->activeInHierarchy()}, {"drawableWidth", box.drawableWidth},
                               {"drawableHeight", box.drawableHeight}});
    } else if (w == "get") {
        auto v = d.read(r, &err);
        reply = v ? jl::hookReply({{"value", *v}}) : jl::hookReply({{"error", err}});
    } else if (w == "pref") {
        auto v = app->engine->store().get(r);
        nlohmann::json value = nullptr;
        if (v) value = std::holds_alternative<int>(*v) ? nlohmann::json(std::get<int>(*v)) : nlohmann::json(std::get<std::string>(*v));
        reply = jl::hookReply({{"value", value}});
    } else if (w == "setpref") {  // "KEY=123": an integer through the store, as the game writes one
        auto eq = r.find('=');
        bool ok = eq != std::string::npos && app->engine->store().setInt(r.substr(0, eq), std::atoi(r.c_str() + eq + 1));
        reply = jl::hookReply({{"ok", ok}});
    } else if (w == "batch") {  // "K1=1,K2=2": integers in one batch, as a payment and its item
        jl::SettingsStore::Batch b;
        std::stringstream in(r);
        for (std::string kv; std::getline(in, kv, ',');) {
            auto eq = kv.find('=');
            if (eq != std::string::npos) b.setInt(kv.substr(0, eq), std::atoi(kv.c_str() + eq + 1));
        }
        reply = jl::hookReply({{"ok", app->engine->store().commit(b)}});
    } else if (w == "clear") {  // the parents' clear-data action
        reply = jl::hookReply({{"ok", app->engine->store().clear()}});
    } else if (w == "notice") {  // what the page shows the parent over the game ("" for nothing)
        reply = jl::hookReply({{"value", app->front.noticeText}});
    } else if (w == "die-after") {  // the game dies at the N+1-th localStorage write or remove from now
        jl::dyingArea->setsLeft = std::atoi(r.c_str());
        reply = jl::hookReply({{"ok", true}});
    } else if (w == "log") {
        nlohmann::json lines = nlohmann::json::array();
        for (auto& l : app->log) lines.push_back({{"log", jl::logLevelName(l.level)}, {"text", l.text}});
        app->log.clear();
        reply = jl::hookReply(lines);
    } else if (w == "state") {
        auto* s = app->engine->activeScene();
        struct mallinfo mi = mallinfo();
        // sbrk(0) is the heap's high-water mark: malloc never gives memory back to the wasm heap.
        reply = jl::hookReply({{"scene", s ? s->name : ""}, {"frames", app->frames}, {"time", app->engine->time()},
                               {"drawCalls", app->renderer->stats().drawCalls},
                               {"font", app->renderer->glyphs() != nullptr},
                               {"heapInUse", static_cast<long long>(mi.uordblks)},
                               {"heapTop", reinterpret_cast<uintptr_t>(sbrk(0))}});
    } else {
        reply = jl::hookReply({{"error", "unknown question " + w}});
    }
    return reply.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    jl::bootArgs.assign(argv + 1, argv + argc);
    app = new jl::WebApp();  // lives as long as the page
    jl::boot = new jl::Boot();
    // The runtime's own start (the static constructors) has just run in this task: the first
    // slice comes in the next one.
    emscripten_async_call(jl::bootSlice, nullptr, 0);
    return 0;
}
