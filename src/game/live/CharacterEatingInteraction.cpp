/*
 * Runs the eating show frame by frame: it settles the viewer's request once, looks for a tray
 * jelly touching the active target area and starts one eat cycle per bite. currenyJellyList is the
 * shared state: start fills it, the touch search reads it, RemoveJellyFromInteraction shortens it,
 * and once it is empty isOver follows after a delay. isTrigger ties the update to the eating
 * routine, which lowers it when the character idles again.
 */
#include "game/live/CharacterEatingInteraction.h"

#include <algorithm>

#include "game/economy/Ledger.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

namespace {
const char* const kOverRule = "-------------------------------";  // 31

void logOver(bool isOver) { Log::info(format("{0}{1}", isOver, kOverRule)); }
}  // namespace

Ref<CharacterEatingInteraction> CharacterEatingInteraction::Instance() {
    return registeredInstance<CharacterEatingInteraction>();
}

void CharacterEatingInteraction::onCreated() {
    if (!claimInstance(*this)) duplicate_ = true;  // gone at the end of the frame; must not run a show meanwhile
}

void CharacterEatingInteraction::onDestroyed() { releaseInstance(*this); }

std::shared_ptr<CharacterAnimationSet> CharacterEatingInteraction::currentSetOrNull() const {
    if (!character || !character->characterSkinController) return nullptr;
    return character->characterSkinController->GetCurrentAnimationSet();
}

// The reference does not keep the set alive, so fetch it anew after a wait instead of holding it
// across a co_await.
const CharacterAnimationSet& CharacterEatingInteraction::currentAnimSet() const {
    return need(character->characterSkinController->GetCurrentAnimationSet(), "currentAnimSet");
}

void CharacterEatingInteraction::onStart() {
    if (duplicate_) return;
    character->skeletonView->setAnimation(0, currentAnimSet().readyToEat, true);
    // Appends, so jellies already in the list stay ahead of these, and the front one is compared
    // with the request.
    currenyJellyList.insert(currenyJellyList.end(), jellyList.begin(), jellyList.end());
    const JellyHolderData& request = need(requestPopupJelly->jellyRequestData, "jellyRequestData");
    jellySprite = request.JellySprite;
    ToppingSprite = request.ToppingSprite;
}

void CharacterEatingInteraction::checkRequest() {
    // Set before any test, so an empty tray or a mismatch also uses up the single comparison.
    isReward = true;
    if (currenyJellyList.empty()) return;
    const Ref<JellyCtrl>& first = currenyJellyList.front();
    if (jellySprite == first->Jelly->sprite && ToppingSprite == first->Topping->sprite) {
        Log::info("获取奖励-----------------------------");
        // Cheered only once stored: a child never sees coins that are not kept.
        if (ledger().paid(Purse::Coins, "viewer's wish", ledger().prices().requestMatched, {}, gameObject()))
            onRequestMatched.invoke();
    } else {
        Log::info("没有奖励！！！！！-----------------------------");
    }
}

void CharacterEatingInteraction::onUpdate() {
    if (duplicate_) return;
    // Must come before the bite below: biting changes the jelly's picture, and the request is
    // matched against the finished one.
    if (!isReward) checkRequest();

    JellyCtrl* touching = GetTouchingJelly(currentTarget(), currenyJellyList);
    Log::info(touching ? "True" : "False");
    if (touching && !isTrigger) {
        // Raised before the routine starts, because the routine lowers it at its end; a jelly
        // still on the target by then is bitten again.
        isTrigger = true;
        startRoutine(WaitForEatingAnimation());
        touching->InteractWithJelly();
    }

    if (currenyJellyList.empty()) {
        startRoutine(WaitForNext(kShowEndDelay));
        logOver(isOver);
    }
}

Object& CharacterEatingInteraction::currentTarget() {
    return characterTransform->activeInHierarchy() ? *characterTransform.get() : *characterTransform2.operator->();
}

bool CharacterEatingInteraction::IsOnTarget(JellyCtrl& jelly) {
    return GetTouchingJelly(currentTarget(), {Ref<JellyCtrl>(&jelly)}) != nullptr;
}

// The first jelly in list order with a corner inside the target's box wins, edges included: with a
// box from 0 to 100 on both axes, a corner at (100, 40) counts. The box is built from two opposite
// corners, so it fits a target that is not rotated.
JellyCtrl* CharacterEatingInteraction::GetTouchingJelly(Object& target, const std::vector<Ref<JellyCtrl>>& jellies) {
    const auto area = target.rect().worldCorners();  // bottom-left, top-left, top-right, bottom-right
    const float minX = area[0].x, maxX = area[2].x, minY = area[0].y, maxY = area[2].y;
    // By index: a bite below may shrink the list, but only after the search has ended.
    for (size_t i = 0; i < jellies.size(); ++i) {
        JellyCtrl* jelly = jellies[i].get();
        if (!jelly) {
            Log::warning("果冻没有 RectTransform，已跳过");
            continue;
        }
        for (const Vec3& c : jelly->rect().worldCorners())
            if (c.x >= minX && c.x <= maxX && c.y >= minY && c.y <= maxY) return jelly;
    }
    return nullptr;
}

void CharacterEatingInteraction::PlayRandomAfterEatAnim() {
    const CharacterAnimationSet& set = currentAnimSet();
    int i = Random::range(0, static_cast<int>(set.afterEatAnims.size()));
    const std::string& name = at(set.afterEatAnims, i, "afterEatAnims");
    character->skeletonView->setAnimation(0, name, false);
    Log::info("播放动画: " + name);
}

Routine CharacterEatingInteraction::WaitForEatingAnimation() {
    character->skeletonView->setAnimation(0, currentAnimSet().eatingAnim, false);
    // A track with nothing on it has nothing left to play: waiting for it would end the show's bites.
    for (;;) {
        AnimationState* state = character->skeletonView->state();
        TrackEntry* entry = state ? state->getCurrent(0) : nullptr;
        if (!entry || entry->isComplete()) break;
        co_await WaitFrame();
    }
    PlayRandomAfterEatAnim();
    co_await WaitSeconds(kReactionSeconds);
    // Looked up again after the pause, so the idle belongs to the set in use by now.
    character->skeletonView->setAnimation(0, currentAnimSet().idle, true);
    isTrigger = false;
}

Routine CharacterEatingInteraction::WaitForNext(float time) {
    co_await WaitSeconds(time);
    isOver = true;
    logOver(isOver);
}

// An unknown jelly is ignored, so removing one twice does no harm. A destroyed jelly left in the
// list is skipped by the touch search but still keeps the list from being empty, which holds back
// the show's end.
void CharacterEatingInteraction::RemoveJellyFromInteraction(JellyCtrl* jelly) {
    auto it = std::find_if(currenyJellyList.begin(), currenyJellyList.end(),
                           [jelly](const Ref<JellyCtrl>& j) { return j.get() == jelly; });
    if (it == currenyJellyList.end()) return;
    currenyJellyList.erase(it);
    Log::info("Jelly removed from interaction list.");
}

JL_REGISTER(CharacterEatingInteraction)

}  // namespace jl
