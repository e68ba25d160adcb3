/*
 * Opens the Policy scene after a delay when m_index is 0; agreeing loads AgreedScene.
 */
#include "host/VivoStart.h"

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(VivoStart)

void VivoStart::onStart() {
    if (m_index == 0) invoke("OpenPolicy", [this] { OpenPolicy(); }, PolicyDelay);
}

void VivoStart::OpenPolicy() { engine().loadScene("Policy"); }

void VivoStart::Agree() {
    // Logged before the output is switched off, or the line would be lost.
    Log::info("用户同意隐私政策");
    Log::setOutputEnabled(false);
    engine().loadScene(AgreedScene);
}

void VivoStart::Refuse() {}

}  // namespace jl
