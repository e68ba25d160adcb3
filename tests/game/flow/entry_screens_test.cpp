// The entry screens and scene switching: the start flag, the login panels, the UI manager and the
// background music.
#include <gtest/gtest.h>

#include "engine/audio.h"
#include "support/host_fixture.h"
#include "engine/app_settings.h"
#include "game/flow/BackgroundMusicPlayer.h"
#include "game/flow/GameManager.h"
#include "game/flow/LoginManager.h"
#include "game/flow/SceneLoader.h"
#include "game/flow/UIManager.h"
#include "game/host/AreaAdMgr.h"

using namespace jl;
using jl::test::HostWorld;

namespace {

// Swaps in a fake web and a test address for the length of one test. The settings are shared by
// the whole process, so the destructor puts them back; otherwise later tests would inherit this
// address.
struct EntryWorld : HostWorld {
    std::shared_ptr<FakeWebRequests> web = std::make_shared<FakeWebRequests>();
    // Copied while the members are initialised, which is before the constructor body changes the
    // address.
    AppSettings saved = appSettings();
    EntryWorld() {
        e.setWeb(web);
        appSettings().ipEndpoint = "https://ip.example";
    }
    ~EntryWorld() { appSettings() = saved; }
};

TEST(SceneLoader, StartingAsksTheGateForTheCityAndTheHolidays) {
    EntryWorld w;
    w.scenes({"Entry"});
    w.e.createObject("Start")->addComponent<SceneLoader>();
    w.e.tick();
    EXPECT_EQ(w.web->urls(), std::vector<std::string>{"https://ip.example/getIp"});
    // The test makes no gate itself, so finding one shows that the loader created it, at the root
    // of the scene.
    AreaAdMgr* gate = w.e.findFirst<AreaAdMgr>();
    ASSERT_NE(gate, nullptr);
    EXPECT_TRUE(gate->gotSpecialDayInfo);
    EXPECT_EQ(gate->gameObject()->path(), "/AreaAdMgr");
}

TEST(SceneLoader, TheStartButtonStoresTheFlagAndLoadsTheGameScene) {
    EntryWorld w;
    w.scenes({"Entry", "Game"});
    auto* loader = w.e.createObject("Start")->addComponent<SceneLoader>();
    loader->targetSceneName = "Game";
    w.e.tick();
    EXPECT_FALSE(w.e.store().hasKey("HasClickedStartButton")) << "a first run has no flag";
    loader->StartGame();
    // Read before any further frame runs: the flag is stored at once, while the scene switch needs
    // the frames that follow.
    EXPECT_EQ(w.e.store().getInt("HasClickedStartButton", 0), 1);
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Game");
}

TEST(SceneLoader, AnUnknownTargetIsTheEnginesErrorAndTheEntryScreenStays) {
    EntryWorld w;
    w.scenes({"Entry"});
    auto* loader = w.e.createObject("Start")->addComponent<SceneLoader>();
    // Misspelt on purpose, so that it matches no registered scene.
    loader->targetSceneName = "Gmae";
    loader->StartGame();
    w.e.runFrames(2);
    EXPECT_EQ(w.sceneName(), "Entry");
    EXPECT_GE(w.log.count(LogLevel::Error), 1);
}

// The login screen, rebuilt on every load of "Login".
struct LoginWorld : HostWorld {
    // The builder sets these pointers anew on each load. A copy taken before reload() would point
    // at an object of the scene that is gone, so tests read them through the world each time.
    LoginManager* manager = nullptr;
    Object* panel = nullptr;
    Object* panel2 = nullptr;
    Button* button = nullptr;
    // Read while the scene is being built. The constructor already builds it once, so a change
    // made afterwards takes effect from the next reload().
    bool withPanel2 = true;
    LoginWorld() {
        e.registerScene("Login", [this](Engine& en, Scene&) {
            Object* root = en.createObject("Login");
            panel = en.createObject("Loading", root);
            panel2 = withPanel2 ? en.createObject("Loading2", root) : nullptr;
            Object* b = en.createObject("LoginButton", root);
            button = b->addComponent<Button>();
            manager = root->addComponent<LoginManager>();
            // The references are filled in before the tick that starts the manager, so it finds
            // them when it sets up the panels and the button.
            manager->loadingPanel = panel;
            manager->loadingPanel2 = panel2;
            manager->loginButton = button;
            return true;
        });
        e.loadSceneNow(0);
        e.tick();
    }
    // The load is only requested here; the two frames let the switch happen and the new manager
    // start.
    void reload() {
        e.loadScene("Login");
        e.runFrames(2);
    }
};

TEST(LoginManager, PanelsFollowTheLoginPressForTheRestOfTheRun) {
    LoginWorld w;
    EXPECT_FALSE(w.panel->activeSelf());
    EXPECT_FALSE(w.panel2->activeSelf());
    // Before a press, the scene callback must leave the panels hidden.
    w.manager->OnSceneLoaded();
    EXPECT_FALSE(w.panel->activeSelf());

    // The test adds no listener of its own, so whatever happens here comes from the one the
    // manager attached to its button.
    w.button->onClick.invoke();
    EXPECT_TRUE(LoginManager::isLoginButtonClicked);
    EXPECT_TRUE(w.panel->activeSelf());
    EXPECT_TRUE(w.panel2->activeSelf());
    EXPECT_TRUE(w.log.contains(LogLevel::Info, "用户已点击登录按钮，加载面板已显示"));

    // The panels and the manager are all new after this; only the static click flag carries the
    // press over into the rebuilt scene.
    w.reload();
    EXPECT_TRUE(w.panel->activeSelf()) << "shown again without another press";
    EXPECT_TRUE(w.panel2->activeSelf());
    w.manager->OnSceneLoaded();
    EXPECT_TRUE(w.panel->activeSelf());
}

TEST(LoginManager, MissingReferencesAreSkippedSilently) {
    HostWorld w;
    w.scenes({"Login"});
    Object* root = w.e.createObject("Login");
    auto* m = root->addComponent<LoginManager>();
    Object* panel = w.e.createObject("Loading", root);
    // The second panel and the button stay null. The one panel that is set must still be hidden,
    // so a missing reference may not cut the setup short.
    m->loadingPanel = panel;
    w.e.tick();
    EXPECT_FALSE(panel->activeSelf());
    m->OnSceneLoaded();
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
    EXPECT_EQ(w.log.count(LogLevel::Warning), 0);
}

TEST(UIManager, InstanceMakesOneManagerWhenTheSceneHasNone) {
    HostWorld w;
    w.scenes({"Game"});
    UIManager* m = UIManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject()->name(), "UIManager");
    // A second call returns the same manager, so the first one must have been registered when it
    // was made.
    EXPECT_EQ(UIManager::Instance(), m);
    int objects = 0;
    w.e.forEachRoot([&](Object& o) {
        objects += o.name() == "UIManager";
        return true;
    });
    EXPECT_EQ(objects, 1);
    m->ShowNotEnoughMoneyPopup();  // no popup: nothing
    EXPECT_EQ(w.log.count(LogLevel::Error), 0);
}

