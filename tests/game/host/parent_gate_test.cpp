// The parental gate in front of a button, the second question, and the advert buttons that hide
// without a host app. Taps go through the engine's hit test, as a finger's would.
#include <gtest/gtest.h>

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
    Object* key(int digit) { return e.findByPath("/ParentGate/Box/Keys/" + std::to_string(digit)); }
    // Taps the keys while the gate is open.
    void answer(const std::vector<int>& digits) {
        for (int d : digits) {
            if (!panel()) return;
            tap("/ParentGate/Box/Keys/" + std::to_string(d));
        }
    }
};

// The ways a finger presses a key without tapping it cleanly, each a wrong try even on the right key.
struct Press {
    const char* what;
    std::function<void(GateWorld&, Object* key)> on;
};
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

TEST(ParentGate, TheButtonActsOnlyAfterTheThreeNumbersInOrder) {
    GateWorld w;
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.ran.empty()) << "nothing runs before the answer";
    std::vector<int> a = w.panel()->answer;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Prompt")->getComponent<Text>()->text, ParentGatePanel::promptFor(a));
    w.answer({a[0], a[1]});
    EXPECT_TRUE(w.ran.empty());
    w.answer({a[2]});
    EXPECT_EQ(w.ran, (std::vector<std::string>{"bound", "added"})) << "every handler, once, in its order";
    w.e.tick();
    EXPECT_EQ(w.panel(), nullptr);
    EXPECT_EQ(w.e.findByPath("/ParentGate"), nullptr);
    w.tap(w.guarded);
    EXPECT_NE(w.panel(), nullptr) << "each press asks again";
}

TEST(ParentGate, AnyWrongTryClosesItWithoutActing) {
    struct Case {
        std::string what;
        std::function<void(GateWorld&)> tryWrong;
        int wrongTries;  // counted towards the rest: a key pressed; leaving by the shade or Close is not
    };
    std::vector<Case> cases = {
        {"a wrong first number",
         [](GateWorld& w) {
             int wrong = w.panel()->answer[0] % 9 + 1;
             w.answer({wrong});
         },
         1},
        {"the right numbers in another order",
         [](GateWorld& w) { w.answer({w.panel()->answer[1], w.panel()->answer[0], w.panel()->answer[2]}); }, 1},
        {"the first number twice", [](GateWorld& w) { w.answer({w.panel()->answer[0], w.panel()->answer[0]}); }, 1},
        {"the shade beside the box", [](GateWorld& w) { w.tap(Vec2{900, -500}); }, 0},
        {"the close button", [](GateWorld& w) { w.tap("/ParentGate/Box/Close"); }, 0},
    };
    // Each untidy press, on the right first key and, after two right taps, on the right last one.
    for (const Press& p : untidyPresses()) {
        cases.push_back({std::string(p.what) + " on the right first key",
                         [&p](GateWorld& w) { p.on(w, w.key(w.panel()->answer[0])); }, 1});
        cases.push_back({std::string(p.what) + " on the right last key",
                         [&p](GateWorld& w) {
                             auto a = w.panel()->answer;
                             w.answer({a[0], a[1]});
                             p.on(w, w.key(a[2]));
                         },
                         1});
    }
    for (auto& c : cases) {
        GateWorld w;
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr) << c.what;
        c.tryWrong(w);
        w.e.tick();
        EXPECT_EQ(w.panel(), nullptr) << c.what;
        EXPECT_TRUE(w.ran.empty()) << c.what;
        EXPECT_EQ(w.otherClicks, 0) << c.what;
        EXPECT_EQ(ParentGatePanel::wrongTries, c.wrongTries) << c.what;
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
        ASSERT_NE(w.panel(), nullptr);
        for (int d : std::vector<int>(w.panel()->answer)) w.press(w.centre(w.key(d)), w.centre(w.key(d)) + c.wobble, c.steps, c.rest);
        EXPECT_EQ(w.ran.size(), 2u) << c.what;
        EXPECT_EQ(ParentGatePanel::wrongTries, 0) << c.what;
    }
}

TEST(ParentGate, ItsExpectedAnswerNamesTheKeysToTapForTheQuestionShown) {
    GateWorld w;
    EXPECT_EQ(w.gate->expectedAnswer(), "") << "no gate open";
    w.gate->confirm = "要把金币重置为1000吗？";
    w.tap(w.guarded);
    std::string labels = w.gate->expectedAnswer();
    ASSERT_EQ(labels.size(), 3u);
    // Found by their captions, as a finger finds them, the keys pass the gate.
    for (char c : labels) {
        Object* hit = nullptr;
        for (int d = 1; d <= 9; ++d)
            if (w.key(d)->findChild("Caption")->getComponent<Text>()->text == std::string(1, c)) hit = w.key(d);
        ASSERT_NE(hit, nullptr) << c;
        w.tap(hit);
    }
    w.e.tick();
    ASSERT_NE(w.panel(), nullptr);
    EXPECT_TRUE(w.panel()->confirming);
    EXPECT_EQ(w.gate->expectedAnswer(), "") << "the second question has no keys";
    w.tap("/ParentGate/Box/No");
    w.e.tick();
    // The lock card of a resting gate asks nothing either.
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
        [&] { w.answer({w.panel()->answer[0] % 9 + 1}); },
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
        EXPECT_EQ(w.panel(), nullptr) << "the child sees the gate close";
    }
    EXPECT_TRUE(ParentGatePanel::isResting());
    double restedAt = w.e.time();

    // While it rests a guarded button shows the lock card: no keys, and any tap closes it.
    for (Vec2 on : {Vec2{0, 0}, Vec2{900, -500}, Vec2{200, -160}}) {
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        EXPECT_TRUE(w.panel()->resting);
        EXPECT_EQ(w.e.findByPath("/ParentGate/Box/Keys"), nullptr);
        EXPECT_NE(w.e.findByPath("/ParentGate/Box/Lock"), nullptr);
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
    w.answer(w.panel()->answer);
    EXPECT_EQ(w.ran.size(), 2u) << "after the rest a right answer passes";
}

