// The parental gate in front of a button, the second question, and the advert buttons that hide
// without a host app. Taps go through the engine's hit test, as a finger's would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "game/host/HostOnly.h"
#include "game/host/ParentGate.h"
#include "support/game_scene_fixture.h"
#include "support/host_fixture.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

struct GateWorld : HostWorld {
    Object* guarded = nullptr;
    ParentGate* gate = nullptr;
    Object* other = nullptr;  // an ordinary button beside it
    // Names of the guarded button's handlers in the order they ran. One pass adds two entries, so
    // the tests count passes as half its size.
    std::vector<std::string> ran;
    int otherClicks = 0;

    GateWorld() {
        scenes({"Entry", "Next"});
        Object* canvas = e.createObject("Canvas");
        canvas->rect().setSizeDelta({1920, 1080});
        guarded = e.createObject("Reset", canvas);
        guarded->rect().setAnchoredPosition({600, -400});
        guarded->rect().setSizeDelta({150, 150});
        auto* b = guarded->addComponent<Button>();
        b->onClick.addPersistent(nullptr, [this] { ran.push_back("bound"); }, "bound");
        b->onClick.addListener([this] { ran.push_back("added"); });
        gate = guarded->addComponent<ParentGate>();
        other = e.createObject("Start", canvas);
        other->rect().setAnchoredPosition({-800, 400});
        other->rect().setSizeDelta({200, 200});
        other->addComponent<Button>()->onClick.addListener([this] { ++otherClicks; });
        e.tick();
    }
    Vec2 centre(Object* o) const {
        auto c = o->rect().worldCorners();
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    void tap(Vec2 at) {
        e.input().queuePointerDown(at);
        e.tick();
        e.input().queuePointerUp(at);
        e.tick();
    }
    void tap(Object* o) { tap(centre(o)); }
    void tap(const std::string& path) {
        Object* o = e.findByPath(path);
        ASSERT_NE(o, nullptr) << path;
        tap(o);
    }
    // A finger down at `from`, carried in `steps` frames to `to`, resting there `restSeconds`, lifted.
    void press(Vec2 from, Vec2 to, int steps, double restSeconds) {
        jl::test::fingerDrag(e, from, to, steps, static_cast<int>(restSeconds / e.fixedStep() + 0.5));
    }
    ParentGatePanel* panel() { return ParentGatePanel::current(); }
    Object* key(const std::string& label) { return e.findByPath("/ParentGate/Box/Keys/" + label); }
    Object* key(int digit) { return key(std::to_string(digit)); }
    // Taps keys by their labels ("21=") while the gate is open.
    void type(const std::string& labels) {
        for (char c : labels) {
            if (!panel() || panel()->resting) return;
            tap(key(std::string(1, c)));
        }
    }
    void answerOne() { type(panel()->expectedKeys()); }
    void answerAll() {
        for (int i = 0; i < ParentGatePanel::kQuestions && panel() && !panel()->confirming; ++i) answerOne();
    }
    std::string shown(const std::string& path) {
        Object* o = e.findByPath(path);
        return o ? o->getComponent<Text>()->text : "(none)";
    }
};

// The ways a finger presses a key without tapping it cleanly, each a wrong try even on the right key.
struct Press {
    const char* what;
    std::function<void(GateWorld&, Object* key)> on;
};
// The list is static and constant, so cases may keep references to its entries after this returns.
// Some tests pick entries by position, 0 for the hold and 2 for the drag off the key, so new
// entries belong at the end.
const std::vector<Press>& untidyPresses() {
    static const std::vector<Press> presses = {
        {"a hold of 0.6 s", [](GateWorld& w, Object* k) { w.press(w.centre(k), w.centre(k), 0, 0.6); }},
        {"a hold that wobbles, as the monkey's do",
         [](GateWorld& w, Object* k) { w.press(w.centre(k), w.centre(k) + Vec2{2, 1}, 3, 1.0); }},
        {"a drag off the key onto the box",
         [](GateWorld& w, Object* k) { w.press(w.centre(k), w.centre(k) + Vec2{0, 100}, 8, 0); }},
        {"a drag onto the shade", [](GateWorld& w, Object* k) { w.press(w.centre(k), Vec2{900, -500}, 8, 0); }},
        {"a slide within the key", [](GateWorld& w, Object* k) { w.press(w.centre(k), w.centre(k) + Vec2{40, 0}, 4, 0); }},
    };
    return presses;
}

std::string digitsOf(const std::vector<int>& d) {
    std::string s;
    for (int x : d) s += std::to_string(x);
    return s;
}

TEST(ParentGate, TheButtonActsOnlyAfterTwoSumsAreAnswered) {
    GateWorld w;
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.ran.empty()) << "nothing runs before the answer";
    for (int q = 0; q < ParentGatePanel::kQuestions; ++q) {
        ASSERT_NE(w.panel(), nullptr);
        auto f = w.panel()->factors;
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(w.shown("/ParentGate/Box/Question"), ParentGatePanel::questionFor(f));
        EXPECT_EQ(w.shown("/ParentGate/Box/Step"), std::to_string(q + 1) + "/2");
        EXPECT_EQ(digitsOf(w.panel()->answer), std::to_string(f[0] * f[1]));
        std::string keys = w.panel()->expectedKeys();
        w.type(keys.substr(0, 1));
        EXPECT_EQ(w.shown("/ParentGate/Box/Typed/Digits"), keys.substr(0, 1) + (keys.size() == 3 ? " _" : ""))
            << "what is typed shows";
        w.type(keys.substr(1));
        EXPECT_EQ(w.ran.empty(), q + 1 < ParentGatePanel::kQuestions) << q;
    }
    EXPECT_EQ(w.ran, (std::vector<std::string>{"bound", "added"})) << "every handler, once, in its order";
    w.e.tick();
    EXPECT_EQ(w.panel(), nullptr);
    EXPECT_EQ(w.e.findByPath("/ParentGate"), nullptr);
    w.tap(w.guarded);
    EXPECT_NE(w.panel(), nullptr) << "each press asks again";
}

