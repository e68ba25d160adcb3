// A recorded session: input handed to the recorder is played through the driver and written as a
// script; that script, replayed in a fresh game, ends in the same state, which it checks itself.
#include "platform/headless/recorder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/random.h"
#include "engine/settings_store.h"
#include "platform/headless/driver.h"
#include "support/driver_fixture.h"

using namespace jl;

namespace {

struct Game {
    std::ostringstream out;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;
    Game() {
        resetStatics();
        Random::seed(5);
        engine = std::make_unique<Engine>();
        registerDriverScenes(*engine);
        installDriverDispatcher(*engine);
        driver = std::make_unique<Driver>(*engine, out);
        EXPECT_TRUE(driver->setNow("2024-02-04T10:00:00+08:00"));
        std::string err;
        EXPECT_TRUE(driver->start("DrvMain", &err)) << err;
    }
    ~Game() {
        driver.reset();
        engine.reset();
    }
    DrvCounter& counter() { return *engine->findAny<DrvCounter>(); }
};

// Records a session: taps on OK (one that slides a little before it lifts), a drag, a key, a wheel
// turn while a finger is down (which the driver cannot give: left out), a finger still down at the
// end, and a stored text with spaces and quotes (written by the test: the fixture game writes none).
std::string recordSession(int* clicks) {
    Game g;
    std::ostringstream script;
    SessionRecorder::Start start{"tests/fixtures/scenes/driver", "DrvMain", 5, "2024-02-04T10:00:00+08:00"};
    SessionRecorder rec(*g.driver, *g.engine, script, start);
    auto idle = [&](int frames) {
        for (int i = 0; i < frames; ++i) rec.step();
    };
    idle(10);
    rec.pointerDown({800, -450});
    idle(3);
    rec.pointerUp({803, -452});
    while (rec.waiting()) rec.step();
    idle(7);
    rec.pointerDown({-400, 0});
    rec.pointerMove({0, 0});
    rec.wheel({0, 0}, 2);
    rec.pointerMove({400, 0});
    rec.pointerUp({400, 0});
    rec.key("Z");
    idle(20);
    g.engine->store().setString("note", "two words \"quoted\"");
    rec.pointerDown({800, -450});
    rec.finish();
    *clicks = g.counter().clicks;
    return script.str();
}

TEST(SessionRecorder, ItsScriptReplaysToTheStateTheSessionEndedIn) {
    int clicks = 0;
    std::string script = recordSession(&clicks);
    EXPECT_GE(clicks, 1) << script;
    EXPECT_EQ(script.rfind("# args: --scenes tests/fixtures/scenes/driver --scene DrvMain --seed 5 --now "
                           "2024-02-04T10:00:00+08:00 --no-host-app\n", 0), 0u) << script;
    for (const char* line : {"\ntouch 800.00,-450.00\n", "\nmove 803.00,-452.00\nrelease\n", "\nkey Z\n",
                             "\nexpect-pref note text \"two words \\\"quoted\\\"\"\n", "\nexpect-scene DrvMain\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line << "\n" << script;
    EXPECT_EQ(script.find("wheel"), std::string::npos) << "no wheel while a finger is down";

    Game replay;
    replay.engine->store().setString("note", "two words \"quoted\"");
    EXPECT_EQ(replay.driver->runScript(script), 0) << replay.out.str() << "\n" << script;
    EXPECT_EQ(replay.counter().clicks, clicks);
}

TEST(SessionRecorder, AReplayThatEndsElsewhereFails) {
    int clicks = 0;
    std::string script = recordSession(&clicks);
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"another stored value", "text \"two words", "text \"three words"},
        {"a value too many", "expect-prefs ", "setpref extra int 1\nexpect-prefs "},
        {"another scene", "expect-scene DrvMain", "scene DrvOther\nexpect-scene DrvMain"},
    };
    for (auto& c : cases) {
        std::string changed = script;
        auto at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        changed.replace(at, c.from.size(), c.to);
        Game replay;
        replay.engine->store().setString("note", "two words \"quoted\"");
        EXPECT_EQ(replay.driver->runScript(changed), 1) << c.what;
        EXPECT_NE(replay.out.str().find("\"expect\":"), std::string::npos) << c.what << ": " << replay.out.str();
    }
}

}  // namespace
