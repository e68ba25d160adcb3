/*
 * Keeps one of two character views on screen and puts skins on them. Most paths end in SetSkin,
 * which looks for the view whose skeleton data holds the skin, shows it, makes it the active
 * graphic and only then dresses it. The active graphic decides the player index, and through it
 * the save key and the animation set, so it has to be right before anything is saved. At start the
 * stored skins decide which character appears; later, the C key brings up the second one.
 */
#include "game/economy/CharacterSkinController.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"

namespace jl {

namespace {

bool holdsSkin(const Ref<SkeletonView>& view, const std::string& skin) {
    return view && view->skeletonDataAsset && view->skeletonDataAsset->findSkin(skin);
}

// The view builds its skeleton on first use, so a view that was never shown can still take a skin.
Skeleton* skeletonOf(SkeletonView& view) {
    view.initializeIfNeeded();
    return view.skeleton();
}

// Shows at once, in the pose of the running animation.
void putSkin(SkeletonView& view, const std::string& skin) {
    Skeleton* s = skeletonOf(view);
    if (!s) return;
    s->setSkin(skin);
    // Slots keep the attachments they already show when the skin changes; going back to the setup
    // pose makes them take theirs from the new skin.
    s->setSlotsToSetupPose();
    view.refresh();
}

std::shared_ptr<CharacterAnimationSet> makeSet(std::string idle, std::string ready, std::string eat,
                                               std::vector<std::string> after) {
    auto set = std::make_shared<CharacterAnimationSet>();
    set->idle = std::move(idle);
    set->readyToEat = std::move(ready);
    set->eatingAnim = std::move(eat);
    set->afterEatAnims = std::move(after);
    return set;
}

}  // namespace

void CharacterSkinController::show(const Ref<SkeletonView>& view) {
    // An unset view counts as the first character, so show never hides both when both views are
    // set.
    bool second = view && view == skeletonViewPlayer2;
    if (skeletonView) skeletonView->gameObject()->setActive(!second);
    if (skeletonViewPlayer2) skeletonViewPlayer2->gameObject()->setActive(second);
}

void CharacterSkinController::onStart() {
    auto& store = Engine::current().store();
    std::string first = store.getString(kSaveKey1, "");
    std::string second = store.getString(kSaveKey2, "");
    // Player 1's stored skin wins when both players have one; player 2's is used only when player
    // 1 has none.
    if (!first.empty()) {
        activeGraphic = skeletonView;
        show(skeletonView);
        // The name has just come from the store, so it is not written back.
        SetSkin(first, false);
        Log::info("加载玩家1保存的皮肤: " + clipForLog(first));
    } else if (second.empty()) {
        SwitchToPlayer1();
        Log::info("无保存皮肤，默认启用 Player1");
    } else {
        activeGraphic = skeletonViewPlayer2;
        show(skeletonViewPlayer2);
        SetSkin(second, false);
        Log::info("加载玩家2保存的皮肤: " + clipForLog(second));
    }
    // Each character's skeleton names its animations differently, hence two sets. They are filled
    // in only here, after the skin has been restored.
    animationSet1 = makeSet("idle", "ready_to_eat", "eat8", {"happy", "suprise"});
    animationSet2 = makeSet("idle", "before-eat", "eating", {"happyface-1", "happyface2"});
}

void CharacterSkinController::onUpdate() {
    if (Engine::current().input().getKeyDown(Key::C)) SwitchToPlayer2();
}

// The skin name alone picks the character, and the first view is asked first, so a name held by
// both goes to player 1. An unknown name changes nothing.
void CharacterSkinController::SetSkin(const std::string& skinName, bool save) {
    Ref<SkeletonView> target;
    if (holdsSkin(skeletonView, skinName)) target = skeletonView;
    else if (holdsSkin(skeletonViewPlayer2, skinName)) target = skeletonViewPlayer2;
    else {
        Log::error(format("皮肤 {0} 不属于任何角色的骨骼数据", clipForLog(skinName)));
        return;
    }
    show(target);
    activeGraphic = target;
    if (!skeletonOf(*target)) {
        Log::error("当前激活的骨骼视图未初始化");
        return;
    }
    putSkin(*target, skinName);
    // SaveCurrentSkin writes this field under the key of the active graphic, so both must be set
    // before it runs.
    savedSkinName = skinName;
    if (save) SaveCurrentSkin();
}

// True means the second character took the skin; false means the first did or nobody has it.
// Unlike SetSkin, this leaves visibility, savedSkinName and the store alone.
bool CharacterSkinController::SetSkinAutoSelect(const std::string& skinName) {
    if (holdsSkin(skeletonView, skinName)) {
        putSkin(*skeletonView, skinName);
        activeGraphic = skeletonView;
        return false;
    }
    if (holdsSkin(skeletonViewPlayer2, skinName)) {
        putSkin(*skeletonViewPlayer2, skinName);
        activeGraphic = skeletonViewPlayer2;
        return true;
    }
    Log::warning(format("未在任何骨骼数据中找到皮肤: {0}", clipForLog(skinName)));
    return false;
}

// Changes only visibility and the active graphic; the SwitchTo methods also load the player's
// saved skin.
void CharacterSkinController::ToggleActiveSkeleton(bool usePlayer2) {
    if (skeletonView) skeletonView->gameObject()->setActive(!usePlayer2);
    if (skeletonViewPlayer2) skeletonViewPlayer2->gameObject()->setActive(usePlayer2);
    activeGraphic = usePlayer2 ? skeletonViewPlayer2 : skeletonView;
}

void CharacterSkinController::SwitchToPlayer1() {
    show(skeletonView);
    activeGraphic = skeletonView;
    Log::info("Switched to Player 1");
    LoadSavedSkinForPlayer(1);
}

void CharacterSkinController::SwitchToPlayer2() {
    show(skeletonViewPlayer2);
    activeGraphic = skeletonViewPlayer2;
    Log::info("Switched to Player 2");
    LoadSavedSkinForPlayer(2);
}

void CharacterSkinController::LoadSavedSkinForPlayer(int playerIndex) {
    std::string name = Engine::current().store().getString(playerIndex == 2 ? kSaveKey2 : kSaveKey1, "");
    // With nothing stored, the view keeps the skin it has.
    if (name.empty()) {
        Log::info(format("玩家{0}无保存皮肤，使用默认", playerIndex));
        return;
    }
    activeGraphic = playerIndex == 1 ? skeletonView : skeletonViewPlayer2;
    SetSkin(name, false);
    savedSkinName = name;
    Log::info(format("加载玩家{0}皮肤 {1}", playerIndex, clipForLog(name)));
}

void CharacterSkinController::SaveCurrentSkin() {
    if (savedSkinName.empty()) return;
    std::string key = GetSaveKey();
    auto& store = Engine::current().store();
    store.setString(key, savedSkinName);
    store.save();
    Log::info("保存皮肤 " + clipForLog(savedSkinName) + " 到 " + key);
}

std::string CharacterSkinController::GetSaveKey() const {
    return GetActivePlayerIndex() == 2 ? kSaveKey2 : kSaveKey1;
}

std::string CharacterSkinController::GetCurrentSkinName() const {
    // Reads the skin really on the skeleton, not savedSkinName; the result is empty while there is
    // no view, skeleton or skin.
    if (!activeGraphic || !activeGraphic->skeleton() || !activeGraphic->skeleton()->skin()) return {};
    return activeGraphic->skeleton()->skinName();
}

int CharacterSkinController::GetActivePlayerIndex() const {
    // Before a graphic is chosen, the answer is player 1.
    return activeGraphic && activeGraphic == skeletonViewPlayer2 ? 2 : 1;
}

std::shared_ptr<CharacterAnimationSet> CharacterSkinController::GetCurrentAnimationSet() const {
    return GetActivePlayerIndex() == 2 ? animationSet2 : animationSet1;
}

JL_REGISTER(CharacterSkinController)

}  // namespace jl