TEST(ParentGate, AnyWrongTryClosesItAndSaysItIsForGrownUps) {
    struct Case {
        std::string what;
        std::function<void(GateWorld&)> tryWrong;
        bool counted;  // a wrong try, with its card; leaving by the shade or Close is neither
    };
    auto wrongAnswer = [](GateWorld& w) {
        int v = std::stoi(digitsOf(w.panel()->answer));
        return std::to_string(v == 81 ? 80 : v + 1) + "=";
    };
    std::vector<Case> cases = {
        {"a wrong answer", [&](GateWorld& w) { w.type(wrongAnswer(w)); }, true},
        {"the factors typed as they stand",
         [](GateWorld& w) { w.type(std::to_string(w.panel()->factors[0]) + std::to_string(w.panel()->factors[1]) + "="); }, true},
        {"= before any digit", [](GateWorld& w) { w.type("="); }, true},
        {"a third digit", [](GateWorld& w) { w.type("123"); }, true},
        {"the first sum right, the second wrong",
         [&](GateWorld& w) {
             w.answerOne();
             w.type(wrongAnswer(w));
         },
         true},
        {"the shade beside the box", [](GateWorld& w) { w.tap(Vec2{930, -520}); }, false},
        {"the close button", [](GateWorld& w) { w.tap("/ParentGate/Box/Close"); }, false},
    };
    // Each untidy press, on the right first key and on "=" after the right digits.
    for (const Press& p : untidyPresses()) {
        cases.push_back({std::string(p.what) + " on the right first key",
                         [&p](GateWorld& w) { p.on(w, w.key(w.panel()->answer[0])); }, true});
        cases.push_back({std::string(p.what) + " on = after the right digits",
                         [&p](GateWorld& w) {
                             std::string k = w.panel()->expectedKeys();
                             w.type(k.substr(0, k.size() - 1));
                             p.on(w, w.key("="));
                         },
                         true});
    }
    for (auto& c : cases) {
        GateWorld w;
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr) << c.what;
        c.tryWrong(w);
        w.e.tick();
        EXPECT_TRUE(w.ran.empty()) << c.what;
        EXPECT_EQ(w.otherClicks, 0) << c.what;
        EXPECT_EQ(ParentGatePanel::wrongTries, c.counted ? 1 : 0) << c.what;
        if (!c.counted) {
            EXPECT_EQ(w.panel(), nullptr) << c.what;
            continue;
        }
        // The card: in words and with a picture; no keys; a tap anywhere closes it.
        ASSERT_NE(w.panel(), nullptr) << c.what;
        EXPECT_TRUE(w.panel()->resting && w.panel()->wrong) << c.what;
        EXPECT_EQ(w.shown("/ParentGate/Box/Title"), "这是给大人用的") << c.what;
        EXPECT_NE(w.e.findByPath("/ParentGate/Box/Picture"), nullptr) << c.what;
        EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Keys"), nullptr) << c.what;
        w.tap(Vec2{0, 0});
        w.e.tick();
        EXPECT_EQ(w.panel(), nullptr) << c.what;
        EXPECT_TRUE(w.ran.empty()) << c.what;
    }
}

