#include "platform/headless/monkey_states.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/modal_panel.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/economy/Ledger.h"
#include "game/economy/SkinButtonController.h"
#include "game/flow/FinishedController.h"
#include "game/flow/PlayTimeLimit.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/teashop/PartTimeController.h"

namespace jl {

namespace {

// Stored integers the game keeps for itself; any other key set to 1 is something owned.
bool systemKey(const std::string& k) {
    static const std::set<std::string> keys = {"HasClickedStartButton", "CurrentCoins", "Level", "Coin", "TiLi",
                                               "TiLiFirst", "DAY", "WEEK", "PolicyConsent",
                                               PlayTimeLimit::kLimitKey, PlayTimeLimit::kSecondsKey};
    return keys.count(k) || (k.size() == 4 && k.compare(0, 3, "Day") == 0);
}

Vec2 centreOf(const Object& o) {
    auto c = o.rect().worldCorners();
    return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
}

bool shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }

}  // namespace

const std::vector<std::string>& MonkeyStates::fixedNames() {
    static const std::vector<std::string> names = {"hub",        "finishedCard", "cardCoins", "matchedWish",
                                                    "streamEnd",  "teaShopFinish", "skinBought", "itemUnlocked",
                                                    "drawer",     "storeCleared"};
    return names;
}

void MonkeyStates::reach(const std::string& name, double at) {
    if (counts_[name]++ == 0) {
        firstAt_[name] = at;
        new_.push_back(name);
    }
}

void MonkeyStates::edge(const std::string& name, bool now, double at) {
    bool& before = was_[name];
    if (now && !before) reach(name, at);
    before = now;
}

std::vector<std::string> MonkeyStates::takeNew() {
    std::vector<std::string> n;
    n.swap(new_);
    return n;
}

void MonkeyStates::sceneChanged(Engine& e) {
    panels_.clear();
    drawerButton_ = nullptr;
    const Scene* sc = e.activeScene();
    if (!sc || sc->name != "Home") return;
    // The hub's panels: its modal panels, and the kept bar's panels that fade in.
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            bool panel = o.getComponent<ModalPanel>() || (o.parent() && o.parent()->name() == "AdMore" && !o.parent()->parent() &&
                                                          o.getComponent<AlphaGroup>());
            if (panel) {
                panels_.emplace_back("panel:" + o.name(), const_cast<Object*>(&o));
                counts_.emplace("panel:" + o.name(), 0);
            }
            if (!drawerButton_ && o.name() == "Close" && o.parent() && o.parent()->name() == "Drawer")
                drawerButton_ = const_cast<Object*>(&o);
            return true;
        });
        return true;
    });
}

void MonkeyStates::frame(Engine& e) {
    for (auto& n : fixedNames()) counts_.emplace(n, 0);
    double at = e.time();
    // By serial: a reloaded scene may take its old address.
    uint64_t serial = e.activeScene() ? e.activeScene()->serial : 0;
    if (serial != scene_) {
        scene_ = serial;
        sceneChanged(e);
    }
    bool hub = e.activeScene() && e.activeScene()->name == "Home" && !e.loadPending();
    edge("hub", hub, at);

    bool card = false, over = false, won = false;
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            if (o.getComponent<FinishedController>()) card = true;
            if (auto* live = o.getComponent<CharacterEatingInteraction>(); live && live->isOver) over = true;
            if (auto* shop = o.getComponent<PartTimeController>(); shop && shown(shop->finishPanel)) won = true;
            return true;
        });
        return true;
    });
    auto live = CharacterEatingInteraction::Instance();
    bool liveShown = live && live->gameObject()->activeInHierarchy();
    edge("finishedCard", card, at);
    edge("streamEnd", over, at);
    edge("teaShopFinish", won, at);

    // Rewards, by what they add to the coins while their panel is (or was, a frame ago) shown.
    // The stored balance: the wallet itself goes and comes back with each load.
    int nowCoins = ledger().balance(Purse::Coins);
    if (coins_ >= 0 && nowCoins >= 0) {
        int gained = nowCoins - coins_;
        if (gained == ledger().prices().finishedCard && (card || cardShown_)) reach("cardCoins", at);
        if (gained == ledger().prices().requestMatched && (liveShown || liveShown_)) reach("matchedWish", at);
    }
    bool paid = coins_ >= 0 && nowCoins >= 0 && nowCoins < coins_;
    coins_ = nowCoins;
    cardShown_ = card;
    liveShown_ = liveShown;

    // What is owned: bought when coins went down in the same frame; a skin when a shop lists it.
    SettingsStore& store = e.store();
    std::vector<std::string> keys = store.keys();
    std::set<std::string> owned;
    for (auto& k : keys)
        if (!systemKey(k) && store.getInt(k, 0) == 1) owned.insert(k);
    if (paid) {
        auto* shop = e.findAny<SkinButtonController>();
        for (auto& k : owned) {
            if (owned_.count(k)) continue;
            bool skin = shop && std::find(shop->SkinNames().begin(), shop->SkinNames().end(), k) != shop->SkinNames().end();
            reach(skin ? "skinBought" : "itemUnlocked", at);
        }
    }
    owned_ = std::move(owned);

    // A name may stand for two objects a moment (a kept bar and the copy a load brings, which goes).
    std::map<std::string, bool> panelShown;
    for (auto& [name, o] : panels_) panelShown[name] = panelShown[name] || (hub && shown(o));
    for (auto& [name, on] : panelShown) edge(name, on, at);
    bool drawer = hub && shown(drawerButton_) && e.hitTest(centreOf(*drawerButton_)) == drawerButton_.get();
    edge("drawer", drawer, at);
}

}  // namespace jl