TEST(UIManager, TheFirstManagerRegistersAndADuplicateStaysWithoutTakingOver) {
    HostWorld w;
    w.scenes({"Game", "Shop"});
    Object* popup = w.e.createObject("Popup");
    popup->setActive(false);
    auto* first = w.e.createObject("UI")->addComponent<UIManager>();
    first->notEnoughMoneyPopup = popup;
    auto* second = w.e.createObject("UI2")->addComponent<UIManager>();
    EXPECT_EQ(UIManager::Instance(), first);
    // The duplicate is neither destroyed nor registered; it simply lives on beside the first.
    EXPECT_TRUE(second->alive());
    UIManager::Instance()->ShowNotEnoughMoneyPopup();
    EXPECT_TRUE(popup->activeSelf());

    // A scene load destroys the registered manager; the next scene's takes over.
    w.e.loadScene("Shop");
    w.e.runFrames(2);
    // Looks at the registration slot directly, because Instance() would fill an empty slot by
    // making a manager and so hide what is being checked.
    EXPECT_FALSE(UIManager::_instance());
    auto* shops = w.e.createObject("ShopUI")->addComponent<UIManager>();
    EXPECT_EQ(UIManager::Instance(), shops);
}

TEST(UIManager, InstanceLooksUpAnActiveManagerBeforeMakingOne) {
    HostWorld w;
    w.scenes({"Game"});
    Object* inactive = w.e.createObject("Later");
    inactive->setActive(false);
    auto* placed = inactive->addComponent<UIManager>();  // not created yet: registers nothing
    inactive->setActive(true);
    // Empties the slot so that Instance() has to search the scene. Had it created a manager
    // straight away, the result would differ from the placed one.
    UIManager::_instance() = nullptr;
    EXPECT_EQ(UIManager::Instance(), placed);
}

