// The monkey player on small fixture scenes with faults planted on purpose: each check must see its
// fault, stay quiet on the sound path, and a failure must come back as a short list of inputs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "platform/headless/monkey.h"

namespace jl {
namespace {

MonkeyOptions fixture(const std::string& scene) {
    MonkeyOptions o;
    o.scenesDir = std::string(JL_TEST_DIR) + "/fixtures/scenes/monkey";
    o.scene = scene;
    o.seed = 7;
    o.hangSeconds = 30;
    return o;
}

struct Quiet {
    Quiet() { Log::setOutputEnabled(false); }
    ~Quiet() { Log::setOutputEnabled(true); }
};

// Plays lines one by one; the first failure's kind, or "" when none.
std::string kindAfter(const MonkeyOptions& o, const std::vector<std::string>& lines) {
    MonkeyGame game(o);
    std::string err;
    EXPECT_TRUE(game.start(&err)) << err;
    for (auto& l : lines)
        if (auto f = game.play(l)) return f->kind;
    return "";
}

TEST(Monkey, EachCheckSeesItsFaultAndOnlyIt) {
    Quiet q;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* kind;
    } cases[] = {
        {"a tap on a plain button", {"tap -600,300", "wait 1"}, ""},
        {"the two taps of the planted fault", {"tap -600,300", "tap 600,300"}, "error"},
        {"the fault's second tap alone", {"tap 600,300", "wait 1"}, ""},
        {"a piece dropped inside the canvas", {"swipe 300,-200 to 600,100 0.3", "wait 3", "tap 0,0"}, ""},
        {"a piece dropped in the bars beside the canvas", {"swipe 300,-200 to 1100,100 0.3", "wait 1", "wait 2"}, "outside"},
        {"a piece back inside before it counts", {"swipe 300,-200 to 1100,100 0.3", "swipe 1100,100 to 0,0 0.3", "wait 3"}, ""},
        {"a line the driver cannot carry out", {"tap nowhere"}, "driver"},
    };
    for (auto& c : cases) EXPECT_EQ(kindAfter(fixture("Lab"), c.lines), c.kind) << c.name;
}

TEST(Monkey, TheWayHomeIsFoundThroughWhatAFingerReaches) {
    Quiet q;
    struct Case {
        const char* scene;
        std::vector<std::string> before;
        bool reachable;
    } cases[] = {
        {"Home", {}, true},
        {"Room", {}, true},                           // Close sits on a panel among decoys
        {"Trap", {}, false},                          // nothing there leads back
        {"Home", {"tap 0,0", "wait 1"}, false},       // into the trap by a tap
        {"Home", {"tap -500,0", "wait 1"}, true},
    };
    for (auto& c : cases) {
        MonkeyGame game(fixture(c.scene));
        std::string err;
        ASSERT_TRUE(game.start(&err)) << err;
        for (auto& l : c.before) ASSERT_FALSE(game.play(l)) << l;
        std::string where = game.activeSceneName();
        auto f = game.checkHome();
        EXPECT_EQ(!f, c.reachable) << c.scene << " then " << c.before.size() << " inputs";
        if (f) {
            EXPECT_EQ(f->kind, "home");
        }
        // The search plays in copies of the process: this game is where it was.
        EXPECT_EQ(game.activeSceneName(), where);
    }
}

TEST(Monkey, AFailureComesBackAsAShortScriptThatShowsIt) {
    Quiet q;
    MonkeyOptions o = fixture("Lab");
    o.seconds = 600;
    o.checkpointSeconds = 0;
    std::ostringstream out;
    MonkeyResult r = runMonkey(o, out);
    ASSERT_TRUE(r.failure) << out.str();
    EXPECT_EQ(r.failure->kind, "error");
    EXPECT_EQ(r.failure->detail, "tripped after arming");
    // The planted fault takes two taps; whatever else led there is gone.
    EXPECT_LE(r.shrunk.size(), 3u) << out.str();
    EXPECT_LT(r.shrunk.size(), r.lines.size());
    EXPECT_TRUE(monkeyReproduces(o, r.shrunk, *r.failure));
    // The printed script starts the same game and plays the shrunk inputs.
    std::string script = monkeyScript(o, r.shrunk, &*r.failure);
    EXPECT_NE(out.str().find(script), std::string::npos);
    EXPECT_EQ(script.rfind("# args: --scenes " + o.scenesDir + " --scene Lab --seed 7 --now ", 0), 0u) << script;
    for (auto& l : r.shrunk) EXPECT_NE(script.find("\n" + l + "\n"), std::string::npos);
}

TEST(Monkey, ACrashStillLeavesTheSeedAndTheInputs) {
    Quiet q;
    MonkeyOptions o = fixture("Crash");
    o.seconds = 60;
    std::ostringstream out;
    MonkeyResult r = runMonkey(o, out);
    ASSERT_TRUE(r.failure) << out.str();
    EXPECT_EQ(r.failure->kind, "crash");
    ASSERT_FALSE(r.shrunk.empty());
    EXPECT_LE(r.shrunk.size(), 2u) << out.str();
    EXPECT_NE(out.str().find("seed 7"), std::string::npos);
}

// The game's own scenes under a monkey that only watches the helping hand, or that plays the
// parent: each reaches a place a random finger alone did not.
TEST(Monkey, TheWatchingChildAndTheParentGoDeep) {
    Quiet q;
    struct Case {
        const char* what;
        const char* scene;
        double guide, adult;
        const char* state;
        double seconds;
    } cases[] = {
        {"the hand's steps make a jelly and finish the show", "1", 1, 0, "finishedCard", 400},
        {"and the card's coins are collected", "1", 1, 0, "cardCoins", 400},
        {"the hand shows what the viewer wished for", "1", 1, 0, "matchedWish", 600},
        {"the hand's ingredients win the tea shop", "TeaShop", 1, 0, "teaShopFinish", 400},
        {"the parent answers the consent past the gate", "Splash", 0, 1, "hub", 120},
        {"the parent opens the drawer past the gate", "Home", 0, 1, "drawer", 300},
        {"the parent clears the data, confirming it", "Home", 0, 1, "storeCleared", 900},
    };
    for (auto& c : cases) {
        MonkeyOptions o;
        o.scenesDir = std::string(JL_TEST_DIR) + "/../assets/scenes";
        o.scene = c.scene;
        o.seed = 3;
        o.guideShare = c.guide;
        o.adultShare = c.adult;
        o.adultAnswerShare = c.adult;
        MonkeyGame game(o);
        std::string err;
        ASSERT_TRUE(game.start(&err)) << err;
        std::mt19937_64 rng(o.seed);
        std::optional<MonkeyFailure> f;
        auto reached = [&] { return game.stats().reached.count(c.state) && game.stats().reached.at(c.state) > 0; };
        while (!f && !reached() && game.engine().time() < c.seconds)
            for (auto& l : game.nextInput(rng))
                if ((f = game.play(l))) break;
        EXPECT_FALSE(f) << c.what << ": " << (f ? f->kind + " " + f->detail : "");
        EXPECT_TRUE(reached()) << c.what << ": not within " << c.seconds << " game seconds";
    }
}

TEST(Monkey, TheSameSeedPlaysTheSameGame) {
    Quiet q;
    MonkeyOptions o = fixture("Home");
    o.seconds = 120;
    o.checkpointSeconds = 0;
    auto play = [&] {
        MonkeyGame game(o);
        std::string err;
        EXPECT_TRUE(game.start(&err)) << err;
        std::mt19937_64 rng(o.seed);
        std::vector<std::string> lines;
        while (game.engine().time() < 60 && lines.size() < 400)
            for (auto& l : game.nextInput(rng)) {
                lines.push_back(l);
                game.play(l);
            }
        return lines;
    };
    EXPECT_EQ(play(), play());
}

}  // namespace
}  // namespace jl
