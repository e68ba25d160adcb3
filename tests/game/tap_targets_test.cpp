// Tap targets a small finger can hit: on a phone 844 x 390 CSS px held sideways, everything a finger
// can reach (the driver's `tappables`) must be at least 48 x 48 CSS px and at least 8 px from a
// different button. The game's scenes are walked tap by tap through the hit test from each scene,
// and the game-scene scripts (tests/game_scenes/*.jls: the workshop's steps, the live stream, the
// finished card, the tea shop's orders, the hub's panels) are played with the check after each line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/services.h"
#include "platform/common/front_overlays.h"
#include "platform/headless/driver.h"
#include "render/renderer.h"
#include "scene/scene_file.h"

namespace jl {
namespace {

namespace fs = std::filesystem;

constexpr float kMinCss = 48, kGapCss = 8;
const Rect kCanvas{-960, -540, 1920, 1080};

// CSS px per world unit on the phone.
float cssPerUnit() { return Letterbox::fit(kCanvas, 844, 390).scale; }

float gapBetween(const Rect& a, const Rect& b) {
    float dx = std::max({0.f, a.x - (b.x + b.width), b.x - (a.x + a.width)});
    float dy = std::max({0.f, a.y - (b.y + b.height), b.y - (a.y + a.height)});
    return std::hypot(dx, dy);
}
bool contains(const Rect& outer, const Rect& inner) {
    const float e = 0.5f;
    return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.width <= outer.x + outer.width + e &&
           inner.y + inner.height <= outer.y + outer.height + e;
}
bool related(const Object* a, const Object* b) {
    for (const Object* p = a; p; p = p->parent())
        if (p == b) return true;
    for (const Object* p = b; p; p = p->parent())
        if (p == a) return true;
    return false;
}

struct Target {
    std::string path;
    const Object* object;  // null: the front-end's mute speaker
    Rect world;
};

// What breaks the rules among `targets`, one finding a line, keyed so each is reported once.
std::map<std::string, std::string> findings(const std::vector<Target>& targets) {
    std::map<std::string, std::string> out;
    float k = cssPerUnit();
    auto px = [&](float v) { return std::to_string(static_cast<int>(std::lround(v * k))); };
    for (size_t i = 0; i < targets.size(); ++i) {
        const Target& a = targets[i];
        if (a.world.width * k < kMinCss - 0.01f || a.world.height * k < kMinCss - 0.01f)
            out["small " + a.path] = a.path + " is " + px(a.world.width) + "x" + px(a.world.height) + " CSS px";
        for (size_t j = i + 1; j < targets.size(); ++j) {
            const Target& b = targets[j];
            if (a.object && b.object && related(a.object, b.object)) continue;
            if (contains(a.world, b.world) || contains(b.world, a.world)) continue;  // a button on its panel
            float g = gapBetween(a.world, b.world) * k;
            if (g < kGapCss - 0.01f)
                out["near " + a.path + " " + b.path] = a.path + " and " + b.path + " are " +
                                                        std::to_string(static_cast<int>(g)) + " CSS px apart";
        }
    }
    return out;
}

std::vector<Target> targetsOf(const Engine& e) {
    std::vector<Target> out;
    for (auto& t : Driver::tappables(e)) out.push_back({t.object->path(), t.object, t.world});
    out.push_back({"(the window's mute speaker)", nullptr, FrontOverlays::muteButtonRect(kCanvas)});
    return out;
}

std::string gameScenes() { return std::string(JL_SOURCE_DIR) + "/assets/scenes"; }

// One start of the game's scenes under the driver, as `jellylive --headless --scene S` runs.
struct Game {
    Engine e;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
    LogCapture quiet;
    Game(const std::string& scene, const std::string& now, int seed, bool hostApp = true) {
        resetStatics();
        static_cast<RecordingHost&>(e.host()).app = hostApp;
        Log::setOutputEnabled(false);  // the splash turns it off too
        Random::seed(static_cast<uint32_t>(seed));
        installMessageDispatcher(e);
        std::vector<std::string> errors;
        registerSceneDirectory(e, gameScenes(), &errors);
        driver = std::make_unique<Driver>(e, out);
        if (!now.empty()) driver->setNow(now);
        std::string error;
        started = driver->start(scene, &error);
    }
    ~Game() {
        driver.reset();
        resetStatics();
        Log::setOutputEnabled(true);
    }
    bool started = false;
};

using Report = std::map<std::string, std::string>;  // finding key -> the finding and where it was seen

void collect(Report& report, const Engine& e, const std::string& where) {
    for (auto& [key, text] : findings(targetsOf(e)))
        if (!report.count(key)) report[key] = text + " (" + where + ")";
}

std::string listed(const Report& r) {
    std::string s;
    for (auto& [k, v] : r) s += "  " + v + "\n";
    return s;
}

TEST(TapTargets, EveryScreenAChildReachesByTapsHasBigWellSpacedTargetsOnAPhone) {
    Report report;
    for (bool hostApp : {false, true}) {  // the window and the page; a phone's host app with its adverts
    std::set<std::string> seen;
    for (const char* scene : {"Splash", "Policy", "Home", "1", "TeaShop"}) {
        // Breadth first: each tap replayed on a fresh start, up to three taps deep.
        struct Node {
            std::vector<std::pair<std::string, Vec2>> path;
        };
        std::vector<Node> frontier{{}};
        for (int depth = 0; depth <= 3 && !frontier.empty(); ++depth) {
            std::vector<Node> next;
            for (auto& node : frontier) {
                Game g(scene, "2024-02-04T10:00:00+08:00", 1, hostApp);
                ASSERT_TRUE(g.started) << scene;
                std::string where = std::string(hostApp ? "" : "no host app: ") + scene;
                for (auto& [name, at] : node.path) {
                    g.e.input().queuePointerDown(at);
                    g.e.tick();
                    g.e.input().queuePointerUp(at);
                    g.e.tick();
                    g.e.runSeconds(1);  // panels float in within a second
                    where += " > " + name;
                }
                if (scene == std::string("Splash") && node.path.empty()) g.e.runSeconds(3.5);  // the consent card
                collect(report, g.e, where);
                if (depth == 3) continue;
                std::string at = g.e.activeScene() ? g.e.activeScene()->name : "?";
                for (auto& t : Driver::tappables(g.e)) {
                    if (!seen.insert(at + ":" + t.object->path()).second) continue;
                    Node n = node;
                    n.path.push_back({t.object->path(), t.world.center()});
                    next.push_back(std::move(n));
                }
            }
            frontier = std::move(next);
        }
    }
    }
    EXPECT_TRUE(report.empty()) << report.size() << " findings:\n" << listed(report);
}

// The scripts that play the game's scenes reach what taps alone do not: the workshop's later steps,
// the live stream, the finished card, the tea shop's orders.
TEST(TapTargets, EveryStepOfTheGameScenesScriptsHasBigWellSpacedTargetsOnAPhone) {
    Report report;
    for (auto& entry : fs::directory_iterator(std::string(JL_SOURCE_DIR) + "/tests/game_scenes")) {
        if (entry.path().extension() != ".jls") continue;
        std::ifstream in(entry.path());
        std::string first, line;
        std::getline(in, first);
        std::vector<std::string> words;
        std::string error;
        Driver::splitWords(first, &words, &error);
        std::string scene, now;
        int seed = 1;
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "--scene") scene = words[i + 1];
            if (words[i] == "--now") now = words[i + 1];
            if (words[i] == "--seed") seed = std::stoi(words[i + 1]);
        }
        Game g(scene, now, seed);
        ASSERT_TRUE(g.started) << entry.path();
        std::string name = entry.path().filename().string();
        collect(report, g.e, name + ":1");
        for (int n = 2; std::getline(in, line); ++n) {
            g.driver->runLine(line, n);
            collect(report, g.e, name + ":" + std::to_string(n));
        }
    }
    EXPECT_TRUE(report.empty()) << report.size() << " findings:\n" << listed(report);
}

