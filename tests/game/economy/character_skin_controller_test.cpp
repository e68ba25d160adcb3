// The two streamer characters: start-up from the saved keys, skin lookup by name, saving, the C key.
#include <gtest/gtest.h>

#include "game/economy/CharacterSkinController.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
#include "support/player_fixtures.h"
#include "skeleton/skeleton_data.h"

using namespace jl;
using jl::test::loadPlayer;

namespace {

// Checks which of two characters is shown, which skin it wears and what is stored, using one
// controller over two skeleton views. The controller starts up in the first tick, so a test builds
// the scene, sets fields or stored keys, ticks, and only then calls the controller. Skins are
// found by name in the characters' data, and the character that holds the name becomes the active
// one. Saving is a separate choice of the caller, so the tests look at the store as well as at the
// views.
class CharacterSkinControllerTest : public ::testing::Test {
protected:
    // Reset on both sides, so a test neither inherits static state nor leaves it behind. The
    // fixture's engine is constructed before this runs and destroyed after TearDown.
    void SetUp() override { resetStatics(); }
    void TearDown() override { resetStatics(); }

    Engine e;
    SkeletonView* v1 = nullptr;
    SkeletonView* v2 = nullptr;
    CharacterSkinController* c = nullptr;

    // Leaves the controller unstarted: views and keys can still be changed until the first tick.
    void build() {
        Object* panel = e.createObject("Live");
        Object* p1 = e.createObject("Player1", panel);
        v1 = p1->addComponent<SkeletonView>();
        v1->skeletonDataAsset = loadPlayer("player1.json");
        // The panel is already active, so the view was added before it had data; it is initialised
        // by hand once the asset is set.
        v1->initialize(true);
        Object* p2 = e.createObject("Player2", panel);
        p2->setActive(false);  // as the scene keeps it: never created yet
        v2 = p2->addComponent<SkeletonView>();
        v2->skeletonDataAsset = loadPlayer("player2.json");
        c = panel->addComponent<CharacterSkinController>();
        c->skeletonView = v1;
        c->skeletonViewPlayer2 = v2;
    }
    SettingsStore& store() { return e.store(); }
    static std::vector<std::string> texts(const LogCapture& log) {
        std::vector<std::string> out;
        for (auto& l : log.lines()) out.push_back(l.text);
        return out;
    }
};

// Guards what the other tests take for granted: "default" is in both characters, while "p2_chef"
// is missing from the first, so a lookup by name can tell them apart. The names are asserted first
// because the durations below are read through the returned pointers.
TEST_F(CharacterSkinControllerTest, FixtureCharactersHaveTheirSkinsAndTimedAnimations) {
    auto p1 = loadPlayer("player1.json");
    auto p2 = loadPlayer("player2.json");
    for (auto n : {"ready_to_eat", "eat8", "happy", "suprise", "idle"}) ASSERT_TRUE(p1->findAnimation(n)) << n;
    for (auto n : {"before-eat", "eating", "happyface-1", "happyface2", "idle"}) ASSERT_TRUE(p2->findAnimation(n)) << n;
    EXPECT_GT(p1->findAnimation("eat8")->duration, 0.5f);
    EXPECT_GT(p2->findAnimation("eating")->duration, 0.5f);
    EXPECT_TRUE(p1->findSkin("default") && p1->findSkin("p1_cat") && p1->findSkin("p1_bunny"));
    EXPECT_TRUE(p2->findSkin("default") && p2->findSkin("p2_chef") && p2->findSkin("p2_panda"));
    EXPECT_FALSE(p1->findSkin("p2_chef"));
}

TEST_F(CharacterSkinControllerTest, EmptyStoreShowsTheFirstCharacterWithItsSceneSkin) {
    build();
    LogCapture log;
    e.tick();
    EXPECT_TRUE(v1->gameObject()->activeSelf());
    EXPECT_FALSE(v2->gameObject()->activeSelf());
    EXPECT_EQ(c->GetActivePlayerIndex(), 1);
    EXPECT_EQ(c->GetCurrentSkinName(), "default");
    // The whole list is compared, so an extra message or another order at start-up fails too.
    EXPECT_EQ(texts(log), (std::vector<std::string>{"Switched to Player 1", "玩家1无保存皮肤，使用默认",
                                                     "无保存皮肤，默认启用 Player1"}));
    // Has to stop the test on failure, since the lines below dereference both sets.
    ASSERT_TRUE(c->animationSet1 && c->animationSet2);
    EXPECT_EQ(c->GetCurrentAnimationSet(), c->animationSet1);
    EXPECT_EQ(c->animationSet1->readyToEat, "ready_to_eat");
    EXPECT_EQ(c->animationSet1->eatingAnim, "eat8");
    EXPECT_EQ(c->animationSet1->afterEatAnims, (std::vector<std::string>{"happy", "suprise"}));
    EXPECT_EQ(c->animationSet2->readyToEat, "before-eat");
    EXPECT_EQ(c->animationSet2->eatingAnim, "eating");
    EXPECT_EQ(c->animationSet2->afterEatAnims, (std::vector<std::string>{"happyface-1", "happyface2"}));
    EXPECT_EQ(c->animationSet2->idle, "idle");
}

TEST_F(CharacterSkinControllerTest, SavedKeysChooseTheCharacterAtStart) {
    struct Case {
        const char* key1;
        const char* key2;
        int player;
        const char* skin;
    };
    // With both keys stored the first character wins. A name that neither character holds,
    // "gone_skin", leaves the second character active with its default skin.
    for (Case k : {Case{nullptr, "p2_panda", 2, "p2_panda"}, Case{"p1_cat", "p2_chef", 1, "p1_cat"},
                   Case{nullptr, "p1_bunny", 1, "p1_bunny"},  // the name decides, not the key
                   Case{nullptr, "gone_skin", 2, "default"}}) {
        SCOPED_TRACE(k.skin);
        Engine eng;
        if (k.key1) eng.store().setString("SavedSkin_Player1", k.key1);
        if (k.key2) eng.store().setString("SavedSkin_Player2", k.key2);
        Object* panel = eng.createObject("Live");
        panel->setActive(false);  // built as a scene is: data set before the views are created
        auto* a = eng.createObject("Player1", panel)->addComponent<SkeletonView>();
        a->skeletonDataAsset = loadPlayer("player1.json");
        Object* o2 = eng.createObject("Player2", panel);
        o2->setActive(false);
        auto* b = o2->addComponent<SkeletonView>();
        b->skeletonDataAsset = loadPlayer("player2.json");
        auto* ctl = panel->addComponent<CharacterSkinController>();
        ctl->skeletonView = a;
        ctl->skeletonViewPlayer2 = b;
        // Capturing begins before the panel is activated, so errors from activation are counted
        // along with those of the first tick.
        LogCapture log;
        panel->setActive(true);
        eng.tick();
        EXPECT_EQ(ctl->GetActivePlayerIndex(), k.player);
        EXPECT_EQ(ctl->GetCurrentSkinName(), k.skin);
        EXPECT_EQ(b->gameObject()->activeSelf(), k.player == 2);
        EXPECT_EQ(a->gameObject()->activeSelf(), k.player == 1);
        // Only the "gone_skin" case expects "default", so that name stands for the unknown skin
        // here: one error, and the key that led to it stays in the store.
        EXPECT_EQ(log.count(LogLevel::Error), std::string(k.skin) == "default" ? 1 : 0);
        if (std::string(k.skin) == "default") {
            EXPECT_TRUE(eng.store().hasKey("SavedSkin_Player2"));
        }
    }
}

TEST_F(CharacterSkinControllerTest, SetSkinGoesToTheCharacterWhoseDataHoldsIt) {
    build();
    e.tick();
    c->SetSkin("p2_chef", false);
    EXPECT_EQ(c->GetActivePlayerIndex(), 2);
    EXPECT_TRUE(v2->gameObject()->activeSelf());
    EXPECT_FALSE(v1->gameObject()->activeSelf());
    EXPECT_EQ(v2->skinName(), "p2_chef");
    EXPECT_EQ(c->GetCurrentAnimationSet(), c->animationSet2);
    c->SetSkin("default", false);  // both hold it: the first character
    EXPECT_EQ(c->GetActivePlayerIndex(), 1);
    EXPECT_TRUE(v1->gameObject()->activeSelf());
    // Both calls passed false, so nothing was written even though the active character changed
    // twice.
    EXPECT_FALSE(e.store().hasKey("SavedSkin_Player1"));
}

TEST_F(CharacterSkinControllerTest, UnknownSkinChangesNothing) {
    build();
    e.tick();
    c->SetSkin("p1_cat", false);
    LogCapture log;
    // Saving is asked for, yet the failed lookup comes to nothing: the store is still empty at the
    // end.
    c->SetSkin("nobody", true);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_EQ(c->GetActivePlayerIndex(), 1);
    EXPECT_TRUE(v1->gameObject()->activeSelf());
    EXPECT_EQ(c->GetCurrentSkinName(), "p1_cat");
    // The same unknown name is an error in SetSkin but a warning here.
    EXPECT_FALSE(c->SetSkinAutoSelect("nobody"));
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(e.store().keys().empty());
}

TEST_F(CharacterSkinControllerTest, SaveWritesTheActiveCharactersKeyOnly) {
    build();
    // Stored before the first tick, so the controller starts on the first character and SetSkin
    // below has to change over. Both keys then remain, and a start with both picks the first
    // character, as the saved-keys test shows.
    e.store().setString("SavedSkin_Player1", "p1_bunny");
    e.tick();
    LogCapture log;
    c->SetSkin("p2_panda", true);
    EXPECT_EQ(e.store().getString("SavedSkin_Player2"), "p2_panda");
    EXPECT_EQ(e.store().getString("SavedSkin_Player1"), "p1_bunny");  // only the shop deletes it
    EXPECT_TRUE(log.contains("保存皮肤 p2_panda 到 SavedSkin_Player2"));
}

TEST_F(CharacterSkinControllerTest, AutoSelectPutsTheSkinWithoutShowing) {
    build();
    e.tick();
    // The result tells which character holds the skin: true for the second, false for the first.
    // An unknown name gives false as well, so false alone is not a sign of failure. The active
    // index changes at once, but the views stay as they were until ToggleActiveSkeleton, which
    // takes the same flag: true shows the second character, false the first.
    EXPECT_TRUE(c->SetSkinAutoSelect("p2_chef"));
    EXPECT_EQ(v2->skinName(), "p2_chef");  // built on first use although never shown
    EXPECT_FALSE(v2->gameObject()->activeSelf());
    EXPECT_EQ(c->GetActivePlayerIndex(), 2);
    c->ToggleActiveSkeleton(true);
    EXPECT_TRUE(v2->gameObject()->activeSelf());
    EXPECT_FALSE(v1->gameObject()->activeSelf());
    // Found and selected, despite the false: the index moves to 1.
    EXPECT_FALSE(c->SetSkinAutoSelect("p1_cat"));
    EXPECT_EQ(c->GetActivePlayerIndex(), 1);
    c->ToggleActiveSkeleton(false);
    EXPECT_TRUE(v1->gameObject()->activeSelf());
}

TEST_F(CharacterSkinControllerTest, KeyCSwitchesToTheSecondCharacterAndLoadsItsSkin) {
    build();
    e.store().setString("SavedSkin_Player2", "p2_panda");
    e.store().setString("SavedSkin_Player1", "p1_cat");
    e.tick();
    ASSERT_EQ(c->GetActivePlayerIndex(), 1);
    auto set1 = c->GetCurrentAnimationSet();
    // The second press shows that the key is no toggle: it stays on the second character and loads
    // the saved skin again. The key is released in a tick of its own so that the next press counts
    // as a new one, and each pass has its own capture so that earlier messages cannot satisfy it.
    for (int press = 0; press < 2; ++press) {
        LogCapture log;
        e.input().queueKeyDown(Key::C);
        e.tick();
        e.input().queueKeyUp(Key::C);
        e.tick();
        EXPECT_EQ(c->GetActivePlayerIndex(), 2);
        EXPECT_EQ(v2->skinName(), "p2_panda");
        EXPECT_TRUE(log.contains("Switched to Player 2"));
        EXPECT_TRUE(log.contains("加载玩家2皮肤 p2_panda"));
        EXPECT_NE(c->GetCurrentAnimationSet(), set1);
    }
    // Switching back reads the first character's own key again.
    c->SwitchToPlayer1();
    EXPECT_EQ(c->GetCurrentSkinName(), "p1_cat");
}

TEST_F(CharacterSkinControllerTest, MissingSecondViewLooksUpOnlyTheFirst) {
    build();
    // Cleared before the first tick, so start-up also runs without the second view.
    c->skeletonViewPlayer2 = nullptr;
    e.tick();
    // The skin exists only in the second character's data, so with that view gone the lookup fails
    // and the first character stays active.
    c->SetSkin("p2_chef", false);
    EXPECT_EQ(c->GetActivePlayerIndex(), 1);
    c->SetSkin("p1_cat", true);
    EXPECT_EQ(e.store().getString("SavedSkin_Player1"), "p1_cat");
    c->SwitchToPlayer2();  // nothing to show; no fault
    // With no view behind the second character, the skin name is an empty string.
    EXPECT_EQ(c->GetCurrentSkinName(), "");
}

}  // namespace
