/*
 * Clears the settings store and, only if that worked, takes the run down in order: kept objects,
 * then statics, then a load of scene 0. The card is made last, so the teardown does not take it
 * along. After a failed clear the card is the only thing that changes.
 */
#include "game/host/GameDataReset.h"

#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(GameDataNotice)

bool GameDataReset::clearAndRestart(What what) {
    Engine& e = engine();
    if (!e.store().clear()) {
        Log::error("清除数据失败：存储没有清空");
        GameDataNotice::show(GameDataNotice::kFailed);
        return false;
    }
    Log::info(what == What::CancelAccount ? "账号已注销，游戏数据已清除" : "游戏数据已清除");
    // As on a first start: nothing of this run stays (the wallet's balance, the top bar, the gate's
    // count, the splash's "already shown"), and the first scene asks for consent again.
    std::vector<Object*> kept;
    // The roots are copied out first, because destroying one may change the list being walked.
    if (Scene* k = e.keptScene())
        for (auto& root : k->roots) kept.push_back(root.get());
    for (Object* o : kept) e.destroy(o);
    resetStatics();
    e.loadScene(0);
    GameDataNotice::show(what == What::CancelAccount ? GameDataNotice::kCancelled : GameDataNotice::kCleared);
    return true;
}

GameDataNotice* GameDataNotice::show(const std::string& text) {
    Engine& e = engine();
    // One card at a time: a new message replaces the old card.
    if (Object* old = e.findByPath(std::string("/") + kObjectName)) e.destroy(old);
    Object* root = e.createObject(kObjectName);
    root->rect().setSizeDelta({1920, 1080});
    e.keepAcrossLoads(root);
    auto* n = root->addComponent<GameDataNotice>();
    Object* box = e.createObject("Box", root);
    box->rect().setAnchoredPosition({0, 300});
    box->rect().setSizeDelta({1200, 180});
    auto* img = box->addComponent<Image>();
    img->sprite = Sprite("panel");
    box->addComponent<Button>()->onClick.addListener(n, [n] { n->Close(); });
    Object* label = e.createObject("Text", box);
    label->rect().setSizeDelta({1120, 160});
    auto* t = label->addComponent<Text>();
    t->text = text;
    t->fontSize = 48;
    t->color = Color{0.22f, 0.16f, 0.3f, 1};
    return n;
}

void GameDataNotice::Close() { engine().destroy(gameObject()); }

// Timing starts at the first update, not at creation: first updated at 12.4 with `seconds` at 5,
// the card closes at the first update from 17.4 on.
void GameDataNotice::onUpdate() {
    if (shownAt_ < 0) shownAt_ = engine().time();
    else if (engine().time() - shownAt_ >= seconds) Close();
}

}  // namespace jl