// The rules themselves, on a small screen of buttons.
TEST(TapTargets, TheCheckFindsSmallAndCrowdedButtonsAndLeavesAButtonOnItsPanelAlone) {
    Engine e;
    Object* canvas = e.createObject("Canvas");
    canvas->rect().setSizeDelta({1920, 1080});
    auto button = [&](const char* name, Vec2 at, Vec2 size, Object* parent) {
        Object* o = e.createObject(name, parent);
        o->rect().setAnchoredPosition(at);
        o->rect().setSizeDelta(size);
        o->addComponent<Image>();
        o->addComponent<Button>();
        return o;
    };
    Object* panel = button("Panel", {0, 0}, {1000, 600}, canvas);  // taps on the panel close it
    button("Big", {-300, -200}, {140, 140}, panel);
    button("Small", {300, -200}, {100, 140}, panel);       // 36 CSS px wide
    button("Left", {0, -200}, {140, 140}, panel);
    button("Right", {150, -200}, {140, 140}, panel);       // 10 units apart: 3.6 CSS px
    button("Covered", {-300, 100}, {100, 100}, panel);
    button("Cover", {-300, 100}, {300, 300}, canvas);      // on top of Covered: Covered is out of reach
    auto f = findings(targetsOf(e));
    std::set<std::string> keys;
    for (auto& [k, v] : f) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"small /Canvas/Panel/Small", "near /Canvas/Panel/Left /Canvas/Panel/Right"}))
        << listed(f);
}

}  // namespace
}  // namespace jl