// The game scene: a game manager with its loading panels, and the return-to-home button.
struct GameWorld : HostWorld {
    // Both point into the latest build of the scene. The constructor only registers the builder,
    // so a test can prepare the store before the first load.
    Object* panel = nullptr;
    Object* panel2 = nullptr;
    GameWorld() {
        e.registerScene("Game", [this](Engine& en, Scene&) {
            Object* root = en.createObject("Canvas");
            panel = en.createObject("Loading", root);
            panel2 = en.createObject("Loading2", root);
            auto* gm = en.createObject("Manager", root)->addComponent<GameManager>();
            gm->loadingPanel = panel;
            gm->loadingPanel2 = panel2;
            en.createObject("UI", root)->addComponent<UIManager>();
            return true;
        });
    }
};

TEST(UIManager, ReturnShouYeDeletesTheStartFlagAndTheReloadHidesThePanels) {
    GameWorld w;
    // Stored before the load, because the game manager decides from this flag whether its panels
    // stay up.
    w.e.store().setInt("HasClickedStartButton", 1);
    w.e.loadSceneNow(0);
    w.e.tick();
    EXPECT_TRUE(w.panel->activeSelf());
    UIManager::Instance()->ReturnShouYe();
    // The key is gone as soon as the call returns, ahead of the reload, so the next game manager
    // starts without it.
    EXPECT_FALSE(w.e.store().hasKey("HasClickedStartButton"));
    w.e.runFrames(10);
    // The builder has run again by now, so these are the new scene's panels and not the ones
    // checked above.
    EXPECT_FALSE(w.panel->activeSelf());
    EXPECT_FALSE(w.panel2->activeSelf());
}

TEST(BackgroundMusicPlayer, LoopsTheClipUntilStopped) {
    HostWorld w;
    w.scenes({"Game"});
    Object* o = w.e.createObject("Music");
    auto* source = o->addComponent<AudioSource>();
    auto* player = o->addComponent<BackgroundMusicPlayer>();
    // Set before the first tick, since that is when the player looks for its source and starts the
    // clip.
    player->backgroundMusic = AudioClip("bgm");
    w.e.tick();
    EXPECT_EQ(player->audioSource.get(), source);
    EXPECT_EQ(source->clip.name, "bgm");
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->isPlaying());
    player->StopBackgroundMusic();
    // The extra frames show that a looping clip stays stopped and is not started again by a later
    // update.
    w.e.runFrames(30);
    EXPECT_FALSE(source->isPlaying());
}

TEST(BackgroundMusicPlayer, NoClipIsAWarningAndSilence) {
    HostWorld w;
    w.scenes({"Game"});
    Object* o = w.e.createObject("Music");
    auto* source = o->addComponent<AudioSource>();
    auto* player = o->addComponent<BackgroundMusicPlayer>();
    w.e.tick();
    EXPECT_TRUE(w.log.contains(LogLevel::Warning, "Background music is not assigned!"));
    EXPECT_FALSE(source->isPlaying());
    // Stopping must also be harmless when nothing ever played.
    player->StopBackgroundMusic();
}

TEST(BackgroundMusicPlayer, NoAudioSourceIsAnErrorNotACrash) {
    HostWorld w;
    w.scenes({"Game"});
    Object* o = w.e.createObject("Music");
    auto* player = o->addComponent<BackgroundMusicPlayer>();
    player->backgroundMusic = AudioClip("bgm");
    w.e.tick();
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
    player->StopBackgroundMusic();  // nothing to stop
    // Still one error: the stop adds no second report about the missing source.
    EXPECT_EQ(w.log.count(LogLevel::Error), 1);
}

}  // namespace
