// The scroll view's scrollbar modes: 1 hides the bar when the content fits, 2 also hands the bar's
// height to the viewport and takes it back once the bar is needed again.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"

using namespace jl;

namespace {

struct ScrollViewModes : ::testing::Test {
    Engine e;
    Object* view = nullptr;
    Object* viewport = nullptr;
    Object* content = nullptr;
    Object* bar = nullptr;
    ScrollView* scroll = nullptr;

    void SetUp() override {
        view = e.createObject("Scroll");
        view->rect().setSize({400, 200});
        viewport = e.createObject("Viewport", view);
        viewport->rect().setSize({400, 170});
        viewport->rect().setAnchoredPosition({0, 15});  // the bar's 30 px below it
        content = e.createObject("Content", viewport);
        bar = e.createObject("Bar", view);
        bar->rect().setSize({400, 30});
        scroll = view->addComponent<ScrollView>();
        scroll->content = content;
        scroll->viewport = viewport;
        scroll->horizontalScrollbar = bar;
    }
    float viewportTop() const { return viewport->rect().anchoredPosition().y + viewport->rect().size().y / 2; }
};

TEST_F(ScrollViewModes, BarAndViewportFollowTheContentWidth) {
    struct Case {
        int mode;
        float contentWidth;
        bool barShown;
        float viewportHeight;
    };
    for (Case c : {Case{ScrollView::AutoHide, 300, false, 170}, Case{ScrollView::AutoHide, 600, true, 170},
                   Case{ScrollView::AutoHideAndExpandViewport, 300, false, 200},
                   Case{ScrollView::AutoHideAndExpandViewport, 600, true, 170},
                   Case{ScrollView::Permanent, 300, true, 170}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", content " << c.contentWidth);
        scroll->horizontalScrollbarVisibility = c.mode;
        content->rect().setSize({c.contentWidth, 170});
        bar->setActive(true);
        scroll->layout();
        scroll->layout();  // a second pass must not grow it again
        EXPECT_EQ(bar->activeSelf(), c.barShown);
        EXPECT_FLOAT_EQ(viewport->rect().size().y, c.viewportHeight);
        EXPECT_FLOAT_EQ(viewportTop(), 100);
        // Back to a state that needs the bar: the viewport returns to its own size.
        scroll->horizontalScrollbarVisibility = ScrollView::AutoHide;
        content->rect().setSize({600, 170});
        scroll->layout();
        EXPECT_FLOAT_EQ(viewport->rect().size().y, 170);
        EXPECT_FLOAT_EQ(viewport->rect().anchoredPosition().y, 15);
    }
}

TEST_F(ScrollViewModes, WithoutItsOwnViewportNothingIsResized) {
    scroll->viewport = Ref<Object>();
    scroll->horizontalScrollbarVisibility = ScrollView::AutoHideAndExpandViewport;
    content->rect().setSize({100, 170});
    scroll->layout();
    EXPECT_FALSE(bar->activeSelf());
    EXPECT_FLOAT_EQ(view->rect().size().y, 200);
}

}  // namespace

namespace {

// A list as a finger meets it: a 300-wide view (the viewport) over a 900-wide strip of three
// 300-wide buttons, left aligned, so the strip can move 600 to the left.
struct ScrollByFinger : ::testing::Test {
    Engine e;
    Object* view = nullptr;
    Object* content = nullptr;
    ScrollView* scroll = nullptr;
    std::vector<Button*> buttons;
    std::vector<int> clicks = std::vector<int>(3, 0);

