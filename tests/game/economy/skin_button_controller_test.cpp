// The skin shop against the two characters' skeleton data: the list, the free skin, preview, buying,
// saving, cancel, and what the skin controller shows at its next start.
#include <gtest/gtest.h>

#include "game/economy/CharacterSkinController.h"
#include "game/economy/CoinManager.h"
#include "game/economy/SkinButtonController.h"
#include "support/shop_fixture.h"
#include "engine/engine.h"
#include "game/flow/UIManager.h"
#include "skeleton/skeleton_data.h"

using namespace jl;
using jl::test::press;
using jl::test::RecordingStore;

namespace {

// Builds the skin shop scene in code and presses its buttons. The loader reads one character's
// skeleton file and, when that fails, marks the test as failed and returns null. build() wires the
// wallet, popup, live skin controller and shop under an inactive canvas and then switches it on,
// so seeds for the store go in before build(). A press on a skin button only previews; the save
// button charges for a skin not yet owned, marks it owned and stores the choice. Results are read
// from the store's commits, the wallet, the controller and the log.
std::shared_ptr<const SkeletonData> loadPlayer(const char* file) {
    std::string error;
    auto d = SkeletonData::loadFile(std::string(JL_TEST_DIR) + "/fixtures/scenes/shop/skeletons/" + file, &error);
    EXPECT_TRUE(d) << error;
    return d;
}

// The order counts, since it is compared as a list: the first character's skins, then those of the
// second that are not listed yet. shared_star is held by both and appears once.
const std::vector<std::string> kAllSkins{"p1_cat", "p1_bunny", "shared_star", "p2_chef", "p2_panda"};

class SkinButtonControllerTest : public jl::test::RecordingStoreTest {
protected:
    void SetUp() override {
        RecordingStoreTest::SetUp();
        p1 = loadPlayer("player1.json");
        p2 = loadPlayer("player2.json");
    }

    // Shared by the live views and the templates, so a test can tell by pointer which character's
    // data a preview uses.
    std::shared_ptr<const SkeletonData> p1, p2;
    CoinManager* wallet = nullptr;
    Object* popup = nullptr;
    SkeletonView* v1 = nullptr;
    SkeletonView* v2 = nullptr;
    CharacterSkinController* skins = nullptr;
    SkinButtonController* shop = nullptr;
    Object* container = nullptr;
    Object* save = nullptr;
    Object* cancel = nullptr;

    // The child named Image is the lock mark that locked() reads on the finished buttons; Preview
    // shows a skin on the given character's data.
    Object* makeTemplate(Object* parent, const char* name, std::shared_ptr<const SkeletonData> data) {
        Object* t = e.createObject(name, parent);
        t->addComponent<Image>();
        t->addComponent<Button>();
        e.createObject("Image", t)->addComponent<Image>();
        auto* preview = e.createObject("Preview", t)->addComponent<SkeletonView>();
        preview->skeletonDataAsset = std::move(data);
        return t;
    }

    // The scene as the editor would store it, built inactive and then switched on at once.
    void build(int coins, bool withController = true) {
        // A negative amount leaves the key out, and the wallet then starts at 1000. This must come
        // before the wallet is created, because it takes its balance from the store.
        if (coins >= 0) store->setInt("CurrentCoins", coins);
        // Forgets the writes made by seeding, so the record begins with the scene's own start-up.
        store->commits.clear();
        wallet = e.createObject("Wallet")->addComponent<CoinManager>();
        Object* canvas = e.createObject("Canvas");
        // Components below an inactive canvas do not start yet, which leaves time to fill in their
        // references. On an active canvas the shop could start before its templates and container
        // are set.
        canvas->setActive(false);
        auto* ui = e.createObject("UI", canvas)->addComponent<UIManager>();
        popup = e.createObject("NotEnoughMoney", canvas);
        popup->setActive(false);
        ui->notEnoughMoneyPopup = popup;
        if (withController) {
            Object* live = e.createObject("Live", canvas);
            v1 = e.createObject("Player1", live)->addComponent<SkeletonView>();
            v1->skeletonDataAsset = p1;
            Object* o2 = e.createObject("Player2", live);
            // The second character begins hidden, so a test that finds it active knows it was
            // switched on later.
            o2->setActive(false);
            v2 = o2->addComponent<SkeletonView>();
            v2->skeletonDataAsset = p2;
            skins = live->addComponent<CharacterSkinController>();
            skins->skeletonView = v1;
            skins->skeletonViewPlayer2 = v2;
        }
        Object* templates = e.createObject("Templates", canvas);
        Object* t1 = makeTemplate(templates, "Skin1", p1);
        Object* t2 = makeTemplate(templates, "Skin2", p2);
        templates->setActive(false);
        container = e.createObject("Container", canvas);
        save = e.createObject("Save", canvas);
        save->addComponent<Button>();
        cancel = e.createObject("Cancel", canvas);
        cancel->addComponent<Button>();
        shop = e.createObject("Shop", canvas)->addComponent<SkinButtonController>();
        shop->buttonTemplatePlayer1 = t1;
        shop->buttonTemplatePlayer2 = t2;
        shop->buttonContainer = container;
        shop->characterSkinController = skins;
        shop->saveButton = save->getComponent<Button>();
        shop->cancelButton = cancel->getComponent<Button>();
        canvas->setActive(true);
        e.tick();
    }

