/*
 * Shows the "policy" child after a delay on the first start; later starts only hide the object, as
 * the static flag outlives each component.
 */
#include "host/Splansh2024.h"

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(Splansh2024)

bool Splansh2024::isNoFirst = false;

namespace {
[[maybe_unused]] const bool resetRegistered = [] {
    // After a statics reset, the next start counts as the first again.
    onResetStatics([] { Splansh2024::isNoFirst = false; });
    return true;
}();
}  // namespace

void Splansh2024::onStart() {
    Log::setOutputEnabled(false);
    if (isNoFirst) {
        gameObject()->setActive(false);
        return;
    }
    isNoFirst = true;
    startRoutine(ShowPolicy());
}

Routine Splansh2024::ShowPolicy() {
    co_await WaitSeconds(PolicyDelay);
    Ref<Object> policy = gameObject()->findChild("policy");
    policy.setFieldName("policy");
    policy->setActive(true);
}

}  // namespace jl