TEST(ParentGate, AnAdultsOrdinaryTapsPassAtTheFirstTry) {
    // Quick taps, a finger that wobbles a little, and one that rests a moment: all clean taps.
    struct Case {
        const char* what;
        Vec2 wobble;
        int steps;
        double rest;
    };
    for (const Case& c : {Case{"quick taps", {0, 0}, 0, 0}, Case{"a wobble of 6 units", {4, -4}, 2, 0.05},
                          Case{"taps of 0.4 s", {0, 0}, 0, 0.4}}) {
        GateWorld w;
        w.tap(w.guarded);
        for (int q = 0; q < ParentGatePanel::kQuestions; ++q) {
            ASSERT_NE(w.panel(), nullptr);
            for (char k : w.panel()->expectedKeys()) {
                Object* o = w.key(std::string(1, k));
                w.press(w.centre(o), w.centre(o) + c.wobble, c.steps, c.rest);
            }
        }
        EXPECT_EQ(w.ran.size(), 2u) << c.what;
        EXPECT_EQ(ParentGatePanel::wrongTries, 0) << c.what;
    }
}

TEST(ParentGate, ItsExpectedAnswerNamesTheKeysToTapForTheQuestionShown) {
    GateWorld w;
    EXPECT_EQ(w.gate->expectedAnswer(), "") << "no gate open";
    w.gate->confirm = "要把金币重置为1000吗？";
    w.tap(w.guarded);
    for (int q = 0; q < ParentGatePanel::kQuestions; ++q) {
        std::string labels = w.gate->expectedAnswer();
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.back(), '=');
        // Found by their captions, as a finger finds them, the keys pass the gate.
        Object* keys = w.e.findByPath("/ParentGate/Box/Keys");
        for (char c : labels) {
            Object* hit = nullptr;
            for (int k = 0; k < keys->childCount(); ++k)
                if (keys->child(k)->findChild("Caption")->getComponent<Text>()->text == std::string(1, c)) hit = keys->child(k);
            ASSERT_NE(hit, nullptr) << c;
            w.tap(hit);
        }
    }
    w.e.tick();
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.panel()->confirming);
    EXPECT_EQ(w.gate->expectedAnswer(), "") << "the second question has no keys";
    w.tap("/ParentGate/Box/No");
    w.e.tick();
    // The card of a resting gate asks nothing either.
    ParentGatePanel::restsUntil = w.e.time() + 60;
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.panel()->resting);
    EXPECT_EQ(w.gate->expectedAnswer(), "");
}

TEST(ParentGate, ThreeWrongTriesRestTheGateForAMinuteThenAnAdultPasses) {
    GateWorld w;
    // Three wrong tries of three kinds, each in a gate of its own: the count outlives the openings.
    const std::vector<std::function<void()>> wrongs = {
        [&] { w.type("="); },
        [&] { untidyPresses()[0].on(w, w.key(w.panel()->answer[0])); },
        [&] { untidyPresses()[2].on(w, w.key(w.panel()->answer[0])); },
    };
    for (size_t i = 0; i < wrongs.size(); ++i) {
        EXPECT_FALSE(ParentGatePanel::isResting()) << i;
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        ASSERT_FALSE(w.panel()->resting);
        wrongs[i]();
        w.e.tick();
        ASSERT_NE(w.panel(), nullptr);
        EXPECT_TRUE(w.panel()->wrong) << "the child sees it is for grown-ups";
        EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Lock") != nullptr, i + 1 == wrongs.size()) << "the lock with the third";
        w.panel()->Close();
        w.e.tick();
    }
    EXPECT_TRUE(ParentGatePanel::isResting());
    double restedAt = w.e.time();

    // While it rests a guarded button shows the card with the lock: no keys, and any tap closes it.
    for (Vec2 on : {Vec2{0, 0}, Vec2{900, -500}, Vec2{200, -160}}) {
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        EXPECT_TRUE(w.panel()->resting);
        EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Keys"), nullptr);
        EXPECT_NE(w.e.findByPath("/ParentGate/Box/Lock"), nullptr);
        EXPECT_EQ(w.shown("/ParentGate/Box/Prompt"), "请等一会儿再试");
        w.tap(on);
        w.e.tick();
        EXPECT_EQ(w.panel(), nullptr) << on.x << "," << on.y;
    }
    EXPECT_TRUE(w.ran.empty());
    EXPECT_EQ(w.otherClicks, 0);

    w.e.runSeconds(restedAt + ParentGatePanel::kRestSeconds - 0.5 - w.e.time());
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.panel()->resting) << "still resting half a second before the minute";
    w.panel()->Close();
    w.e.runSeconds(0.6);

    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    ASSERT_FALSE(w.panel()->resting);
    w.answerAll();
    EXPECT_EQ(w.ran.size(), 2u) << "after the rest a right answer passes";
}

