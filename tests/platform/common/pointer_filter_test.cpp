// The front-ends' pointer rules (the window's and the page's): a tap that wobbles stays a tap, a drag
// ends where it lifts, one pointer at a time, a cancelled press ends where it was.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/engine.h"
#include "platform/common/pointer_filter.h"

namespace jl {
namespace {

using Out = PointerFilter::Out;

std::vector<Out::Kind> kinds(const std::vector<Out>& v) {
    std::vector<Out::Kind> k;
    for (auto& o : v) k.push_back(o.kind);
    return k;
}

// "down@10,10 move@20,10 ...": the events with their world points.
std::string trace(const std::vector<Out>& v) {
    std::ostringstream s;
    for (auto& o : v) s << (s.tellp() ? " " : "") << (o.kind == Out::Down ? "down" : o.kind == Out::Move ? "move" : "up") << "@" << o.world.x << "," << o.world.y;
    return s.str();
}

TEST(PointerFilter, SmallWobblesStayATapAndDragsStartPastTheThreshold) {
    PointerFilter f;
    EXPECT_EQ(kinds(f.down({100, 100}, {1, 1}, 0)), (std::vector<Out::Kind>{Out::Down}));
    EXPECT_TRUE(f.move({103, 102}, {2, 2}, 0).empty());  // under the threshold
    EXPECT_EQ(kinds(f.up({3, 3}, 0)), (std::vector<Out::Kind>{Out::Up}));  // a click, no drag
    EXPECT_FALSE(f.pressed());

    f.down({100, 100}, {1, 1}, 0);
    EXPECT_EQ(kinds(f.move({110, 100}, {5, 5}, 0)), (std::vector<Out::Kind>{Out::Move}));
    EXPECT_EQ(kinds(f.move({101, 100}, {6, 6}, 0)), (std::vector<Out::Kind>{Out::Move}));  // once dragging, every move
    auto up = f.up({7, 7}, 0);
    ASSERT_EQ(kinds(up), (std::vector<Out::Kind>{Out::Move, Out::Up}));  // the drag ends where it lifted
    EXPECT_EQ(up[1].world, (Vec2{7, 7}));
}

TEST(PointerFilter, TapsWobblesAndDragsAsThePageSeesThem) {
    struct Step {
        char kind;  // d, m, u
        int pointer;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* want;
    } cases[] = {
        {"still tap", {{'d', 1, 10, 10}, {'u', 1, 10, 10}}, "down@10,10 up@10,10"},
        {"wobble", {{'d', 1, 10, 10}, {'m', 1, 13, 13}, {'u', 1, 14, 13}}, "down@10,10 up@14,13"},
        {"drag", {{'d', 1, 10, 10}, {'m', 1, 20, 10}, {'m', 1, 21, 10}, {'u', 1, 40, 10}},
         "down@10,10 move@20,10 move@21,10 move@40,10 up@40,10"},
        {"move without a press", {{'m', 1, 50, 50}}, ""},
    };
    for (auto& c : cases) {
        PointerFilter f;
        std::vector<Out> out;
        for (auto& s : c.steps) {
            Vec2 p{s.x, s.y};  // world = window here, so the trace shows both
            auto got = s.kind == 'd' ? f.down(p, p, s.pointer) : s.kind == 'm' ? f.move(p, p, s.pointer) : f.up(p, s.pointer);
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(trace(out), c.want) << c.name;
    }
}

TEST(PointerFilter, OnlyThePointerThatWentDownCounts) {
    PointerFilter f;
    f.down({0, 0}, {0, 0}, 1);
    EXPECT_TRUE(f.down({50, 50}, {5, 5}, 2).empty());  // a second finger
    EXPECT_TRUE(f.move({90, 90}, {9, 9}, 2).empty());
    EXPECT_TRUE(f.up({9, 9}, 2).empty());
    EXPECT_EQ(f.pointer(), 1);
    EXPECT_EQ(kinds(f.up({0, 0}, 1)), (std::vector<Out::Kind>{Out::Up}));
    EXPECT_TRUE(f.up({0, 0}, 1).empty());  // an up without a down
    EXPECT_EQ(trace(f.down({50, 50}, {50, 50}, 2)), "down@50,50");  // free again
}

TEST(PointerFilter, ACancelledPressEndsWhereThePointerLastWasAndOnlyForItsOwnFinger) {
    PointerFilter f;
    f.down({10, 10}, {10, 10}, 1);
    f.move({40, 10}, {40, 10}, 1);
    EXPECT_TRUE(f.cancel(2).empty());
    EXPECT_EQ(trace(f.cancel(1)), "move@40,10 up@40,10");
    EXPECT_FALSE(f.pressed());
    EXPECT_EQ(f.pointer(), -1);
    EXPECT_TRUE(f.cancel(f.pointer()).empty()) << "the page hidden with nothing pressed";

    f.down({10, 10}, {10, 10}, 1);
    f.move({12, 10}, {12, 10}, 1);  // a wobble: still a tap, lifted where the finger was
    EXPECT_EQ(trace(f.cancel(1)), "up@12,10");
}

TEST(PointerFilter, TheFrontEndsControlsTakeADownBeforeTheGame) {
    Engine e;
    int taken = 0;
    auto front = [&](Vec2 world) { return world.x < 0 && ++taken; };  // a control at the left
    queuePointer(e.input(), {{Out::Down, {-5, 0}}, {Out::Up, {-5, 0}}}, front);
    queuePointer(e.input(), {{Out::Down, {5, 0}}, {Out::Move, {6, 0}}, {Out::Up, {6, 0}}}, front);
    e.tick(1.f / 60);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(e.input().pressCount(), 1) << "only the down the controls left reached the game";
    EXPECT_EQ(e.input().pointerPosition(), (Vec2{6, 0}));
    EXPECT_FALSE(e.input().pointerPressed());
}

}  // namespace
}  // namespace jl
