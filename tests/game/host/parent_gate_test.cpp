// The parental gate in front of a button, the second question, and the advert buttons that hide
// without a host app. Taps go through the engine's hit test, as a finger's would.
#include <gtest/gtest.h>

#include <set>

#include "game/host/HostOnly.h"
#include "game/host/ParentGate.h"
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
    ParentGatePanel* panel() { return ParentGatePanel::current(); }
    // Taps the keys while the gate is open.
    void answer(const std::vector<int>& digits) {
        for (int d : digits) {
            if (!panel()) return;
            tap("/ParentGate/Box/Keys/" + std::to_string(d));
        }
    }
};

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

TEST(ParentGate, AnyWrongTapClosesItWithoutActing) {
    struct Case {
        const char* what;
        std::function<void(GateWorld&)> tapWrong;
    };
    const std::vector<Case> cases = {
        {"a wrong first number",
         [](GateWorld& w) {
             int wrong = w.panel()->answer[0] % 9 + 1;
             w.answer({wrong});
         }},
        {"the right numbers in another order",
         [](GateWorld& w) { w.answer({w.panel()->answer[1], w.panel()->answer[0], w.panel()->answer[2]}); }},
        {"the first number twice",
         [](GateWorld& w) { w.answer({w.panel()->answer[0], w.panel()->answer[0]}); }},
        {"the shade beside the box", [](GateWorld& w) { w.tap(Vec2{900, -500}); }},
        {"the close button", [](GateWorld& w) { w.tap("/ParentGate/Box/Close"); }},
    };
    for (auto& c : cases) {
        GateWorld w;
        w.tap(w.guarded);
        ASSERT_NE(w.panel(), nullptr) << c.what;
        c.tapWrong(w);
        w.e.tick();
        EXPECT_EQ(w.panel(), nullptr) << c.what;
        EXPECT_TRUE(w.ran.empty()) << c.what;
        EXPECT_EQ(w.otherClicks, 0) << c.what;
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
