// Scroll and layout fitting: the content width of a scroll view's buttons, the scrollbar mode, the
// one-off strip width and the collider that follows its image.
#include <gtest/gtest.h>

#include "engine/collider.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "game/panels/AdjustColliderToImage.h"
#include "game/panels/AdjustScrollContent.h"
#include "game/panels/ScrollViewOptimizer.h"

using namespace jl;

namespace {

// Builds a scroll view by hand and checks the widths two content fitters give it, the scrollbar
// mode that follows from the width, and a collider sized from an image. build() makes an inactive
// tree and keeps raw pointers to objects made by the engine `e`; a test then adds and wires a
// component, activates the tree and runs frames until the width is written. Statics are reset
// before and after each test, so one case can't affect the next.
class ScrollFittingTest : public ::testing::Test {
protected:
    void SetUp() override { resetStatics(); }
    void TearDown() override { resetStatics(); }

    Engine e;
    Object* view = nullptr;
    Object* viewport = nullptr;
    Object* content = nullptr;
    ScrollView* scroll = nullptr;

    // A scroll view with a viewport of `viewWidth` and content holding children of these widths;
    // `button` says which carry a button.
    void build(float viewWidth, std::vector<float> widths, std::vector<bool> button = {}) {
        view = e.createObject("Scroll");
        // Inactive until the test has added and wired its component, so that activation finds the
        // fields set.
        view->setActive(false);
        view->rect().setSize({viewWidth, 150});
        viewport = e.createObject("Viewport", view);
        viewport->rect().setSize({viewWidth, 150});
        content = e.createObject("Content", viewport);
        content->rect().setSize({0, 150});
        content->addComponent<HorizontalLayoutGroup>();
        Object* bar = e.createObject("Bar", view);
        scroll = view->addComponent<ScrollView>();
        scroll->content = content;
        scroll->viewport = viewport;
        scroll->horizontalScrollbar = bar;
        for (size_t i = 0; i < widths.size(); ++i) {
            Object* c = e.createObject("Item" + std::to_string(i), content);
            c->rect().setSize({widths[i], 100});
            // An empty `button` list gives each child a button; otherwise it needs one entry per
            // width, since the index is not checked.
            if (button.empty() || button[i]) c->addComponent<Button>();
        }
    }
    ScrollViewOptimizer* optimizer() {
        auto* o = view->addComponent<ScrollViewOptimizer>();
        o->scrollRect = scroll;
        o->content = content;
        return o;
    }
    float width() const { return content->rect().size().x; }
};

// 100 + 120 + 80 is 300, plus a spacing of 10 for each of the three buttons: 330.
TEST_F(ScrollFittingTest, ScrollViewOptimizerCountsOneSpacingPerButton) {
    build(1000, {100, 120, 80});
    auto* o = optimizer();
    LogCapture log;
    view->setActive(true);
    EXPECT_TRUE(log.contains("内容子物体数量: 3"));
    e.tick();  // start: nothing measured yet
    EXPECT_FLOAT_EQ(width(), 0);
    EXPECT_FLOAT_EQ(o->layoutGroup->spacing, 10);
    e.tick();  // a frame after activation the buttons are found
    EXPECT_TRUE(log.contains("找到 3 个按钮元素。"));
    ASSERT_EQ(o->uiElements.size(), 3u);
    // Start, search and measurement are spread over ticks, so the other optimizer tests run three
    // frames before they read the width.
    e.tick();
    EXPECT_FLOAT_EQ(width(), 330);
}

// The same children give 300 plus two gaps of 10, so 320 where the optimizer gives 330.
TEST_F(ScrollFittingTest, AdjustScrollContentCountsTheGapsOnly) {
    build(1000, {100, 120, 80});
    auto* a = view->addComponent<AdjustScrollContent>();
    a->content = content;
    view->setActive(true);
    e.tick();
    EXPECT_FLOAT_EQ(width(), 320);
}

TEST_F(ScrollFittingTest, AdjustScrollContentOfAnEmptyStripIsZeroWide) {
    build(1000, {});
    auto* a = view->addComponent<AdjustScrollContent>();
    a->content = content;
    // build() leaves the width at 0, so it is set to 500 first; otherwise the check would pass
    // even if nothing wrote it.
    content->rect().setSize({500, 150});
    view->setActive(true);
    e.tick();
    EXPECT_FLOAT_EQ(width(), 0);
}

TEST_F(ScrollFittingTest, ScrollbarModeFollowsContentAgainstViewport) {
    struct Case {
        float viewWidth;
        int mode;
    };
    // Content 330 wide: narrower, equal, wider than the viewport.
    for (Case c : {Case{400, ScrollView::AutoHide}, Case{330, ScrollView::AutoHide},
                   Case{329, ScrollView::AutoHideAndExpandViewport}}) {
        SCOPED_TRACE(c.viewWidth);
        build(c.viewWidth, {100, 120, 80});
        optimizer();
        view->setActive(true);
        e.runFrames(3);
        EXPECT_FLOAT_EQ(width(), 330);
        // The boundary belongs to AutoHide: 330 in a viewport of 330 keeps that mode, and one unit
        // less switches it.
        EXPECT_EQ(scroll->horizontalScrollbarVisibility, c.mode);
        // The next build() overwrites `view`, so the old tree goes now, while the pointer still
        // leads to it, and the tick lets the destruction finish.
        e.destroy(view);
        e.tick();
    }
}

// Only the 100 and the 80 are counted: 180 plus two spacings of 10 is 200, although the 120 wide
// child still takes up room in the layout.
TEST_F(ScrollFittingTest, ChildWithoutAButtonIsLaidOutButNotMeasured) {
    build(1000, {100, 120, 80}, {true, false, true});
    auto* o = optimizer();
    view->setActive(true);
    e.runFrames(3);
    EXPECT_EQ(o->uiElements.size(), 2u);
    EXPECT_FLOAT_EQ(width(), 200);
    // The layout group still places it: the third child sits after the second's width and a gap.
    EXPECT_FLOAT_EQ(content->child(2)->rect().anchoredPosition().x,
                    100 + 10 + 120 + 10 + 80 * content->child(2)->rect().pivot().x);
}

// Two buttons give 220 + 20 = 240. The added 80 is parented and scrolled to at once, but enters
// the sum only after the view is switched off and on: 300 + 30 = 330.
TEST_F(ScrollFittingTest, AddedElementIsMeasuredOnlyAfterTheNextActivation) {
    build(200, {100, 120});
    auto* o = optimizer();
    view->setActive(true);
    e.runFrames(3);
    EXPECT_FLOAT_EQ(width(), 240);
    Object* extra = e.createObject("Extra");
    extra->rect().setSize({80, 100});
    extra->addComponent<Button>();
    o->AddUIElement(extra);
    EXPECT_EQ(extra->parent(), content);
    EXPECT_FLOAT_EQ(width(), 240);
    EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 1);  // scrolled to the end
    e.runFrames(2);
    EXPECT_FLOAT_EQ(width(), 240);
    view->setActive(false);
    view->setActive(true);
    e.runFrames(2);
    EXPECT_FLOAT_EQ(width(), 330);
}

