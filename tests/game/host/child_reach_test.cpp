// What a child can reach: every scene is walked tap by tap through the engine's hit test, as a
// finger plays it (the centre of each object that would take the tap, then whatever that tap opens),
// with no host app, as the window and the page run by default. A tap that calls the host, leaves the
// game, or deletes or answers something stored outside play, reached without passing the parental
// gate, is a failure. The walker never answers the gate: it taps each key once, as a child might.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "scene/scene_file.h"

using namespace jl;
namespace fs = std::filesystem;

namespace {

// Stored keys a child's play may delete: the start flag goes with every return to the workshop.
const std::set<std::string> kPlayKeys = {"HasClickedStartButton"};
// Stored keys that only an adult may change.
const std::set<std::string> kAdultKeys = {"PolicyConsent"};

using Stored = std::map<std::string, std::optional<PrefValue>>;

struct Run {
    Engine e;
    LogCapture log;  // keeps the walk quiet
    Run(const std::string& dir, const std::string& scene) {
        resetStatics();
        Random::seed(1);
        static_cast<RecordingHost&>(e.host()).app = false;
        e.setFixedStep(1.f / 20);  // coarse frames: the walk looks at where things end up
        installMessageDispatcher(e);
        std::vector<std::string> errors;
        registerSceneDirectory(e, dir, &errors);
        e.store().setInt("CurrentCoins", 5000);  // a child who has played a while
        e.loadSceneNow(e.sceneIndex(scene));
        settle(scene == "Splash" ? 3.5 : 0.5);  // the splash's consent panel comes at three seconds
    }
    ~Run() {
        resetStatics();
        Log::setOutputEnabled(true);
    }
    void settle(double seconds) { e.runSeconds(seconds); }
    void tap(Vec2 at) {
        e.input().queuePointerDown(at);
        e.tick();
        e.input().queuePointerUp(at);
        e.tick();
        settle(1);  // panels float in and out within a second
    }
    const std::vector<RecordingHost::Call>& calls() { return static_cast<RecordingHost&>(e.host()).calls; }
    Stored stored() {
        Stored out;
        for (auto& k : e.store().keys()) out[k] = e.store().get(k);
        return out;
    }
    std::string where() const { return e.activeScene() ? e.activeScene()->name : "?"; }
};

Vec2 centre(const Object& o) {
    auto c = o.rect().worldCorners();
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
}

// Objects a finger reaches now: active, taking pointer events, and on top at their own centre.
std::vector<std::pair<std::string, Vec2>> tappable(Run& r) {
    std::vector<std::pair<std::string, Vec2>> out;
    r.e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            if (hasPointerHandler(o) && r.e.hitTest(centre(o)) == &o) out.emplace_back(o.path(), centre(o));
            return true;
        });
        return true;
    });
    return out;
}

// What one tap did that a child must not do alone; empty when nothing.
std::string harm(Run& r, size_t callsBefore, const Stored& before) {
    std::string found;
    for (size_t i = callsBefore; i < r.calls().size(); ++i)
        if (r.calls()[i].method.rfind("Set", 0) != 0) found += " calls the host (" + r.calls()[i].method + ")";
    Stored after = r.stored();
    for (auto& [k, v] : before)
        if (!after.count(k) && !kPlayKeys.count(k)) found += " deletes \"" + k + "\"";
    for (auto& k : kAdultKeys) {
        auto a = after.find(k);
        auto b = before.find(k);
        bool changed = (a == after.end()) != (b == before.end()) || (a != after.end() && b != before.end() && a->second != b->second);
        if (changed) found += " answers \"" + k + "\"";
    }
    return found;
}

struct Step {
    std::string scene, object;
    Vec2 at;
};

std::string describe(const std::vector<Step>& path) {
    std::string s;
    for (auto& p : path) s += (s.empty() ? "" : " > ") + p.scene + ":" + p.object;
    return s;
}