TEST(ParentGate, APassStartsTheCountAgain) {
    GateWorld w;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < ParentGatePanel::kTriesBeforeRest - 1; ++i) {
            w.tap(w.guarded);
            w.type("=");
            w.panel()->Close();
            w.e.tick();
        }
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        EXPECT_FALSE(w.panel()->resting) << round;
        w.answerAll();
        EXPECT_EQ(ParentGatePanel::wrongTries, 0);
    }
    EXPECT_EQ(w.ran.size(), 6u);
}

// A child pressing at random through the hit test: mostly the gate's keys and its close button
// (what looks pressable), sometimes anywhere, a fifth of the presses untidy (held, or sliding off).
// Each sum shown ends answered, as a wrong try, or closed (shade, close button). A minute holds at
// most three wrong tries before the minute's rest, so the chance of passing within a minute is at
// most 3 * P(both sums right) / P(wrong try), measured here per sum.
TEST(ParentGate, ARandomChildPassesWithinAMinuteLessThanOnceInTenThousand) {
    GateWorld w;
    std::mt19937 rng(28);
    auto uni = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<std::string> labels = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "="};
    long sums = 0, right = 0, wrong = 0, closed = 0, untidyRight = 0;
    const long kSums = 6000;
    while (sums < kSums) {
        ParentGatePanel::restsUntil = 0;  // the rest is the minute's limit, counted above; here, sums
        w.tap(w.guarded);
        ParentGatePanel* p = w.panel();
        ASSERT_NE(p, nullptr);
        int before = p->progress;
        int triesBefore = ParentGatePanel::wrongTries;
        ++sums;
        // Press until this sum is over: answered (the next one shows, or the gate passed), wrong, closed.
        for (int presses = 0; presses < 200; ++presses) {
            p = w.panel();
            if (!p || p->resting || p->progress != before) break;
            int r = uni(20);
            if (r == 0) {
                w.tap(Vec2{float(uni(1920) - 960), float(uni(1080) - 540)});
            } else if (r == 1) {
                w.tap("/ParentGate/Box/Close");
            } else {
                Object* k = w.key(labels[static_cast<size_t>(uni(11))]);
                if (r < 17) w.tap(k);
                else untidyPresses()[static_cast<size_t>(uni(static_cast<int>(untidyPresses().size())))].on(w, k);
            }
        }
        p = w.panel();
        if (p && !p->resting && p->progress != before) {
            ++right;
            if (p->progress == ParentGatePanel::kQuestions) ++untidyRight;  // cannot: the gate would have passed
        } else if (ParentGatePanel::wrongTries != triesBefore || (p && p->wrong)) {
            ++wrong;
        } else {
            ++closed;
        }
        // Begin the next sum from a fresh opening.
        if (w.panel()) w.panel()->Close();
        w.e.tick();
        ParentGatePanel::wrongTries = 0;
        w.ran.clear();
    }
    ASSERT_EQ(untidyRight, 0);
    // One sum right: a rough 99.9 % upper bound on its chance (Poisson), and the wrong tries' share.
    double q = (static_cast<double>(right) + 3.1 * std::sqrt(static_cast<double>(right) + 1) + 3) / static_cast<double>(sums);
    double wShare = static_cast<double>(wrong) / static_cast<double>(sums);
    double perMinute = ParentGatePanel::kTriesBeforeRest * q * q / wShare;
    std::printf("random child: %ld sums, %ld right, %ld wrong, %ld closed; one sum right < %.2e; "
                "passing within a minute < %.2e (1 in %.0f)\n",
                sums, right, wrong, closed, q, perMinute, 1 / perMinute);
    EXPECT_LT(perMinute, 1e-4);
    EXPECT_GT(wrong, sums / 2) << "the child mostly presses keys";
}

