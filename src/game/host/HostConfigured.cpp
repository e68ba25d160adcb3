/*
 * Routes the elements' requests through callHost; askHost puts the object's name first and the
 * callback second, so the host knows where to answer.
 */
#include "game/host/HostConfigured.h"

#include "engine/log.h"
#include "engine/ui.h"
#include "game/host/host_call.h"

namespace jl {

void HostConfigured::ShowAD(const std::string& method) { callHost(method); }

void HostConfigured::ShowAD(const std::string& method, const std::string& a, const std::string& b,
                            const std::string& c) {
    callHost(method, {a, b, c});
}

void HostConfigured::askHost(const std::string& method, const std::string& callback, const std::string& testValue) {
    ShowAD(method, gameObject()->name(), callback, testValue);
}

void HostConfigured::hide() {
    Log::info("隐藏" + gameObject()->name());
    gameObject()->setActive(false);
}

void HostToggle::onEnabled() {
    sendSetting();
    // The setting call repeats on each activation, but the listener is added once; otherwise one
    // press would run onPressed once per past activation.
    if (FirstEnable) return;
    FirstEnable = true;
    if (auto* button = getComponent<Button>()) button->onClick.addListener(this, [this] { onPressed(); });
}

void HostToggle::answer(const std::string& value) {
    if (value == Hidden) hide();
}

}  // namespace jl