    void SetUp() override {
        view = e.createObject("View");
        view->rect().setSize({300, 100});
        view->addComponent<Mask>();
        scroll = view->addComponent<ScrollView>();
        content = e.createObject("Content", view);
        content->rect().setAnchors({0, 0.5f}, {0, 0.5f});
        content->rect().setPivot({0, 0.5f});
        content->rect().setSize({900, 100});
        content->rect().setAnchoredPosition({0, 0});
        scroll->content = content;
        scroll->viewport = view;
        for (int i = 0; i < 3; ++i) {
            // named first: g++ 12 -O2 falsely warns on "text" + std::to_string(...) (-Wrestrict, GCC PR105651)
            std::string index = std::to_string(i);
            Object* b = e.createObject("B" + index, content);
            b->rect().setAnchors({0, 0.5f}, {0, 0.5f});
            b->rect().setSize({300, 100});
            b->rect().setAnchoredPosition({150.f + 300.f * static_cast<float>(i), 0});
            buttons.push_back(b->addComponent<Button>());
            buttons.back()->onClick.addListener([this, i] { ++clicks[i]; });
        }
        e.tick();
    }
    void down(Vec2 p) { e.input().queuePointerDown(p), e.tick(); }
    void move(Vec2 p) { e.input().queuePointerMove(p), e.tick(); }
    void up(Vec2 p) { e.input().queuePointerUp(p), e.tick(); }
    // A finger moving from a to b over n frames and lifting there.
    void swipe(Vec2 a, Vec2 b, int n) {
        down(a);
        for (int i = 1; i <= n; ++i) move(lerp(a, b, static_cast<float>(i) / static_cast<float>(n)));
        up(b);
    }
    float position() const { return scroll->horizontalNormalizedPosition(); }
    float contentX() const { return content->rect().localPosition().x; }
};

TEST_F(ScrollByFinger, ADragThatStartsOnAButtonScrollsOncePastTheThresholdAndPressesNothing) {
    down({0, 0});  // on B0, whose centre is at x = 0
    EXPECT_TRUE(buttons[0]->isPressed());
    move({-6, 0});  // a wobble: still a press, nothing scrolls
    EXPECT_FLOAT_EQ(contentX(), -150);
    EXPECT_TRUE(buttons[0]->isPressed());
    move({-60, 0});  // past the threshold: the strip follows the finger from where it went down
    EXPECT_FALSE(buttons[0]->isPressed());
    EXPECT_FLOAT_EQ(contentX(), -210);
    move({-120, 0});
    EXPECT_FLOAT_EQ(contentX(), -270);
    up({-120, 0});
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 0}));
}

TEST_F(ScrollByFinger, ATapAndATapWithAWobbleBelowTheThresholdStillClick) {
    down({0, 0});
    up({0, 0});
    down({0, 0});
    move({5, 4});
    up({5, 4});
    EXPECT_EQ(clicks, (std::vector<int>{2, 0, 0}));
    EXPECT_FLOAT_EQ(position(), 0);
}