TEST(ParentGate, UntidyPressesOnExactlyTheRightKeysNeverAnswer) {
    for (const Press& p : untidyPresses()) {
        GateWorld g;
        g.tap(g.guarded);
        for (char k : g.panel()->expectedKeys())
            if (g.panel() && !g.panel()->resting) p.on(g, g.key(std::string(1, k)));
        EXPECT_TRUE(g.ran.empty()) << p.what;
        EXPECT_EQ(g.panel()->progress, 0) << p.what;
    }
}

TEST(ParentGate, EachSumIsTwoNumbersFromThreeToNineWhoseAnswerNoKeyOrDigitOfItShows) {
    GateWorld w;
    std::set<std::vector<int>> pairs;
    for (int i = 0; i < 200; ++i) {
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        auto f = w.panel()->factors;
        for (int x : f) EXPECT_TRUE(x >= 3 && x <= 9) << x;
        pairs.insert(f);
        w.panel()->Close();
        w.e.tick();
    }
    EXPECT_GT(pairs.size(), 40u) << "of the 49";
    // No sum's answer can be copied from what it shows: its digits are never the factors' in order.
    for (int a = 3; a <= 9; ++a)
        for (int b = 3; b <= 9; ++b) EXPECT_NE(std::to_string(a * b), std::to_string(a) + std::to_string(b));
    EXPECT_EQ(ParentGatePanel::questionFor({7, 3}), "7 × 3 = ?");
    // The keypad: ten digits and =, each labelled with itself.
    w.tap(w.guarded);
    Object* keys = w.e.findByPath("/ParentGate/Box/Keys");
    std::set<std::string> captions;
    for (int k = 0; k < keys->childCount(); ++k) {
        EXPECT_EQ(keys->child(k)->findChild("Caption")->getComponent<Text>()->text, keys->child(k)->name());
        captions.insert(keys->child(k)->name());
    }
    EXPECT_EQ(captions.size(), 11u);
}

TEST(ParentGate, TheGateCoversEverythingAndASecondPressOpensNoSecondGate) {
    GateWorld w;
    w.tap(w.guarded);
    ParentGatePanel* first = w.panel();
    ASSERT_NE(first, nullptr);
    // A button under the shade, beside the box: the tap closes the gate and presses nothing.
    w.tap(w.other);
    EXPECT_EQ(w.otherClicks, 0);
    EXPECT_EQ(w.panel(), nullptr);
    w.tap(w.guarded);
    first = w.panel();
    // Calls the click handler directly, past the hit test and so past the shade. The same panel
    // must stay and no second one may appear.
    w.guarded->getComponent<Button>()->onPointerClick(*std::make_unique<PointerEvent>());  // a click that got past
    EXPECT_EQ(w.panel(), first);
    EXPECT_EQ(w.e.findAll<ParentGatePanel>().size(), 1u);
}

TEST(ParentGate, ALoadedSceneClosesAnOpenGate) {
    GateWorld w;
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    auto a = w.panel()->answer;
    // The gate is an object at the root of the scene, so it has to go with a scene load, and going
    // that way must not count as a pass.
    w.e.loadScene("Next");
    w.e.runFrames(3);
    EXPECT_EQ(w.panel(), nullptr);
    EXPECT_EQ(w.e.findByPath("/ParentGate"), nullptr);
    EXPECT_TRUE(w.ran.empty());
}

TEST(ParentGate, TheSecondQuestion) {
    struct Case {
        bool askAdult;
        const char* reply;  // "Yes" or "No"
        bool acts;
    };
    for (const Case& c : {Case{false, "Yes", true}, Case{false, "No", false}, Case{true, "Yes", true}, Case{true, "No", false}}) {
        GateWorld w;
        w.gate->askAdult = c.askAdult;
        w.gate->confirm = "要把金币重置为1000吗？";
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        if (c.askAdult) {
            EXPECT_FALSE(w.panel()->confirming);
            w.answerAll();
            w.e.tick();
            ASSERT_NE(w.panel(), nullptr) << "the question follows the sums";
        }
        EXPECT_TRUE(w.panel()->confirming);
        EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Prompt")->getComponent<Text>()->text, "要把金币重置为1000吗？");
        EXPECT_TRUE(w.ran.empty());
        w.tap(std::string("/ParentGate/Box/") + c.reply);
        EXPECT_EQ(!w.ran.empty(), c.acts) << c.askAdult << " " << c.reply;
        w.e.tick();
        EXPECT_EQ(w.panel(), nullptr);
    }
}

