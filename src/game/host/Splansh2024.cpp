/*
 * Chooses on start between asking again, hiding and the delayed first showing. Two static flags
 * carry that choice across scene loads, so they outlive any one splash object.
 */
#include "game/host/Splansh2024.h"

#include "engine/engine.h"
#include "game/host/VivoStart.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(Splansh2024)

bool Splansh2024::isNoFirst = false;
bool Splansh2024::askAgain = false;

namespace {
const StaticReset staticsReset{[] {
    Splansh2024::isNoFirst = false;
    Splansh2024::askAgain = false;
}};
}  // namespace

void Splansh2024::AskConsentAgain() {
    // Set before the load, because the new splash reads it in onStart.
    askAgain = true;
    engine().loadScene("Splash");
}

void Splansh2024::onStart() {
    Log::setOutputEnabled(false);
    // Tested before isNoFirst, which would otherwise hide the splash on a repeat visit and lose
    // the question.
    if (askAgain) {
        askAgain = false;
        isNoFirst = true;
        Ref<Object> policy = gameObject()->findChild("policy");
        policy.setFieldName("policy");
        policy->setActive(true);
        return;
    }
    if (isNoFirst) {
        gameObject()->setActive(false);
        return;
    }
    // Marked before the delay, so leaving within the three seconds still counts as shown.
    isNoFirst = true;
    startRoutine(ShowPolicy());
}

Routine Splansh2024::ShowPolicy() {
    co_await WaitSeconds(PolicyDelay);
    Ref<Object> policy = gameObject()->findChild("policy");
    policy.setFieldName("policy");
    if (VivoStart::agreed()) {
        // Answered at an earlier start: straight on, as the answer said.
        if (auto* consent = policy->getComponent<VivoStart>()) consent->Agree();
        else engine().loadScene(VivoStart::AgreedScene);
        co_return;
    }
    policy->setActive(true);
}

}  // namespace jl
