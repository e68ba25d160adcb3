#include "game/flow/LoginManager.h"

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(LoginManager)

bool LoginManager::isLoginButtonClicked = false;

namespace {
[[maybe_unused]] const bool resetRegistered = [] {
    onResetStatics([] { LoginManager::isLoginButtonClicked = false; });
    return true;
}();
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
    if (!isLoginButtonClicked) showLoadingPanels(false);
}

void LoginManager::showLoadingPanels(bool show) {
    if (loadingPanel) loadingPanel->setActive(show);
    if (loadingPanel2) loadingPanel2->setActive(show);
}

}  // namespace jl