TEST(ParentGate, NeitherQuestionMeansAPlainButton) {
    GateWorld w;
    // No confirm text is set in this world, so with askAdult off there is nothing to ask and the
    // tap runs both handlers directly.
    w.gate->askAdult = false;
    w.tap(w.guarded);
    EXPECT_EQ(w.panel(), nullptr);
    EXPECT_EQ(w.ran.size(), 2u);
}

TEST(HostOnly, AnAdvertButtonHidesWithoutAHostAppEachTimeItIsShown) {
    for (bool app : {false, true}) {
        HostWorld w;
        w.host().app = app;
        w.scenes({"Entry"});
        Object* panel = w.e.createObject("Panel");
        Object* advert = w.e.createObject("Advert", panel);
        advert->addComponent<HostOnly>();
        EXPECT_EQ(advert->activeSelf(), app);
        // The advert is switched on again while its panel is off, so it becomes visible only with
        // the panel. The component has to hide it at that moment too, not just when it is added.
        panel->setActive(false);
        advert->setActive(true);
        panel->setActive(true);
        EXPECT_EQ(advert->activeSelf(), app) << "shown again with its panel";
    }
}

}  // namespace

namespace {

// The gate in front of the shipped hub's parents' drawer, played by taps through the hit test.
class DrawerGate : public jl::test::GameSceneTest {
protected:
    void SetUp() override {
        load("Home");
        tap("/AdMore/签到/Close");
        e.runSeconds(0.5);
    }
    ParentGatePanel* panel() { return ParentGatePanel::current(); }
    bool drawerOpen() { return !at("/Canvas/Hub/DrawerOpen")->activeSelf(); }
    void openGate() {
        tap("/Canvas/Hub/DrawerOpen");
        ASSERT_NE(panel(), nullptr);
    }
    void answer() {
        for (int q = 0; q < ParentGatePanel::kQuestions && panel(); ++q)
            for (char k : panel()->expectedKeys()) tap("/ParentGate/Box/Keys/" + std::string(1, k));
        e.runSeconds(0.5);
    }
    Vec2 keyAt(int digit) { return centre(at("/ParentGate/Box/Keys/" + std::to_string(digit))); }
    void closeCard() {
        ASSERT_NE(panel(), nullptr);
        EXPECT_TRUE(panel()->wrong);
        tap("/ParentGate/Box");
        e.tick();
    }
};

TEST_F(DrawerGate, AnAdultOpensTheDrawerAtTheFirstTry) {
    openGate();
    answer();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(drawerOpen());
}

TEST_F(DrawerGate, AfterThreeWrongTriesOnlyTheLockShowsForAMinute) {
    // A hold on the right key, a drag off it, a wrong key.
    openGate();
    Vec2 k = keyAt(panel()->answer[0]);
    dragAt(k, k + Vec2{2, 1}, 3, 60);
    closeCard();
    openGate();
    k = keyAt(panel()->answer[0]);
    dragAt(k, k + Vec2{0, 300});
    closeCard();
    openGate();
    tap("/ParentGate/Box/Keys/=");
    closeCard();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(drawerOpen());

    tap("/Canvas/Hub/DrawerOpen");
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->resting);
    tap("/ParentGate/Box");
    e.tick();
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(drawerOpen());

    e.runSeconds(ParentGatePanel::kRestSeconds);
    openGate();
    EXPECT_FALSE(panel()->resting);
    answer();
    EXPECT_TRUE(drawerOpen());
}

TEST_F(DrawerGate, AskingForConsentAgainTakesAYesInsideTheDrawer) {
    // The question leads to the splash, whose answers are behind the gate again: one stray tap in the
    // drawer must not take a child there.
    openGate();
    answer();
    ASSERT_TRUE(drawerOpen());
    tap("/Canvas/DrawerClip/Drawer/Consent");
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->confirming);
    tap("/ParentGate/Box/No");
    e.runSeconds(0.5);
    // No leaves the scene as it was with the drawer still out, which is why the same entry can be
    // tapped again for the Yes.
    EXPECT_EQ(e.activeScene()->name, "Home");
    tap("/Canvas/DrawerClip/Drawer/Consent");
    ASSERT_NE(panel(), nullptr);
    tap("/ParentGate/Box/Yes");
    e.runSeconds(0.5);
    EXPECT_EQ(e.activeScene()->name, "Splash");
}

}  // namespace
