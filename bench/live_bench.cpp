// The live stream: one frame with four comment bubbles in flight and the streamer's eat cycle
// running, with the log off (goal: under 30 us); and one whole play-through of the live-stream
// fixture scene in the driver: two shows, about 40 s of game time (goal: under 50 ms).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/economy/CharacterSkinController.h"
#include "game/economy/CoinManager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/flow/GameManager.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/live/Comment.h"
#include "game/live/JellyCtrl.h"
#include "game/live/LiveComment.h"
#include "game/live/RequestPopupJelly.h"
#include "game/live/SwitchCharacterEating.h"
#include "platform/headless/driver.h"
#include "scene/scene_file.h"
#include "skeleton/skeleton_data.h"

namespace {

using namespace jl;

const std::string kFixtures = std::string(JL_SOURCE_DIR) + "/tests/fixtures/scenes/live";

// The live-stream panel with enough jellies stacked on the target for the eat cycle to run through
// every measured frame.
void buildLive(Engine& e, int trayJellies) {
    std::string err;
    auto p1 = SkeletonData::loadFile(kFixtures + "/skeletons/player1.json", &err);
    e.createObject("Wallet")->addComponent<CoinManager>();
    Object* gmo = e.createObject("GameManager");
    gmo->addComponent<SkeletonView>();
    auto* gm = gmo->addComponent<GameManager>();
    gm->loadingPanel = e.createObject("Loading1");
    gm->loadingPanel2 = e.createObject("Loading2");
    gm->jellyData = std::make_shared<JellyHolderData>(
        "jelly", "blink", "top", std::make_shared<std::vector<Sprite>>(std::vector<Sprite>{"b0", "b1", "b2", "b3"}));

    Object* panel = e.createObject("Live");
    panel->setActive(false);
    Object* po = e.createObject("Player1", panel);
    auto* v1 = po->addComponent<SkeletonView>();
    v1->skeletonDataAsset = p1;
    Object* target = e.createObject("Target", po);
    target->rect().setSizeDelta({300, 300});
    auto* skins = e.createObject("Skins", panel)->addComponent<CharacterSkinController>();
    skins->skeletonView = v1;
    auto* sw = e.createObject("Switch", panel)->addComponent<SwitchCharacterEating>();
    sw->skeletonView = v1;
    sw->characterSkinController = skins;

    Object* chat = e.createObject("Chat", panel);
    Object* comments = e.createObject("Comments", chat);
    Object* top = e.createObject("Top", chat);
    top->rect().setAnchoredPosition({0, 250});
    Object* bubble = e.createObject("Bubble", chat);
    bubble->setActive(false);
    auto* c = bubble->addComponent<Comment>();
    bubble->addComponent<AlphaGroup>();
    Object* mask = e.createObject("Mask", bubble);
    c->maskRect = mask;
    c->backgroundImage = e.createObject("Bg", mask)->addComponent<Image>();
    c->Avt = e.createObject("Avt", mask)->addComponent<Image>();
    c->commentText = e.createObject("Text", mask)->addComponent<Text>();
    auto* feed = chat->addComponent<LiveComment>();
    feed->commentTemplate = bubble;
    feed->commentsParent = comments;
    feed->target = top;
    feed->commentFrequency = 1.125f;  // 4.5 s in flight: four bubbles at a time

    Object* popup = e.createObject("Popup", panel);
    auto* rp = popup->addComponent<RequestPopupJelly>();
    auto* show = e.createObject("Show", panel)->addComponent<CharacterEatingInteraction>();
    for (int i = 0; i < trayJellies; ++i) {
        Object* j = e.createObject("Jelly", panel);
        j->rect().setSizeDelta({100, 100});
        auto* jc = j->addComponent<JellyCtrl>();
        jc->Jelly = e.createObject("Pic", j)->addComponent<Image>();
        jc->Blink = e.createObject("Blink", j)->addComponent<Image>();
        jc->Topping = e.createObject("Topping", j)->addComponent<Image>();
        show->jellyList.push_back(jc);
    }
    show->character = sw;
    show->requestPopupJelly = rp;
    show->characterTransform = target;
    show->characterTransform2 = target;
    panel->setActive(true);
}

void BM_LiveStreamFrame(benchmark::State& state) {
    resetStatics();
    Log::setOutputEnabled(false);
    {
        Engine e;
        buildLive(e, 60);  // 180 cycles of 2.2 s: far more frames than are measured
        e.runSeconds(5);   // the feed reaches its steady four bubbles; the first bites are taken
        for (auto _ : state) e.tick();
        auto* show = e.findAny<CharacterEatingInteraction>();
        if (!show || show->currenyJellyList.empty()) state.SkipWithError("the eat cycle stopped while measuring");
    }
    Log::setOutputEnabled(true);
    resetStatics();
}
BENCHMARK(BM_LiveStreamFrame)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Two shows with the reward and the reload between them (about 40 s of game time): the driver test
// tests/game/live/two_play_throughs.jls, which checks the balance at the end.
std::string playThroughScript() {
    std::ifstream in(std::string(JL_SOURCE_DIR) + "/tests/game/live/two_play_throughs.jls");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One run of the play-through script in a fresh engine; false (and the output) when it failed.
bool playThrough(benchmark::State* timed, std::string* output) {
    resetStatics();
    auto engine = std::make_unique<Engine>();
    std::vector<std::string> errors;
    registerSceneDirectory(*engine, kFixtures, &errors);
    installMessageDispatcher(*engine);
    std::ostringstream out;
    auto driver = std::make_unique<Driver>(*engine, out);
    std::string error;
    if (!driver->start("Live", &error)) {
        *output = error;
        return false;
    }
    if (timed) timed->ResumeTiming();
    static const std::string script = playThroughScript();
    int status = driver->runScript(script);
    if (timed) timed->PauseTiming();
    *output = out.str();
    return status == 0;
}

void BM_DriverPlayThrough(benchmark::State& state) {
    Log::setOutputEnabled(false);
    std::string output;
    if (!playThrough(nullptr, &output)) {
        state.SkipWithError(("the play-through failed: " + output).c_str());
    } else {
        for (auto _ : state) {
            state.PauseTiming();
            playThrough(&state, &output);
            state.ResumeTiming();
        }
    }
    Log::setOutputEnabled(true);
    resetStatics();
}
BENCHMARK(BM_DriverPlayThrough)->Unit(benchmark::kMillisecond);

}  // namespace
