// The login screen's loading panels: shown once the login button has been pressed in this run, on
// this visit and every later one.
#pragma once

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class LoginManager : public Component {
    JL_COMPONENT(LoginManager)
public:
    static bool isLoginButtonClicked;  // = false // the login button was pressed in this run
    Ref<Object> loadingPanel;          // = none
    Ref<Object> loadingPanel2;         // = none
    Ref<Button> loginButton;           // = none

    void onStart() override;
    void OnSceneLoaded();

    template <class B>
    static void reflect(B& t) {
        t.staticField("isLoginButtonClicked", &LoginManager::isLoginButtonClicked)
            .field("loadingPanel", &LoginManager::loadingPanel)
            .field("loadingPanel2", &LoginManager::loadingPanel2)
            .field("loginButton", &LoginManager::loginButton)
            .op("OnSceneLoaded", &LoginManager::OnSceneLoaded);
    }

private:
    void OnLoginButtonClicked();
    void showLoadingPanels(bool show);
};

}  // namespace jl