    Object* skinButton(const std::string& name) { return container->findChild(name); }
    bool locked(const std::string& name) { return skinButton(name)->findChild("Image")->activeSelf(); }
    std::vector<std::string> containerNames() {
        std::vector<std::string> out;
        for (int i = 0; i < container->childCount(); ++i) out.push_back(container->child(i)->name());
        return out;
    }
};

TEST_F(SkinButtonControllerTest, FreshStoreListsBothCharactersOnceEachAndGivesTheFirstSkinFree) {
    LogCapture log;
    build(-1);
    EXPECT_EQ(shop->SkinNames(), kAllSkins);
    EXPECT_EQ(containerNames(), kAllSkins);
    EXPECT_TRUE(log.contains("加载到 5 个皮肤: p1_cat, p1_bunny, shared_star, p2_chef, p2_panda"));
    EXPECT_EQ(store->getInt("p1_cat", 0), 1);
    for (const auto& n : kAllSkins) {
        SCOPED_TRACE(n);
        EXPECT_EQ(locked(n), n != "p1_cat");
        EXPECT_TRUE(skinButton(n)->getComponent<Button>()->interactable);
        // Each preview wears its own skin, on the template of the character that holds it first.
        auto* preview = skinButton(n)->getComponentInChildren<SkeletonView>(true);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->skinName(), n);
        // rfind with position 0 is a starts-with test. shared_star does not begin with p2_, so it
        // is expected on the first character's data.
        EXPECT_EQ(preview->skeletonDataAsset, n.rfind("p2_", 0) == 0 ? p2 : p1);
    }
    EXPECT_FALSE(save->activeSelf());
    EXPECT_TRUE(cancel->activeSelf());
    EXPECT_EQ(wallet->currentCoins, 1000);
    EXPECT_FALSE(store->hasKey("CurrentCoins"));
}

TEST_F(SkinButtonControllerTest, FreeSkinIsWrittenOnlyWhenNotOwnedYet) {
    store->setInt("p1_cat", 1);
    build(-1);
    // build() has dropped the seeding commit, so an entry here could only be the gift written over
    // an owned skin.
    EXPECT_TRUE(store->writesOf("p1_cat").empty());
}

// The value 2 falls between the two checks: it is not 1, so the skin stays locked, and it is not
// 0, so the gift leaves it alone.
TEST_F(SkinButtonControllerTest, OnlyOneCountsAsOwnedAndOnlyZeroIsReplacedByTheGift) {
    store->setInt("p1_cat", 2);
    build(-1);
    EXPECT_EQ(store->getInt("p1_cat", 0), 2);
    EXPECT_TRUE(locked("p1_cat"));
}

TEST_F(SkinButtonControllerTest, PressPreviewsOnTheCharacterThatHoldsTheSkinAndWritesNothing) {
    build(800);
    // Start-up has just written the free skin; kept, that commit would break the check below that
    // a preview writes nothing.
    store->commits.clear();
    LogCapture log;
    press(skinButton("p2_chef"));
    EXPECT_TRUE(v2->gameObject()->activeSelf());
    EXPECT_FALSE(v1->gameObject()->activeSelf());
    EXPECT_EQ(skins->GetCurrentSkinName(), "p2_chef");
    EXPECT_TRUE(save->activeSelf());
    EXPECT_TRUE(log.contains("当前选中皮肤: p2_chef，显示角色: Player2"));
    EXPECT_TRUE(store->commits.empty());
    // A skin both characters hold previews on the first.
    press(skinButton("shared_star"));
    EXPECT_TRUE(v1->gameObject()->activeSelf());
    EXPECT_FALSE(v2->gameObject()->activeSelf());
    EXPECT_EQ(skins->GetActivePlayerIndex(), 1);
    EXPECT_TRUE(log.contains("当前选中皮肤: shared_star，显示角色: Player1"));
}

