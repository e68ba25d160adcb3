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