// The width drops to 100 + 80 + 20 = 200 within the call itself; the object is only expected to be
// gone a tick later.
TEST_F(ScrollFittingTest, RemovedElementStopsBeingMeasuredAtOnce) {
    build(1000, {100, 120, 80});
    auto* o = optimizer();
    view->setActive(true);
    e.runFrames(3);
    Object* second = content->child(1);
    o->RemoveUIElement(second);
    EXPECT_FLOAT_EQ(width(), 200);
    e.tick();
    EXPECT_FALSE(content->findChild("Item1"));
    EXPECT_FLOAT_EQ(width(), 200);
}

// The destroyed child takes its spacing with it: 120 + 80 + 2 * 10 = 220. Going round
// RemoveUIElement must not log an error either.
TEST_F(ScrollFittingTest, ElementDestroyedElsewhereMeasuresNothing) {
    build(1000, {100, 120, 80});
    optimizer();
    view->setActive(true);
    e.runFrames(3);
    LogCapture log;
    e.destroy(content->child(0));
    e.runFrames(2);
    EXPECT_FLOAT_EQ(width(), 220);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(ScrollFittingTest, ContentWithoutALayoutGroupIsAnErrorButStillMeasured) {
    build(1000, {100, 120, 80});
    // Has no HorizontalLayoutGroup, unlike `content`. A spacing of 10 is still counted for each
    // button: 50 + 60 + 20 = 130.
    auto* bare = e.createObject("BareContent", viewport);
    for (float w : {50.f, 60.f}) {
        Object* c = e.createObject("B", bare);
        c->rect().setSize({w, 100});
        c->addComponent<Button>();
    }
    auto* o = view->addComponent<ScrollViewOptimizer>();
    o->scrollRect = scroll;
    o->content = bare;
    LogCapture log;
    view->setActive(true);
    e.runFrames(3);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_FALSE(o->layoutGroup);
    EXPECT_FLOAT_EQ(bare->rect().size().x, 130);
}

TEST_F(ScrollFittingTest, AdjustColliderToImageTakesTheImageSizeAndZeroOffset) {
    Object* o = e.createObject("Hit");
    o->setActive(false);
    o->rect().setSizeDelta({64, 48});
    o->addComponent<Image>();
    auto* box = o->addComponent<BoxCollider2D>();
    // A non-zero start makes the zero offset below proof that the component wrote it.
    box->offset = {3, 4};
    auto* fit = o->addComponent<AdjustColliderToImage>();
    o->setActive(true);
    e.tick();
    EXPECT_EQ(fit->boxCollider.get(), box);
    EXPECT_FLOAT_EQ(box->size.x, 64);
    EXPECT_FLOAT_EQ(box->size.y, 48);
    EXPECT_FLOAT_EQ(box->offset.x, 0);
    EXPECT_FLOAT_EQ(box->offset.y, 0);
}

}  // namespace
