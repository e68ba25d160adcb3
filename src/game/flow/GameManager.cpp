/*
 * Turns the shape and colour choice into a skin name of the form mould/mould-colour and applies it
 * to skeleton views, and handles the game scene's start and reload. The instance is claimed on
 * creation and released on destruction. A stored start flag decides whether the loading panels
 * show; ReloadScene deletes it before loading, so the next start finds them off unless it is set
 * again.
 */
#include "game/flow/GameManager.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

// Ordered by ShapeType value less one: mold3 has value 3 and sits at index 2.
const std::array<std::string, 6> GameManager::molds = {"mold1", "mold2", "mold3", "mold4", "mold5", "mold6"};
// Same order as ColorType from Black on; GetSkinName takes its word from colorWord instead of this
// table.
const std::array<std::string, 12> GameManager::colors = {"black", "blue",   "cyan",    "galaxy", "green", "milk",
                                                         "orange", "pink", "purple", "rainbow", "red",   "yellow"};

void applySkin(SkeletonView& view, const std::string& skinName) {
    // The name must be set before the forced rebuild, which reads it.
    view.initialSkinName = skinName;
    view.initialize(true);
}

Ref<GameManager> GameManager::Instance() { return registeredInstance<GameManager>(); }

void GameManager::onCreated() { claimInstance(*this); }

void GameManager::onDestroyed() { releaseInstance(*this); }

void GameManager::onStart() {
    Engine::current().setTargetFrameRate(300);
    skeletonView = getComponent<SkeletonView>();
    if (skeletonView)
        Log::info("成功获取 SkeletonGraphic 组件");
    else
        Log::error("GameManager 所在物体上没有 SkeletonGraphic 组件！");
    bool show = Engine::current().store().getInt(StartFlagKey, 0) == 1;
    loadingPanel->setActive(show);
    loadingPanel2->setActive(show);
}

void GameManager::onUpdate() {
    if (!Engine::current().input().getKey(Key::Z)) return;
    const std::string skin = molds[0] + "/" + molds[0];
    Log::info("按下 Z 键，尝试设置皮肤: " + skin);
    if (!skeletonView || !skeletonView->skeleton()) return;
    // Changes the skin on the existing skeleton, without the rebuild that applySkin does.
    skeletonView->skeleton()->setSkin(skin);
    skeletonView->refresh();
    Log::info("当前皮肤设置为: " + skeletonView->skeleton()->skinName());
}

std::string GameManager::ShapePrefix(ItemData::ShapeType shape) {
    int s = static_cast<int>(shape);
    return (s >= 1 && s <= 6) ? molds[static_cast<size_t>(s - 1)] : molds[0];
}

// Shape mold3 with Pink gives "mold3/mold3-pink"; without a colour it gives "mold3/mold3".
std::string GameManager::GetSkinName(ItemData::ShapeType shape, ItemData::ColorType color) {
    std::string p = ShapePrefix(shape);
    Log::info(format("选择的形状: {0} -> 皮肤前缀: {1}", enumText(shape), p));
    if (color == ItemData::ColorType::None) {
        Log::info("没有选择颜色，返回的皮肤名称: " + p + "/" + p);
        return p + "/" + p;
    }
    std::string c = colorWord(color);
    Log::info(format("选择的颜色: {0} -> 颜色名称: {1}", enumText(color), c));
    return p + "/" + p + "-" + c;
}

// Dresses the manager's own view if there is one, and returns the name either way so the caller
// can dress another.
std::string GameManager::SetShape(ItemData::ShapeType shape) {
    std::string p = ShapePrefix(shape);
    Log::info(format("选择的形状: {0} -> 皮肤前缀: {1}", enumText(shape), p));
    std::string name = p + "/" + p;
    if (!p.empty() && skeletonView) {
        applySkin(*skeletonView, name);
        Log::info("成功应用形状皮肤: " + name);
    }
    return name;
}

// Changes two views, the manager's own through SetShape and then the one passed in; a missing
// choice record throws.
void GameManager::ApplyShapeToSkeleton(Ref<SkeletonView> view) {
    std::string name = SetShape(need(jellyShapeClorItemData, "GameManager.jellyShapeClorItemData").Shape());
    Log::info("正在应用皮肤: " + name);
    if (name.empty()) {
        Log::warning("生成的皮肤名称无效！");
        return;
    }
    if (view) applySkin(*view, name);
}

// Unlike ApplyShapeToSkeleton, leaves the manager's own view alone. The layout pass runs even when
// no view was given.
void GameManager::ApplyShapeAndColorToSkeleton(Ref<SkeletonView> view) {
    auto& choice = need(jellyShapeClorItemData, "GameManager.jellyShapeClorItemData");
    std::string name = GetSkinName(choice.Shape(), choice.Color());
    Log::info("正在应用皮肤: " + name);
    if (name.empty())
        Log::warning("生成的皮肤名称无效！");
    else if (view)
        applySkin(*view, name);
    layoutAll();
}

void GameManager::ReloadScene() {
    Engine::current().store().deleteKey(StartFlagKey);
    startRoutine(ReloadSceneAsync());
}

Routine GameManager::ReloadSceneAsync() {
    Engine& e = Engine::current();
    std::string name = e.activeScene() ? e.activeScene()->name : std::string();
    // A load that could not be started comes back null and ends the routine at once.
    auto load = e.loadSceneAsync(name);
    while (load && !load->isDone) co_await WaitFrame();
}

JL_REGISTER(GameManager)

}  // namespace jl