TEST_F(ScrollByFinger, DragsStopAtBothEnds) {
    struct Case {
        Vec2 from, to;
        float position;
    };
    for (Case c : {Case{{100, 0}, {-1500, 0}, 1}, Case{{-100, 0}, {-400, 0}, 1}, Case{{-100, 0}, {100, 0}, 2.f / 3},
                   Case{{-100, 0}, {1500, 0}, 0}, Case{{100, 0}, {140, 20}, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.from.x << " to " << c.to.x);
        scroll->inertia = false;
        swipe(c.from, c.to, 10);
        EXPECT_NEAR(position(), c.position, 1e-5);
    }
}

TEST_F(ScrollByFinger, AfterAQuickSwipeTheListGlidesOnSlowsDownAndStops) {
    down({100, 0});
    for (int i = 1; i <= 6; ++i) move({100.f - 20.f * static_cast<float>(i), 0});  // 1,200 a second
    float released = contentX();
    EXPECT_FLOAT_EQ(released, -270);
    up({-20, 0});
    EXPECT_LT(scroll->velocity().x, -500);
    EXPECT_LT(contentX(), released);  // already on its way in the frame of the release
    float last = contentX(), lastStep = 1e9f;
    int frames = 0;
    while (scroll->velocity().x != 0 && frames < 600) {
        e.tick();
        float stepLength = last - contentX();
        EXPECT_GT(stepLength, 0);
        EXPECT_LE(stepLength, lastStep + 1e-3f);  // never speeds up
        lastStep = stepLength;
        last = contentX();
        ++frames;
    }
    EXPECT_LT(frames, 600);
    EXPECT_LT(contentX(), released - 100);
    EXPECT_GT(contentX(), -750);  // stopped by itself, short of the end
    // Without inertia the list stops where the finger lifts.
    scroll->inertia = false;
    swipe({100, 0}, {50, 0}, 3);
    float stopped = contentX();
    e.runSeconds(0.5);
    EXPECT_FLOAT_EQ(contentX(), stopped);
}

TEST_F(ScrollByFinger, AGlideThatReachesAnEndStopsThere) {
    swipe({100, 0}, {-400, 0}, 3);
    e.runSeconds(2);
    EXPECT_FLOAT_EQ(position(), 1);
    EXPECT_EQ(scroll->velocity().x, 0);
}

TEST_F(ScrollByFinger, AListHiddenWhileItGlidesStaysPutWhenShownAgain) {
    swipe({100, 0}, {-20, 0}, 6);
    view->setActive(false);
    float hiddenAt = contentX();
    e.tick();
    view->setActive(true);
    e.runSeconds(1);
    EXPECT_FLOAT_EQ(contentX(), hiddenAt);
}

TEST_F(ScrollByFinger, TheWheelScrollsWhatIsUnderThePointerAndStopsAtTheEnds) {
    struct Case {
        float dy, position;
    };
    scroll->scrollSensitivity = 60;
    for (Case c : {Case{1, 0.1f}, Case{2.5f, 0.35f}, Case{-1, 0.25f}, Case{100, 1}, Case{-100, 0}}) {
        SCOPED_TRACE(c.dy);
        e.input().queueWheel({0, 0}, c.dy);  // over a button: the wheel goes on to its scroll view
        e.tick();
        EXPECT_NEAR(position(), c.position, 1e-5);
    }
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 0}));
    e.input().queueWheel({0, 500}, 1);  // outside the view
    e.tick();
    EXPECT_FLOAT_EQ(position(), 0);
    // Something that takes taps, lying over the list, takes the wheel too.
    Object* cover = e.createObject("Cover");
    cover->rect().setSize({400, 400});
    cover->addComponent<Button>();
    e.input().queueWheel({0, 0}, 1);
    e.tick();
    EXPECT_FLOAT_EQ(position(), 0);
}

TEST_F(ScrollByFinger, AVerticalListScrollsDownByTheWheelAndUpByAFinger) {
    scroll->horizontal = false;
    scroll->vertical = true;
    content->rect().setAnchors({0.5f, 1}, {0.5f, 1});
    content->rect().setPivot({0.5f, 1});
    content->rect().setSize({300, 400});
    content->rect().setAnchoredPosition({0, 0});  // top at the view's top
    e.input().queueWheel({0, 0}, 1);
    e.tick();
    EXPECT_FLOAT_EQ(content->rect().anchoredPosition().y, 60);
    e.input().queueWheel({0, 0}, 100);
    e.tick();
    EXPECT_FLOAT_EQ(content->rect().anchoredPosition().y, 300);
    scroll->inertia = false;
    swipe({0, 0}, {0, -100}, 5);
    EXPECT_FLOAT_EQ(content->rect().anchoredPosition().y, 200);
}

class Piece : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
    JL_COMPONENT(Piece)
public:
    int drags = 0;
    void onBeginDrag(PointerEvent&) override {}
    void onDrag(PointerEvent&) override { ++drags; }
    void onEndDrag(PointerEvent&) override {}
};

TEST_F(ScrollByFinger, SomethingInTheListThatDragsItselfKeepsItsDrag) {
    auto* piece = buttons[1]->gameObject()->addComponent<Piece>();
    scroll->inertia = false;
    swipe({0, 0}, {-200, 0}, 4);  // B0: the list scrolls by 200
    EXPECT_FLOAT_EQ(contentX(), -350);
    swipe({0, 0}, {-100, 0}, 4);  // now on B1, which drags itself
    EXPECT_EQ(piece->drags, 4);
    EXPECT_FLOAT_EQ(contentX(), -350);
}

}  // namespace