struct PriceCase {
    int coins;
    bool buys;
};
class SkinPriceTest : public SkinButtonControllerTest, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(SkinPriceTest, SaveBuysWithExactlyThePriceAndOneFewerOpensThePopup) {
    PriceCase c = GetParam();
    build(c.coins);
    press(skinButton("p2_chef"));
    LogCapture log;
    press(save);
    // 500 leaves 0, 501 leaves 1 and 499 stays 499. The stored balance is read with a default of
    // -1, so a real 0 cannot be mistaken for a missing key.
    EXPECT_EQ(wallet->currentCoins, c.buys ? c.coins - 500 : c.coins);
    EXPECT_EQ(store->getInt("CurrentCoins", -1), c.buys ? c.coins - 500 : c.coins);
    EXPECT_EQ(store->getInt("p2_chef", 0), c.buys ? 1 : 0);
    EXPECT_EQ(popup->activeSelf(), !c.buys);
    EXPECT_EQ(save->activeSelf(), !c.buys);
    EXPECT_EQ(locked("p2_chef"), !c.buys);
    EXPECT_EQ(store->hasKey("SavedSkin_Player2"), c.buys);
    EXPECT_EQ(log.contains(LogLevel::Warning, "金币不足，无法购买皮肤"), !c.buys);
    EXPECT_EQ(skins->GetCurrentSkinName(), "p2_chef");  // the preview stays either way
    EXPECT_EQ(log.contains("皮肤 p2_chef 已保存给玩家 Player2，清除另一个角色的皮肤记录"), c.buys);
}
// The price itself and one coin to either side, which pins the comparison: exactly 500 must be
// enough.
INSTANTIATE_TEST_SUITE_P(SkinButtonController, SkinPriceTest,
                         ::testing::Values(PriceCase{500, true}, PriceCase{499, false}, PriceCase{501, true}));

// The price, the owned mark and the saved choice (the active character's key set, the other's
// deleted) are one commit: a skin paid for is never left unworn by a kill or a full disk.
TEST_F(SkinButtonControllerTest, PaymentOwnedMarkAndChoiceLandInOneCommit) {
    build(600);
    press(skinButton("p1_bunny"));
    store->commits.clear();
    press(save);
    auto writes = store->writesOf("p1_bunny");
    ASSERT_EQ(writes.size(), 1u);
    // SavedSkin_Player2 was never set, yet it is listed: deleting the other character's key is
    // part of the commit even when there is nothing to delete. The order of the keys is compared
    // too.
    EXPECT_EQ(writes[0], (std::vector<std::string>{"CurrentCoins", "p1_bunny", "SavedSkin_Player1", "SavedSkin_Player2"}));
    EXPECT_EQ(store->writesOf("CurrentCoins").size(), 1u);
    EXPECT_EQ(store->getString("SavedSkin_Player1", ""), "p1_bunny");
    EXPECT_FALSE(store->hasKey("SavedSkin_Player2"));
}

TEST_F(SkinButtonControllerTest, ARefusedChoiceOfAnOwnedSkinKeepsThePreviewAndSaysSo) {
    // The seeds make p1_cat an owned skin and p2_panda the saved choice, so saving has no price to
    // pay and only the change of choice can fail.
    store->setString("SavedSkin_Player2", "p2_panda");
    store->setInt("p1_cat", 1);
    build(600);
    press(skinButton("p1_cat"));
    // Turned on after the preview and off before the store is read, so the save alone meets the
    // failure.
    store->setFailWrites(true);
    LogCapture log;
    press(save);
    store->setFailWrites(false);
    EXPECT_EQ(store->getString("SavedSkin_Player2", ""), "p2_panda");
    EXPECT_FALSE(store->hasKey("SavedSkin_Player1"));
    EXPECT_TRUE(save->activeSelf()) << "the child can try again";
    EXPECT_EQ(wallet->currentCoins, 600);
    EXPECT_GE(log.count(LogLevel::Error), 1);
}

TEST_F(SkinButtonControllerTest, RefusedPurchaseTakesNoCoinsAndGivesNoSkin) {
    build(600);
    press(skinButton("p2_panda"));
    store->setFailWrites(true);
    int heard = 0;
    // The event is given a component and a member function, so counting needs a small component of
    // its own. n must point at the counter before the event can fire.
    struct Counter : Component {
        JL_COMPONENT(Counter)
    public:
        int* n = nullptr;
        void On(int) { ++*n; }
    };
    auto* counter = e.createObject("Counter")->addComponent<Counter>();
    counter->n = &heard;
    wallet->OnCoinChanged.add(counter, &Counter::On);
    press(save);
    store->setFailWrites(false);
    EXPECT_EQ(wallet->currentCoins, 600);
    // Zero calls, not one for the charge and one for taking it back: listeners must not hear of a
    // balance the store refused.
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(store->getInt("p2_panda", 0), 0);
    EXPECT_EQ(store->getInt("CurrentCoins", 0), 600);
    EXPECT_TRUE(save->activeSelf());
    EXPECT_FALSE(store->hasKey("SavedSkin_Player2"));
}

