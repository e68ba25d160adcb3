// The game's own scenes (assets/scenes) in an engine of the test, played as a finger plays them:
// every tap and drag goes down at a world point and reaches whatever the hit test finds on top.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/math.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "scene/scene_file.h"

namespace jl::test {

// A finger pressed at `from`, moved in `steps` frames to `to`, held `holdFrames`, released there.
inline void fingerDrag(Engine& e, Vec2 from, Vec2 to, int steps = 10, int holdFrames = 0) {
    e.input().queuePointerDown(from);
    e.tick();
    for (int i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps);
        e.input().queuePointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        e.tick();
    }
    e.runFrames(holdFrames);
    e.input().queuePointerUp(to);
    e.tick();
}

class GameSceneTest : public ::testing::Test {
protected:
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(DateTime{2024, 2, 4, 10, 0, 0}, 480);
    ScopedDeviceClock scopedClock{clock};
    Engine e;

    GameSceneTest() {
        resetStatics();
        installMessageDispatcher(e);
        std::vector<std::string> errors;
        registerSceneDirectory(e, std::string(JL_SOURCE_DIR) + "/assets/scenes", &errors);
        for (auto& err : errors) ADD_FAILURE() << err;
    }
    ~GameSceneTest() override {
        resetStatics();
    }

    void load(const std::string& name) {
        e.loadScene(name);
        e.runFrames(2);
    }
    Object* at(const std::string& path) {
        Object* o = e.findByPath(path);
        if (!o) ADD_FAILURE() << "no object " << path;
        return o;
    }
    static Vec2 centre(const Object* o) {
        auto c = o->rect().worldCorners();
        return {(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
    }
    // A finger down and up at a world point within one frame; what the hit test pressed.
    Object* tapAt(Vec2 p) {
        e.input().queuePointerDown(p);
        e.tick();
        Object* hit = e.input().pressedObject();
        e.input().queuePointerUp(p);
        e.tick();
        return hit;
    }
    // A tap at the centre of `path`; fails the test when the finger would hit something else there.
    Object* tap(const std::string& path) {
        Object* o = at(path);
        if (!o) return nullptr;
        Object* hit = tapAt(centre(o));
        EXPECT_EQ(hit, o) << "a tap on " << path << " hit " << (hit ? hit->path() : std::string("nothing"));
        return hit;
    }
    // Two taps on the same spot in quick succession (two frames apart), as an impatient child does.
    void doubleTap(const std::string& path) {
        Object* o = at(path);
        if (!o) return;
        Vec2 p = centre(o);
        for (int i = 0; i < 2; ++i) {
            e.input().queuePointerDown(p);
            e.input().queuePointerUp(p);
            e.tick();
        }
    }
    void dragAt(Vec2 from, Vec2 to, int steps = 10, int holdFrames = 0) { fingerDrag(e, from, to, steps, holdFrames); }
    void drag(const std::string& path, Vec2 to, int steps = 10, int holdFrames = 0) {
        if (Object* o = at(path)) dragAt(centre(o), to, steps, holdFrames);
    }
    int coins() { return e.store().getInt("CurrentCoins", 1000); }
};

}  // namespace jl::test
