// Drags in the game scene that end anywhere, the letterbox bars of a phone wider than 16:9 included:
// what a child drags stays inside the canvas, a tray jelly dropped off the streamer goes back to its
// place on the tray, and the show still ends.
#include <gtest/gtest.h>

#include "support/game_scene_fixture.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/workshop/MakeJellyController.h"

using namespace jl;

namespace {

class DropsTest : public test::GameSceneTest {
protected:
    void SetUp() override {
        e.store().setInt("HasClickedStartButton", 1);
        load("1");
        tap("/Canvas/Loading/Play");
        e.runSeconds(0.6);
    }
    void openLive() {
        e.findAny<MakeJellyController>()->isCompelete = true;
        e.runSeconds(2.1);
        ASSERT_TRUE(at("/Canvas/Live")->activeInHierarchy());
        e.runSeconds(3);  // the request popup has gone
    }
    bool insideCanvas(const std::string& path) {
        auto canvas = at("/Canvas")->rect().worldCorners();
        for (const Vec3& c : at(path)->rect().worldCorners())
            if (c.x < canvas[0].x - 1e-3f || c.x > canvas[2].x + 1e-3f || c.y < canvas[0].y - 1e-3f || c.y > canvas[2].y + 1e-3f)
                return false;
        return true;
    }
};

// Beyond the canvas's 1920 x 1080: the bars of a 21:9 phone reach x = ±1260.
const Vec2 kOutside[] = {{1250, 0}, {-1250, 100}, {0, 700}, {300, -800}, {-1250, 700}, {5000, -5000}};

TEST_F(DropsTest, ATrayJellyDroppedOffTheStreamerGoesBackToItsPlace) {
    openLive();
    const std::string jelly = "/Canvas/Live/Tray/Jelly1";
    Vec2 place = at(jelly)->rect().anchoredPosition();
    std::vector<Vec2> drops(std::begin(kOutside), std::end(kOutside));
    drops.push_back({-700, -300});  // inside the canvas, away from the streamer
    for (Vec2 to : drops) {
        SCOPED_TRACE(std::to_string(to.x) + "," + std::to_string(to.y));
        drag(jelly, to);
        EXPECT_TRUE(insideCanvas(jelly));
        EXPECT_EQ(at(jelly)->rect().anchoredPosition(), place);
        // While the finger is still down outside, the jelly waits at the canvas's edge.
        e.input().queuePointerDown(centre(at(jelly)));
        e.tick();
        e.input().queuePointerMove(to);
        e.tick();
        EXPECT_TRUE(insideCanvas(jelly));
        e.input().queuePointerUp(to);
        e.tick();
    }
}

TEST_F(DropsTest, JelliesDroppedAnywhereAreAllEatenAndTheShowEnds) {
    openLive();
    auto* show = e.findAny<CharacterEatingInteraction>();
    Vec2 target = centre(at("/Canvas/Live/Stage/Player1/Target"));
    for (int i = 0; i < 3; ++i) {
        std::string jelly = "/Canvas/Live/Tray/Jelly" + std::to_string(i);
        drag(jelly, kOutside[i]);  // first off the canvas, then onto the streamer
        drag(jelly, target);
        e.runSeconds(8);
        EXPECT_FALSE(at(jelly)->activeInHierarchy());
    }
    e.runSeconds(5.5);
    EXPECT_TRUE(show->isOver);
    EXPECT_TRUE(at("/Canvas/Finished")->activeInHierarchy());
}

TEST_F(DropsTest, TheFanDroppedOnTheBarsStaysInsideTheCanvas) {
    e.findAny<MakeJellyController>()->SetButtonStep(MakeJellyController::ButtonStep::冷却);
    e.runFrames(2);
    const std::string fan = "/Canvas/Workshop/FanStage/Fan";
    ASSERT_TRUE(at(fan)->activeInHierarchy());
    // Held by its lower right part: in the top left corner the home button covers its middle.
    auto grip = [&] {
        auto c = at(fan)->rect().worldCorners();
        return Vec2{c[0].x + (c[2].x - c[0].x) * 0.8f, c[0].y + (c[2].y - c[0].y) * 0.2f};
    };
    for (Vec2 to : kOutside) {
        SCOPED_TRACE(std::to_string(to.x) + "," + std::to_string(to.y));
        dragAt(grip(), to);
        EXPECT_TRUE(insideCanvas(fan));
    }
    // From the canvas's corner a finger takes it to the jelly and cools it.
    dragAt(grip(), centre(at("/Canvas/Workshop/FanStage/Food")), 10, 320);
    EXPECT_EQ(e.findAny<MakeJellyController>()->currentStep, MakeJellyController::ButtonStep::装饰);
}

}  // namespace
