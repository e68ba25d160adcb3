// The consent question is asked once: the answer is kept across starts, a yes goes straight on
// next time, the parents' drawer asks again, and a refusal brings the question back.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "platform/sqlite/sqlite_store.h"
#include "game/host/ShowAD.h"
#include "game/host/VivoStart.h"
#include "scene/scene_file.h"

using namespace jl;
namespace fs = std::filesystem;

namespace {

// One start of the game on a store file that outlives it.
struct Start {
    Engine e;
    LogCapture log;
    explicit Start(const fs::path& store) {
        resetStatics();
        e.setStore(SqliteStore::open(store.string()));
        installMessageDispatcher(e);
        std::vector<std::string> errors;
        registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors);
        e.loadSceneNow(e.sceneIndex("Splash"));
    }
    ~Start() {
        resetStatics();
        Log::setOutputEnabled(true);
    }
    bool consentShown() { return e.findByPath("/Canvas/Splash/policy")->activeInHierarchy(); }
    VivoStart* consent() { return e.findByPath("/Canvas/Splash/policy")->getComponent<VivoStart>(); }
    std::string scene() { return e.activeScene()->name; }
};

TEST(Consent, AskedOnceKeptAcrossStartsAndAskedAgainFromTheDrawer) {
    fs::path dir = fs::path(JL_BINARY_DIR) / "consent_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path store = dir / "store.db";
    {
        Start s(store);
        s.e.runSeconds(3.1);
        ASSERT_TRUE(s.consentShown());
        s.consent()->Refuse();
        s.e.runSeconds(1);
        EXPECT_TRUE(s.consentShown()) << "a refusal answers nothing: the question stays";
        EXPECT_FALSE(s.e.store().hasKey(VivoStart::ConsentKey));
        s.consent()->Agree();
        s.e.runFrames(2);
        EXPECT_EQ(s.scene(), "Home");
        EXPECT_EQ(s.e.store().getInt(VivoStart::ConsentKey, 0), 1);
    }
    {
        Start s(store);
        s.e.runSeconds(2.9);
        EXPECT_FALSE(s.consentShown());
        s.e.runSeconds(0.3);
        s.e.runFrames(2);
        EXPECT_EQ(s.scene(), "Home") << "the stored yes goes straight on";
        // The drawer asks again: the splash with its question at once.
        s.e.findByPath("/Canvas/DrawerClip/Drawer")->getComponent<ShowAD>()->ShowConsent();
        s.e.runFrames(3);
        EXPECT_EQ(s.scene(), "Splash");
        EXPECT_TRUE(s.consentShown());
        s.consent()->Refuse();
        EXPECT_FALSE(s.e.store().hasKey(VivoStart::ConsentKey)) << "a refusal withdraws the yes";
    }
    {
        Start s(store);
        s.e.runSeconds(3.1);
        EXPECT_TRUE(s.consentShown()) << "withdrawn: asked again at the next start";
        EXPECT_EQ(s.scene(), "Splash");
    }
}

}  // namespace
