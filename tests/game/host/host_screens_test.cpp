// The splash, the consent screen and the home screen's start.
#include <gtest/gtest.h>

#include <climits>

#include "game/host/Splansh2024.h"
#include "game/host/VivoStart.h"
#include "game/host/homeSrc.h"
#include "support/host_fixture.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

struct Splash {
    Object* root;
    Object* policy;
};
// The child exists and is hidden before the component is added, so the component can find it
// whenever it looks, and a policy seen active later was shown by the component.
Splash placeSplash(Engine& e) {
    Object* root = e.createObject("Splash");
    Object* policy = e.createObject("policy", root);
    policy->setActive(false);
    root->addComponent<Splansh2024>();
    return {root, policy};
}

TEST(Splansh2024, SwitchesTheLogOffAndShowsThePolicyThreeSecondsIn) {
    HostWorld w;
    w.scenes({"Splash"});
    Splash s = placeSplash(w.e);
    w.e.tick();
    EXPECT_FALSE(Log::outputEnabled());
    EXPECT_TRUE(Splansh2024::isNoFirst);
    // The checks bracket the three seconds: still hidden after 2.9, shown after 3.1. The splash
    // itself stays active on this first visit.
    w.e.runSeconds(2.9);
    EXPECT_FALSE(s.policy->activeSelf());
    w.e.runSeconds(0.2);
    EXPECT_TRUE(s.policy->activeSelf());
    EXPECT_TRUE(s.root->activeSelf());
}

TEST(Splansh2024, ASecondVisitInTheRunHidesAtOnceAndShowsNoPolicy) {
    HostWorld w;
    w.scenes({"Splash", "Other"});
    placeSplash(w.e);
    w.e.tick();
    // Leaving for another scene and returning makes this a second visit. The static isNoFirst, set
    // on the first, outlives the scene load and is what tells the new splash apart.
    w.e.loadScene("Other");
    w.e.runFrames(2);
    w.e.loadScene("Splash");
    w.e.runFrames(2);
    Splash again = placeSplash(w.e);
    w.e.tick();
    EXPECT_FALSE(again.root->activeSelf());
    // Four seconds is past the moment at which a first visit shows the policy, so a timer left
    // running would be caught.
    w.e.runSeconds(4);
    EXPECT_FALSE(again.policy->activeSelf());
}

TEST(Splansh2024, NoPolicyChildIsAnErrorNotACrash) {
    HostWorld w;
    w.scenes({"Splash"});
    w.e.createObject("Splash")->addComponent<Splansh2024>();
    // The run goes beyond three seconds, when the policy would be shown. The error must name the
    // missing child and the frames after it must still run.
    w.e.runSeconds(3.5);
    EXPECT_TRUE(w.log.contains(LogLevel::Error, "policy"));
}

TEST(VivoStart, IndexZeroOpensThePolicySceneAfterTwoSeconds) {
    struct Case {
        int index;
        const char* sceneAfter;
    };
    // Only zero moves on. One value above it and one below both stay on the consent screen.
    for (auto c : {Case{0, "Policy"}, Case{1, "Consent"}, Case{-3, "Consent"}}) {
        HostWorld w;
        w.scenes({"Consent", "Policy"});
        Object* o = w.e.createObject("Start");
        // The object is inactive while the component is added, so m_index is set before the
        // component can start and read it.
        o->setActive(false);
        o->addComponent<VivoStart>()->m_index = c.index;
        o->setActive(true);
        // The scene is checked at 1.9 and at 2.2 seconds, one on each side of the two-second wait.
        w.e.runSeconds(1.9);
        EXPECT_EQ(w.sceneName(), "Consent") << c.index;
        w.e.runSeconds(0.3);
        EXPECT_EQ(w.sceneName(), c.sceneAfter) << c.index;
    }
}

TEST(VivoStart, AgreeLoadsBuildIndexTwoAndRefuseDoesNothing) {
    HostWorld w;
    // The order of the names gives the build indices: Consent 0, Policy 1, Home 2. Agree goes by
    // index, so reordering this list would change where it leads.
    w.scenes({"Consent", "Policy", "Home"});
    Object* o = w.e.createObject("Start");
    o->setActive(false);
    auto* v = o->addComponent<VivoStart>();
    // With index 1 the timed move to Policy stays out of play, so a change of scene can only come
    // from the buttons.
    v->m_index = 1;
    o->setActive(true);
    v->Refuse();
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Consent");
    v->Agree();
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Home");
    EXPECT_FALSE(Log::outputEnabled());
}

TEST(homeSrc, LoadsTheSceneAfterTheStoredLevel) {
    struct Case {
        bool stored;
        int level;
        const char* scene;
    };
    // The scene's name is the stored level plus one: 2 opens "3". A level never stored counts as 0
    // and opens "1", the same as a stored 0.
    for (auto c : {Case{false, 0, "1"}, Case{true, 0, "1"}, Case{true, 2, "3"}}) {
        HostWorld w;
        w.scenes({"Home", "1", "2", "3"});
        if (c.stored) w.e.store().setInt("Level", c.level);
        w.e.createObject("Start")->addComponent<homeSrc>()->开始游戏();
        w.e.runFrames(2);
        EXPECT_EQ(w.sceneName(), c.scene) << c.level;
    }
}

TEST(homeSrc, AStoredLevelWithNoSceneIsAnErrorAndNoLoad) {
    struct Case {
        PrefValue stored;
        const char* named;
    };
    // INT_MAX becomes 2147483648, so the sum must be made in a type wider than int. A level stored
    // as text is not read as a number: "3" counts as 0 and asks for "1", which this world does not
    // have.
    const std::vector<Case> cases = {{7, "\"8\""}, {INT_MAX, "\"2147483648\""}, {-5, "\"-4\""}, {std::string("3"), "\"1\""}};
    for (auto& c : cases) {
        HostWorld w;
        w.scenes({"Home", "2"});
        // The variant's type decides how the level is stored, which lets one table hold both whole
        // numbers and text.
        if (auto* i = std::get_if<int>(&c.stored)) w.e.store().setInt("Level", *i);
        else w.e.store().setString("Level", std::get<std::string>(c.stored));
        w.e.createObject("Start")->addComponent<homeSrc>()->开始游戏();
        w.e.runFrames(2);
        EXPECT_EQ(w.sceneName(), "Home") << c.named;
        EXPECT_TRUE(w.log.contains(LogLevel::Error, c.named)) << c.named;
    }
}

}  // namespace
