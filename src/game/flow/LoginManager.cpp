/*
 * Wires the login button and switches both loading panels from one static flag, which outlives the
 * component, so a later visit to the screen shows them at once.
 */
#include "game/flow/LoginManager.h"

#include "engine/engine.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

JL_REGISTER(LoginManager)

bool LoginManager::isLoginButtonClicked = false;

namespace {
const StaticReset staticsReset{[] { LoginManager::isLoginButtonClicked = false; }};
}  // namespace

void LoginManager::onStart() {
    if (loginButton) loginButton->onClick.addListener(this, [this] { OnLoginButtonClicked(); });
    showLoadingPanels(isLoginButtonClicked);
}

void LoginManager::OnLoginButtonClicked() {
    isLoginButtonClicked = true;
    showLoadingPanels(true);
    Log::info("用户已点击登录按钮，加载面板已显示");
}

void LoginManager::OnSceneLoaded() {
    // Hides only while no press is recorded; once the flag is set, the panels stay as they are.
    if (!isLoginButtonClicked) showLoadingPanels(false);
}

void LoginManager::showLoadingPanels(bool show) {
    if (loadingPanel) loadingPanel->setActive(show);
    if (loadingPanel2) loadingPanel2->setActive(show);
}

}  // namespace jl
