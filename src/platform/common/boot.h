// The start-up the three front-ends share: the settings and the random seed from the options, the
// services each platform gives (the store, the host, web requests: SQLite or localStorage, the
// stand-in or the recording host, libcurl or fetch), the scene files and the first scene, and the
// renderer's set-up for the two that draw. Each front-end calls these in its own order (the headless
// driver must listen before the store opens; a second window stops before the scenes).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/common/options.h"

namespace jl {

class Renderer;
struct FrontOverlays;
class SpriteAtlas;
class TrueTypeFont;

// The options' process settings (the address lookup, the CA file) and the random seed (bootSeed).
// The allocator set for loading scenes, first thing in main: glibc's fast bins off. A large scene
// file's parsed tree frees tens of thousands of small nodes at once, and with fast bins every
// free that coalesces into a large chunk swept all of them again (a fifth of a 20,000-object load).
void tuneAllocator();
void bootSettings(const FrontEndOptions& o);
unsigned long long bootSeed(const FrontEndOptions& o);  // the one given, or the clock's

struct BootServices {
    std::unique_ptr<SettingsStore> store;  // null: the engine keeps its own
    std::shared_ptr<HostBridge> host;
    std::shared_ptr<WebRequests> web;
};
void bootServices(Engine& engine, BootServices services);

struct SceneBoot {
    bool folder = false;  // dir is a folder
    bool clean = false;   // every file in it registered without an error
    std::vector<std::string> errors;
};
// The scene layer's message dispatch, the scene files of dir and its price table.
SceneBoot bootScenes(Engine& engine, const std::string& dir);

// Loads the scene named (the build's first when empty). False with *error when there are no scenes
// or no such scene; *loaded: whether the load itself held.
bool bootFirstScene(Engine& engine, const std::string& dir, const std::string& scene, bool* loaded, std::string* error);

// The translation tables of dir (assets/i18n) and the language: --lang, else the one kept in the
// store, else the system's (`systemLocale`: the page's navigator.languages; empty: the environment's
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Logs a table that does not parse and a language with none.
void bootLanguage(Engine& engine, const FrontEndOptions& o, const std::string& dir, const std::string& systemLocale = "");

// What the window and the page tell the parent at the start when saved values were lost to damage
// that no copy could repair (in the current language).
std::string storeDamagedNotice();

// Mute (every sound), kept in the store ("Mute" = 1) when the player changes it; `forced` (--mute)
// mutes this run without keeping it.
inline constexpr const char* kMuteKey = "Mute";
bool bootMuted(Engine& engine, bool forced);
void keepMuted(Engine& engine, bool muted);

// The renderer the window and the page draw with: their clear colour, the atlas and the mute button.
void bootRenderer(Renderer& renderer, std::shared_ptr<SpriteAtlas> atlas, FrontOverlays& front);
// The game font for the renderer, and its metrics for the engine's text layout (the window loads it
// at the start, the page when it has arrived).
void bootFont(Renderer& renderer, Engine& engine, std::shared_ptr<const TrueTypeFont> font);

}  // namespace jl