// Walks the scene breadth first, up to `depth` taps; returns each harmful tap with the taps to it.
// `seen` holds the scene and object of each tap already tried (by an earlier walk too).
// Each tap is tried on a fresh start replaying the taps before it, which also shows what it opens.
std::vector<std::string> walk(const std::string& dir, const std::string& scene, int depth, std::set<std::string>& seen) {
    struct Node {
        std::vector<Step> path;
        std::string scene;
        std::vector<std::pair<std::string, Vec2>> targets;  // what a finger reaches after the path
    };
    std::vector<std::string> findings;
    std::vector<Node> frontier;
    {
        Run r(dir, scene);
        frontier.push_back({{}, r.where(), tappable(r)});
    }
    for (int d = 0; d < depth && !frontier.empty(); ++d) {
        std::vector<Node> next;
        for (auto& node : frontier) {
            for (auto& [object, at] : node.targets) {
                if (!seen.insert(node.scene + ":" + object).second) continue;
                Run r(dir, scene);
                for (auto& s : node.path) r.tap(s.at);
                size_t calls = r.calls().size();
                Stored before = r.stored();
                r.tap(at);
                std::vector<Step> longer = node.path;
                longer.push_back({node.scene, object, at});
                if (std::string h = harm(r, calls, before); !h.empty()) findings.push_back(describe(longer) + ":" + h);
                else if (d + 1 < depth) next.push_back({longer, r.where(), tappable(r)});
            }
        }
        frontier = std::move(next);
    }
    return findings;
}

std::string gameScenes() { return std::string(JL_SOURCE_DIR) + "/assets/scenes"; }

TEST(ChildReach, NoSceneOfTheGameLetsAChildLeaveCallTheHostOrDeleteWithoutTheGate) {
    std::set<std::string> seen;  // a scene reached from another is not walked again
    for (const char* scene : {"Home", "1", "TeaShop", "Policy", "Splash"}) {
        auto findings = walk(gameScenes(), scene, 4, seen);
        EXPECT_TRUE(findings.empty()) << scene << ":\n" << [&] {
            std::string s;
            for (auto& f : findings) s += "  " + f + "\n";
            return s;
        }();
    }
}

// The walker itself: a scene with an open door of each kind is caught, and the gate shuts them.
TEST(ChildReach, TheWalkerFindsEachKindOfOpenDoorAndTheGateClosesThem) {
    fs::path dir = fs::path(JL_BINARY_DIR) / "child_reach_test";
    auto writeScene = [&](const std::string& gate) {
        fs::create_directories(dir);
        auto button = [&](const std::string& name, int x, const std::string& target, const std::string& op) {
            return R"({"name":")" + name + R"(","rect":{"anchoredPosition":[)" + std::to_string(x) +
                   R"(,0],"size":[200,200]},"components":[{"type":"Image"},{"type":"Button","onClick":[{"target":")" +
                   target + R"(","op":")" + op + R"("}]})" + gate + "]}";
        };
        std::ofstream(dir / "Doors.json")
            << R"({"objects":[{"name":"Wallet","components":[{"type":"CoinManager"}]},)"
            << R"({"name":"Canvas","rect":{"size":[1920,1080]},"components":[{"type":"ShowAD"}],"children":[)"
            << button("Clean", -600, "/Canvas.ShowAD", "CleanPackageData") << ","
            << button("Reset", -200, "/Wallet.CoinManager", "ClearCoins") << ","
            << button("Exit", 200, "/Canvas.ShowAD", "ShowAD_Test") << "]}]}";
        std::ofstream(dir / "build.json") << R"({"scenes":["Doors"]})";
    };
    writeScene("");
    std::set<std::string> seen;
    auto open = walk(dir.string(), "Doors", 2, seen);
    ASSERT_EQ(open.size(), 2u) << (open.empty() ? "" : open[0]);
    // Without a host app clearing the data is the game's own: it deletes what is stored.
    EXPECT_NE(open[0].find("/Canvas/Clean: deletes \"CurrentCoins\""), std::string::npos) << open[0];
    EXPECT_NE(open[1].find("/Canvas/Reset: deletes \"CurrentCoins\""), std::string::npos) << open[1];
    // The advert test asks for an advert, which without a host app is never sent: nothing to find.

    writeScene(R"(,{"type":"ParentGate"})");
    seen.clear();
    EXPECT_TRUE(walk(dir.string(), "Doors", 3, seen).empty());
}

}  // namespace
