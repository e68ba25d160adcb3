/*
 * Adds each frame's time to a daily count and builds the goodbye screen in code once the stored
 * limit is reached and no step holds it back. No flag says that the screen is up: showing() looks
 * its root up by name, and while it exists onUpdate only keeps it in front and fades the music, so
 * no time is counted. ShowGoodbye records the playing loops in music_ for fadeMusic and Dismiss to
 * work from.
 */
#include "game/flow/PlayTimeLimit.h"

#include <cstdio>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/host/ParentGate.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/teashop/PartTimeController.h"
#include "scene/reflect.h"
#include "scene/registered.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_view.h"

namespace jl {

JL_REGISTER(PlayTimeLimit)

namespace {
struct Current;
Ref<PlayTimeLimit>& live() { return staticRef<PlayTimeLimit, Current>("PlayTimeLimit.current"); }
}  // namespace

PlayTimeLimit* PlayTimeLimit::current() { return live().get(); }

std::string PlayTimeLimit::today() {
    DateTime d = deviceClock().localNow();
    char s[16];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d", d.year, d.month, d.day);
    return s;
}

int PlayTimeLimit::limitMinutes() const { return engine().store().getInt(kLimitKey, 0); }

void PlayTimeLimit::onCreated() {
    if (live() && live().get() != this) {
        // The flag keeps onUpdate from counting the same time twice, should this object still get
        // a frame after the destroy call.
        duplicate_ = true;
        engine().destroy(gameObject());
        return;
    }
    live() = this;
    if (!gameObject()->parent()) engine().keepAcrossLoads(gameObject());
    SettingsStore& s = engine().store();
    day = today();
    // Seconds saved under another day are dropped: 900 stored yesterday starts today as 0.
    playedSeconds = s.getString(kDayKey, "") == day ? s.getInt(kSecondsKey, 0) : 0;
}

bool PlayTimeLimit::showing() const { return engine().findByPath(std::string("/") + kScreenName) != nullptr; }

bool PlayTimeLimit::busy() const {
    Engine& e = engine();
    if (e.input().pointerPressed()) return true;
    auto eating = CharacterEatingInteraction::Instance();
    // A panel hidden in the middle of a bite must not hold the goodbye back, hence the active
    // check.
    if (eating && eating->gameObject()->activeInHierarchy() && eating->isEating()) return true;
    for (auto* shop : e.findAll<PartTimeController>())
        if (shop->orderInProgress()) return true;
    return false;
}

void PlayTimeLimit::save() {
    sinceSave_ = 0;
    SettingsStore::Batch b;
    // One batch, since the seconds mean nothing without their day. The cast drops the fraction:
    // 754.9 is stored as 754.
    b.setString(kDayKey, day).setInt(kSecondsKey, static_cast<int>(playedSeconds));
    engine().store().commit(b);
}

void PlayTimeLimit::onUpdate() {
    if (duplicate_) return;
    Engine& e = engine();
    if (showing()) {
        // Above whatever the scenes keep later, under the gate that closes it.
        Object* screen = e.findByPath(std::string("/") + kScreenName);
        e.bringKeptToFront(screen);
        if (Object* gate = e.findByPath(std::string("/") + ParentGatePanel::kObjectName)) e.bringKeptToFront(gate);
        fadeMusic();
        return;
    }
    // This also cancels a goodbye still waiting for a step to end at midnight; one already on
    // screen returned above and stays.
    if (day != today()) {  // a new day: a new count
        day = today();
        playedSeconds = 0;
        timeUp = false;
        save();
    }
    playedSeconds += e.deltaTime();
    if ((sinceSave_ += e.deltaTime()) >= kSaveEverySeconds) save();
    int limit = limitMinutes();
    // Time is counted above even with the limit off, so after 25 minutes of play, setting a limit
    // of 20 takes effect on the next update.
    if (limit <= 0) {
        timeUp = false;
        return;
    }
    // A limit of 10 is reached at 600 seconds. Testing timeUp first sets upAt once; otherwise the
    // grace period would restart every frame.
    if (!timeUp && playedSeconds >= limit * 60.0) {
        timeUp = true;
        upAt = e.time();
        Log::info("游戏时间到了：" + std::to_string(limit) + " 分钟");
        save();
    }
    if (timeUp && (!busy() || e.time() - upAt >= kGraceSeconds)) ShowGoodbye();
}

void PlayTimeLimit::ShowGoodbye() {
    Engine& e = engine();
    if (showing()) return;
    Object* root = e.createObject(kScreenName);
    root->rect().setSizeDelta({1920, 1080});
    e.keepAcrossLoads(root);
    auto* back = root->addComponent<Image>();
    back->sprite = Sprite("panel_dark");
    back->color = Color{1, 1, 1, 0.97f};
    root->addComponent<Button>();  // every tap stops here
    // The streamer waves goodbye: the look of one on screen (or left in a hidden panel).
    const SkeletonView* streamer = nullptr;
    // The last match wins. Views without data or a "happy" animation are passed over; with no
    // match, a heart picture stands in.
    for (auto* v : e.findAll<SkeletonView>())
        if (v->skeletonDataAsset && v->skeletonDataAsset->findAnimation("happy")) streamer = v;
    if (!streamer)
        if (auto* v = e.findAny<SkeletonView>(); v && v->skeletonDataAsset && v->skeletonDataAsset->findAnimation("happy"))
            streamer = v;
    Object* who = e.createObject("Streamer", root);
    who->rect().setAnchoredPosition({0, 120});
    who->rect().setSizeDelta({420, 520});
    if (streamer) {
        auto* view = who->addComponent<SkeletonView>();
        view->skeletonDataAsset = streamer->skeletonDataAsset;
        view->initialSkinName = streamer->skinName();
        view->startingAnimation = "happy";
        view->initialize();
        view->setAnimation(0, "happy", true);
    } else {
        who->addComponent<Image>()->sprite = Sprite("icon_heart");
    }
    Object* text = e.createObject("Text", root);
    text->rect().setAnchoredPosition({0, -240});
    text->rect().setSizeDelta({1500, 110});
    auto* t = text->addComponent<Text>();
    t->text = kGoodbye;
    t->fontSize = 72;
    t->color = Color{1, 1, 1, 1};
    // The grown-ups' way back: past the gate.
    Object* adult = e.createObject("Parents", root);
    adult->rect().setAnchoredPosition({820, -420});
    adult->rect().setSizeDelta({150, 150});
    adult->addComponent<Image>()->sprite = Sprite("btn_round");
    auto* b = adult->addComponent<Button>();
    b->onClick.addListener(this, [this] { Dismiss(); });
    adult->addComponent<ParentGate>();
    Object* lock = e.createObject("Icon", adult);
    lock->rect().setSizeDelta({90, 90});
    lock->addComponent<Image>()->sprite = Sprite("icon_lock");
    shownAt_ = e.time();
    music_.clear();
    for (auto* a : e.findAll<AudioSource>())
        if (a->loop && a->isPlaying()) music_.push_back({Ref<AudioSource>(a), a->volume});
    Log::info("游戏时间到了，再见");
}

void PlayTimeLimit::fadeMusic() {
    // Scaling starts from the recorded volume, as scaling the current one would compound each
    // frame: 0.5 seconds in, k is 0.75 and a volume of 0.8 becomes 0.6.
    double k = 1 - (engine().time() - shownAt_) / kFadeSeconds;
    for (auto& [source, volume] : music_) {
        if (!source) continue;
        if (k <= 0) source->stop();
        else source->setVolume(volume * static_cast<float>(k));
    }
    // The sources still present were stopped in the loop above, so putting their volumes back is
    // not heard.
    if (k <= 0) {
        for (auto& [source, volume] : music_)
            if (source) source->volume = volume;  // it plays at its own volume when started again
        music_.clear();
    }
}

void PlayTimeLimit::Dismiss() {
    Engine& e = engine();
    if (Object* screen = e.findByPath(std::string("/") + kScreenName)) e.destroy(screen);
    for (auto& [source, volume] : music_)
        if (source) {
            source->volume = volume;
            source->play();
        }
    music_.clear();
    // Grants a full limit again on the same day. timeUp has to be cleared too, or the next idle
    // update would bring the goodbye straight back.
    playedSeconds = 0;
    timeUp = false;
    save();
    Log::info("家长让游戏继续");
}

}  // namespace jl