TEST(ParentGate, APassStartsTheCountAgain) {
    GateWorld w;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < ParentGatePanel::kTriesBeforeRest - 1; ++i) {
            w.tap(w.guarded);
            w.answer({w.panel()->answer[0] % 9 + 1});
        }
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        EXPECT_FALSE(w.panel()->resting) << round;
        w.answer(w.panel()->answer);
        EXPECT_EQ(ParentGatePanel::wrongTries, 0);
    }
    EXPECT_EQ(w.ran.size(), 6u);
}

TEST(ParentGate, ARandomChildGetsThreeTriesAMinuteAndUntidyPressesNeverAnswer) {
    // Ten minutes of a child pressing at random: the guarded button, the keys (a tap, a hold, a drag
    // off), the box and the shade, as fast as a finger goes.
    GateWorld w;
    std::mt19937 rng(7);
    auto uni = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int questions = 0, untidyOnTheRightKey = 0;
    bool asked = false;
    while (w.e.time() < 600) {
        ParentGatePanel* p = w.panel();
        if (!p) {
            asked = false;
            w.tap(w.guarded);
            continue;
        }
        if (!p->resting && !asked) {
            asked = true;
            ++questions;
        }
        int r = uni(10);
        if (p->resting || r == 9) {
            w.tap(Vec2{float(uni(1800) - 900), float(uni(1000) - 500)});
            continue;
        }
        int digit = uni(9) + 1;
        bool right = !p->resting && digit == p->answer[static_cast<size_t>(p->progress)];
        if (r < 5) {
            w.tap(w.key(digit));
        } else {
            untidyPresses()[static_cast<size_t>(uni(static_cast<int>(untidyPresses().size())))].on(w, w.key(digit));
            if (right) ++untidyOnTheRightKey;
        }
    }
    EXPECT_TRUE(w.ran.empty()) << "passed after " << questions << " questions";
    EXPECT_LE(questions, ParentGatePanel::kTriesBeforeRest * (600 / 60 + 1));
    EXPECT_GT(questions, 20) << "the child kept trying";
    EXPECT_GT(untidyOnTheRightKey, 0);

    // Untidy presses on exactly the right keys, in the right order, never answer either.
    for (const Press& p : untidyPresses()) {
        GateWorld g;
        g.tap(g.guarded);
        std::vector<int> a = g.panel()->answer;
        for (int d : a)
            if (g.panel()) p.on(g, g.key(d));
        EXPECT_TRUE(g.ran.empty()) << p.what;
    }
}

TEST(ParentGate, EachOpeningDrawsThreeDifferentNumbersAndShufflesTheKeys) {
    GateWorld w;
    std::set<std::vector<int>> answers;
    std::set<std::vector<std::string>> layouts;
    for (int i = 0; i < 40; ++i) {
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr);
        auto a = w.panel()->answer;
        EXPECT_EQ(std::set<int>(a.begin(), a.end()).size(), 3u);
        for (int d : a) EXPECT_TRUE(d >= 1 && d <= 9) << d;
        answers.insert(a);
        Object* keys = w.e.findByPath("/ParentGate/Box/Keys");
        std::vector<std::string> order;
        std::set<std::string> digits;
        for (int k = 0; k < keys->childCount(); ++k) {
            order.push_back(keys->child(k)->name());
            digits.insert(keys->child(k)->findChild("Caption")->getComponent<Text>()->text);
        }
        EXPECT_EQ(digits.size(), 9u) << "every digit has its key, labelled with itself";
        layouts.insert(order);
        w.panel()->Close();
        w.e.tick();
    }
    EXPECT_GT(answers.size(), 30u);
    EXPECT_GT(layouts.size(), 30u);
    EXPECT_EQ(ParentGatePanel::promptFor({3, 7, 1}), "请依次点按：三、七、一");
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
    w.guarded->getComponent<Button>()->onPointerClick(*std::make_unique<PointerEvent>());  // a click that got past
    EXPECT_EQ(w.panel(), first);
    EXPECT_EQ(w.e.findAll<ParentGatePanel>().size(), 1u);
}

TEST(ParentGate, ALoadedSceneClosesAnOpenGate) {
    GateWorld w;
    w.tap(w.guarded);
    ASSERT_NE(w.panel(), nullptr);
    auto a = w.panel()->answer;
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
            w.answer(w.panel()->answer);
            w.e.tick();
            ASSERT_NE(w.panel(), nullptr) << "the question follows the numbers";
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
        for (int d : std::vector<int>(panel()->answer)) tap("/ParentGate/Box/Keys/" + std::to_string(d));
        e.runSeconds(0.5);
    }
    Vec2 keyAt(int digit) { return centre(at("/ParentGate/Box/Keys/" + std::to_string(digit))); }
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
    openGate();
    k = keyAt(panel()->answer[0]);
    dragAt(k, k + Vec2{0, 300});
    openGate();
    tap("/ParentGate/Box/Keys/" + std::to_string(panel()->answer[0] % 9 + 1));
    e.tick();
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
    EXPECT_EQ(e.activeScene()->name, "Home");
    tap("/Canvas/DrawerClip/Drawer/Consent");
    ASSERT_NE(panel(), nullptr);
    tap("/ParentGate/Box/Yes");
    e.runSeconds(0.5);
    EXPECT_EQ(e.activeScene()->name, "Splash");
}

}  // namespace
