/*
 * Holds the start-up steps as separate functions that a front-end calls one by one, passing the
 * engine or renderer along. The order matters where one step feeds another: bootServices may
 * replace the store that bootLanguage and bootMuted read, and bootScenes registers the scenes
 * bootFirstScene picks from. Problems come back as results or go to the log.
 */
#include "platform/common/boot.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <filesystem>

#include "engine/app_settings.h"
#include "engine/clock.h"
#include "engine/i18n.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "platform/common/front_overlays.h"
#include "render/font.h"
#include "render/renderer.h"
#include "game/economy/Ledger.h"
#include "scene/scene_file.h"

namespace jl {

void tuneAllocator() {
#ifdef __GLIBC__
    mallopt(M_MXFAST, 0);
#endif
}

void bootSettings(const FrontEndOptions& o) {
    // Empty options leave the existing setting alone, whereas the reduced-motion choice is always
    // written.
    if (!o.ipEndpoint.empty()) appSettings().ipEndpoint = o.ipEndpoint;
    if (!o.caFile.empty()) appSettings().caFile = o.caFile;
    appSettings().systemReducesMotion = o.reduceMotion;
    Random::seed(bootSeed(o));
}

unsigned long long bootSeed(const FrontEndOptions& o) {
    // A separate flag marks a given seed, so 0 is a valid one.
    return o.haveSeed ? o.seed : static_cast<unsigned long long>(SystemClock().nowUnixMillis());
}

void bootServices(Engine& engine, BootServices s) {
    if (s.store) engine.setStore(std::move(s.store));
    if (s.host) engine.setHost(std::move(s.host));
    if (s.web) engine.setWeb(std::move(s.web));
}

SceneBoot bootScenes(Engine& engine, const std::string& dir) {
    SceneBoot b;
    installMessageDispatcher(engine);
    std::error_code ec;
    // With the error code, a missing or unreadable path gives false instead of an exception; clean
    // then stays false too.
    b.folder = std::filesystem::is_directory(dir, ec);
    if (b.folder) b.clean = registerSceneDirectory(engine, dir, &b.errors);
    ledger().loadFolderPrices(dir);
    return b;
}

// The return value tells only whether a scene was found. A load that fails still returns true with
// *loaded false, and when this returns false *loaded is left untouched.
bool bootFirstScene(Engine& engine, const std::string& dir, const std::string& scene, bool* loaded, std::string* error) {
    if (engine.sceneCount() == 0) {
        *error = "no scenes in " + dir;
        return false;
    }
    int idx = scene.empty() ? 0 : engine.sceneIndex(scene);
    if (idx < 0) {
        *error = "unknown scene '" + scene + "'";
        return false;
    }
    *loaded = engine.loadSceneNow(idx);
    return true;
}

namespace {
// Turns a list such as "fr-CA,fr,en" into "fr-CA:fr:en", the separator used in LANGUAGE.
std::string commasToColons(std::string s) {
    std::replace(s.begin(), s.end(), ',', ':');
    return s;
}
}  // namespace

void bootLanguage(Engine& engine, const FrontEndOptions& o, const std::string& dir, const std::string& systemLocale) {
    Translations& t = Translations::global();
    t.reset();
    std::vector<std::string> errors;
    t.loadDir(dir, &errors);
    for (auto& e : errors) Log::error("translation table " + e);
    std::string kept = engine.store().getString(Translations::kStoreKey, "");
    std::string system = systemLocale.empty() ? systemLanguage(t.languages())
                                              : languageFromLocale(commasToColons(systemLocale), t.languages());
    if (system.empty()) system = "en";
    // The first non-empty choice that has a table wins. If --lang names a language without one and
    // the store holds "en", a warning is logged and "en" is used. The choice is not written back
    // to the store.
    for (const std::string* choice : std::initializer_list<const std::string*>{&o.lang, &kept, &system}) {
        if (choice->empty()) continue;
        if (t.setLanguage(*choice)) return;
        Log::warning("no table for the language " + *choice);
    }
}

bool bootMuted(Engine& engine, bool forced) { return forced || engine.store().getInt(kMuteKey, 0) == 1; }

void keepMuted(Engine& engine, bool muted) {
    if (!engine.store().setInt(kMuteKey, muted ? 1 : 0)) Log::error("the sound setting was not kept");
}

void bootRenderer(Renderer& renderer, std::shared_ptr<SpriteAtlas> atlas, FrontOverlays& front) {
    renderer.clearColor = Color{0.12f, 0.1f, 0.16f, 1};
    renderer.setAtlas(std::move(atlas));
    front.muteButton = true;
    front.drawOn(renderer);
}

void bootFont(Renderer& renderer, Engine& engine, std::shared_ptr<const TrueTypeFont> font) {
    // The renderer takes its copy of the pointer before the move on the next line empties it. Both
    // share one font, so text is measured with the font it is drawn in.
    renderer.setFont(font);
    engine.setFonts(std::make_shared<TrueTypeFontMetrics>(std::move(font)));
}

// Translated at the time of the call, so bootLanguage has to come first.
std::string storeDamagedNotice() {
    return tr("保存的游戏损坏了，无法恢复，部分进度已丢失。点一下继续。");
}

}  // namespace jl
