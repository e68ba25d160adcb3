#include "game/host/VivoStart.h"

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(VivoStart)

void VivoStart::onStart() {
    if (m_index == 0) invoke("OpenPolicy", [this] { OpenPolicy(); }, PolicyDelay);
}

void VivoStart::OpenPolicy() { engine().loadScene("Policy"); }

bool VivoStart::agreed() { return engine().store().getInt(ConsentKey, 0) == 1; }

void VivoStart::Agree() {
    Log::info("用户同意隐私政策");
    engine().store().setInt(ConsentKey, 1);
    Log::setOutputEnabled(false);
    engine().loadScene(AgreedScene);
}

void VivoStart::Refuse() {
    // A refusal withdraws an earlier yes: the question comes back at the next start.
    if (engine().store().hasKey(ConsentKey)) engine().store().deleteKey(ConsentKey);
}

}  // namespace jl