TEST_F(SkinButtonControllerTest, SavingDeletesTheOtherCharactersKeyAndOwnedSkinsCostNothing) {
    store->setString("SavedSkin_Player1", "p1_cat");
    // 700 pays for one skin and leaves 200, less than another would cost, so the later saves can
    // only succeed for free. p1_cat is owned through the gift at start-up.
    build(700);
    press(skinButton("p2_panda"));
    press(save);
    EXPECT_EQ(store->getString("SavedSkin_Player2", ""), "p2_panda");
    EXPECT_FALSE(store->hasKey("SavedSkin_Player1"));
    EXPECT_EQ(wallet->currentCoins, 200);
    // Back to an owned skin of the first character: no charge, the keys swap.
    press(skinButton("p1_cat"));
    press(save);
    EXPECT_EQ(wallet->currentCoins, 200);
    EXPECT_EQ(store->getString("SavedSkin_Player1", ""), "p1_cat");
    EXPECT_FALSE(store->hasKey("SavedSkin_Player2"));
    // And the bought one again: still free.
    press(skinButton("p2_panda"));
    press(save);
    EXPECT_EQ(wallet->currentCoins, 200);
    EXPECT_EQ(store->getString("SavedSkin_Player2", ""), "p2_panda");
}

// Cancel goes back one preview, not to the start: after default, p1_bunny and p2_chef it shows
// p1_bunny, which also brings the first character back. Once p2_chef is saved there is nothing to
// undo, so a later cancel keeps it.
TEST_F(SkinButtonControllerTest, CancelUndoesOnlyTheLastPreviewAndKeepsASavedSkin) {
    build(1000);
    EXPECT_EQ(skins->GetCurrentSkinName(), "default");
    press(skinButton("p1_bunny"));
    press(skinButton("p2_chef"));
    LogCapture log;
    press(cancel);
    EXPECT_EQ(skins->GetCurrentSkinName(), "p1_bunny");
    EXPECT_TRUE(v1->gameObject()->activeSelf());
    EXPECT_FALSE(save->activeSelf());
    EXPECT_FALSE(log.contains("取消更改，恢复皮肤: p2_chef"));
    EXPECT_TRUE(log.contains("取消更改，恢复皮肤: p1_bunny"));
    EXPECT_FALSE(store->hasKey("SavedSkin_Player1"));

    press(skinButton("p2_chef"));
    press(save);
    log.clear();
    press(cancel);
    EXPECT_EQ(skins->GetCurrentSkinName(), "p2_chef");
    EXPECT_TRUE(log.contains("皮肤已保存，保留当前皮肤"));
}

TEST_F(SkinButtonControllerTest, NextStartOfTheSkinControllerShowsTheSavedCharacterAndSkin) {
    build(1000);
    press(skinButton("p2_panda"));
    press(save);
    // The next scene's own controller, started from the store alone.
    Object* next = e.createObject("NextLive");
    // Inactive until wired, for the same reason as the canvas in build(). The first scene still
    // exists, but its views and controller are not handed to this one.
    next->setActive(false);
    auto* a = e.createObject("Player1", next)->addComponent<SkeletonView>();
    a->skeletonDataAsset = p1;
    Object* o2 = e.createObject("Player2", next);
    o2->setActive(false);
    auto* b = o2->addComponent<SkeletonView>();
    b->skeletonDataAsset = p2;
    auto* ctl = next->addComponent<CharacterSkinController>();
    ctl->skeletonView = a;
    ctl->skeletonViewPlayer2 = b;
    // Starts capturing before the switch-on, because the saved skin is loaded and logged while the
    // controller starts.
    LogCapture log;
    next->setActive(true);
    e.tick();
    EXPECT_EQ(ctl->GetActivePlayerIndex(), 2);
    EXPECT_EQ(ctl->GetCurrentSkinName(), "p2_panda");
    EXPECT_TRUE(o2->activeSelf());
    EXPECT_FALSE(a->gameObject()->activeSelf());
    EXPECT_TRUE(log.contains("加载玩家2保存的皮肤: p2_panda"));
}

TEST_F(SkinButtonControllerTest, SaveBeforeAnyPreviewDoesNothing) {
    build(1000);
    store->commits.clear();
    // The button is hidden until something is previewed, so it is shown by hand here to reach a
    // save with no skin chosen.
    save->setActive(true);
    press(save);
    EXPECT_TRUE(store->commits.empty());
    EXPECT_EQ(wallet->currentCoins, 1000);
}

TEST_F(SkinButtonControllerTest, WithoutASkinControllerThereAreNoButtonsAndCancelDoesNothing) {
    LogCapture log;
    // The shop takes its skins from the controller, so without one the list is empty, and cancel
    // has nothing to restore and logs no line.
    build(1000, false);
    EXPECT_TRUE(shop->SkinNames().empty());
    EXPECT_EQ(container->childCount(), 0);
    EXPECT_TRUE(log.contains("加载到 0 个皮肤: "));
    log.clear();
    press(cancel);
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
