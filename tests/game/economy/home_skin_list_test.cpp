// The skin shop's list in the game's Home, played by a finger: its last skins lie beyond its right
// edge until a swipe or the wheel brings them in, and a swipe that starts on a skin previews nothing.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/random.h"
#include "platform/headless/driver.h"
#include "scene/reflect.h"
#include "scene/scene_file.h"

using namespace jl;

namespace {

const std::string kList = "/Canvas/Panels/Skins/Box/Scroll";
const std::string kSkins = kList + "/Content/";

// The game's Home on a fresh store, the day's sign-in closed and the skin shop open.
struct Home {
    Engine engine;
    std::ostringstream out;
    std::unique_ptr<Driver> driver;
    Home() {
        resetStatics();
        Random::seed(1);
        std::vector<std::string> errors;
        EXPECT_TRUE(registerSceneDirectory(engine, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors));
        installMessageDispatcher(engine);
        driver = std::make_unique<Driver>(engine, out);
        EXPECT_TRUE(driver->setNow("2024-02-04T10:00:00+08:00"));
        std::string err;
        EXPECT_TRUE(driver->start("Home", &err)) << err;
        EXPECT_EQ(run("tap /AdMore/签到/Close\nwait 0.5\ntap /Canvas/Hub/Skins\nwait 0.4"), 0) << out.str();
    }
    ~Home() {
        driver.reset();
        resetStatics();
    }
    int run(const std::string& script) {
        out.str("");
        return driver->runScript(script);
    }
    Json get(const std::string& ref) {
        std::string err;
        auto v = driver->read(ref, &err);
        EXPECT_TRUE(v) << err;
        return v ? *v : Json();
    }
};

TEST(HomeSkinList, TheLastSkinsAreOutOfReachUntilASwipeOrTheWheelBringsThemIn) {
    struct Case {
        const char* how;
        std::string input;
    } cases[] = {
        {"a quick swipe that starts on a skin", "swipe " + kSkins + "p2_chef to " + kSkins + "p1_bunny 0.2\nwait 2"},
        {"a slow drag that ends past the list", "swipe " + kSkins + "p1_bunny to -900,50 2"},
        {"the wheel", "wheel " + kList + " 8"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.how);
        Home home;
        EXPECT_EQ(home.run("tap " + kSkins + "p2_fox"), 1);
        EXPECT_NE(home.out.str().find("a finger at the centre of " + kSkins + "p2_fox hits nothing"), std::string::npos)
            << home.out.str();
        EXPECT_EQ(home.run(c.input), 1) << home.out.str();  // (the status stays 1 from the tap above)
        EXPECT_EQ(home.out.str().find("error"), std::string::npos) << home.out.str();
        EXPECT_EQ(home.get(kList + ".ScrollView.horizontalNormalizedPosition"), 1);
        EXPECT_EQ(home.get("/Canvas/Panels/Skins/Box/Save.active"), false);  // the swipe previewed nothing
        home.run("tap " + kSkins + "p2_fox");
        EXPECT_EQ(home.out.str().find("error"), std::string::npos) << home.out.str();
        EXPECT_EQ(home.get("/Canvas/Panels/Skins/Box/Stage/Player2.skin"), "p2_fox");
        EXPECT_EQ(home.get("/Canvas/Panels/Skins/Box/Save.active"), true);
    }
}

TEST(HomeSkinList, SwipingBackBringsTheFirstSkinsInAgainAndATapStillPreviewsOne) {
    Home home;
    home.run("wheel " + kList + " 8\nswipe " + kSkins + "p2_panda to 900,50 0.5\nwait 2\ntap " + kSkins + "p1_cat");
    EXPECT_EQ(home.driver->exitStatus(), 0) << home.out.str();
    EXPECT_EQ(home.get(kList + ".ScrollView.horizontalNormalizedPosition"), 0);
    EXPECT_EQ(home.get("/Canvas/Panels/Skins/Box/Stage/Player1.skin"), "p1_cat");
}

}  // namespace
