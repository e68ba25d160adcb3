// The viewer's wish in the game's own scene: made as the scene opens, of items the child can pick
// (the first three of each bar, or those unlocked with coins), never of a locked one.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/live/RequestPopupJelly.h"
#include "game/workshop/MakeJellyController.h"
#include "platform/headless/driver.h"
#include "scene/scene_file.h"

namespace jl {
namespace {

struct Wish {
    std::string jelly, topping;
    bool free;  // its mould, bottle and topping all free to pick now
};

// The wish of one start of scene "1" under `seed`, with `unlocked` stored as bought.
Wish wishAt(int seed, const std::vector<std::string>& unlocked) {
    resetStatics();
    Random::seed(static_cast<uint32_t>(seed));
    Engine e;
    LogCapture quiet;
    installMessageDispatcher(e);
    std::vector<std::string> errors;
    registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors);
    for (auto& k : unlocked) e.store().setInt(k, 1);
    std::ostringstream out;
    Driver d(e, out);
    std::string error;
    EXPECT_TRUE(d.start("1", &error)) << error;
    auto* req = e.findAny<RequestPopupJelly>();
    auto* mj = e.findAny<MakeJellyController>();
    EXPECT_TRUE(req && mj);
    if (!req || !mj) return {};
    Wish w{req->jellyRequestData->JellySprite.name, req->jellyRequestData->ToppingSprite.name, false};
    // Free by the bars' own rule, read here independently of the wish's code: the lock shows from
    // the fourth item on unless its icon's name is stored as unlocked.
    auto freeItem = [&](const std::vector<std::shared_ptr<ItemData>>& list, auto&& match) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && match(*list[i]) && (i < 3 || e.store().getInt(list[i]->ItemIcon().name, 0) == 1)) return true;
        return false;
    };
    for (auto& jd : mj->jellyDatas)
        if (jd && jd->jellyImage.name == w.jelly)
            w.free = freeItem(mj->modleDatas, [&](const ItemData& m) { return m.Shape() == jd->Shape(); }) &&
                     freeItem(mj->bottleDatas, [&](const ItemData& b) { return b.Color() == jd->Color(); });
    w.free = w.free && freeItem(mj->toppings, [&](const ItemData& t) { return t.ShowImage().name == w.topping; });
    resetStatics();
    Log::setOutputEnabled(true);
    return w;
}

TEST(Wishes, AWishNeedsNoLockedItemAndOneUnlockedWithCoinsMayBeWishedFor) {
    std::set<std::string> seen;
    for (int seed = 1; seed <= 25; ++seed) {
        Wish w = wishAt(seed, {});
        EXPECT_TRUE(w.free) << "seed " << seed << ": " << w.jelly << " with " << w.topping;
        seen.insert(w.jelly);
    }
    EXPECT_GT(seen.size(), 1u);  // still a draw, not one fixed wish
    // Bought: the red bottle and topping 5. Some start now wishes for them.
    bool red = false, five = false;
    for (int seed = 1; seed <= 40; ++seed) {
        Wish w = wishAt(seed, {"bottle_red", "topping5"});
        EXPECT_TRUE(w.free) << "seed " << seed << ": " << w.jelly << " with " << w.topping;
        red = red || w.jelly.find("_red") != std::string::npos;
        five = five || w.topping == "topping5";
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(five);
}

}  // namespace
}  // namespace jl
