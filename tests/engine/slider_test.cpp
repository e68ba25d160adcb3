// A slider's fill bar follows its value, so a meter shows how far it has got.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"

using namespace jl;

// Checks that a slider writes its value into the horizontal anchors of its fill as a clamped share
// of its range, and that the value can still be set once the fill is destroyed.
TEST(SliderFill, AnchorsSpanFromTheLeftToTheValue) {
    struct Case {
        float min, max, value, right;
    };
    // The right anchor is (value - min) / (max - min): 3 in 2..4 gives 0.5. Values 9 and -1 clamp
    // to 1 and 0, and the empty range 3..3 gives 0 instead of dividing by zero.
    for (Case c : {Case{0, 1, 0.25f, 0.25f}, Case{0, 5, 5, 1}, Case{0, 5, 9, 1}, Case{2, 4, 3, 0.5f},
                   Case{0, 1, -1, 0}, Case{3, 3, 3, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " at " << c.value);
        Engine e;
        Object* bar = e.createObject("Bar");
        Object* fill = e.createObject("Fill", bar);
        // Neither x anchor starts at an expected value, so the slider has to write both.
        fill->rect().setAnchors({0.3f, 0.1f}, {0.6f, 0.9f});
        auto* s = bar->addComponent<Slider>();
        s->minValue = c.min;
        s->maxValue = c.max;
        s->fillRect = fill;
        s->setValue(c.value);
        e.tick();
        EXPECT_FLOAT_EQ(fill->rect().anchorMin().x, 0);
        EXPECT_FLOAT_EQ(fill->rect().anchorMax().x, c.right);
        EXPECT_FLOAT_EQ(fill->rect().anchorMin().y, 0.1f);  // the bar's height is the scene's
        EXPECT_FLOAT_EQ(fill->rect().anchorMax().y, 0.9f);
    }
}

TEST(SliderFill, AFillDestroyedBeforeTheSliderIsLeftAlone) {
    Engine e;
    Object* bar = e.createObject("Bar");
    Object* fill = e.createObject("Fill", bar);
    auto* s = bar->addComponent<Slider>();
    s->fillRect = fill;
    e.destroy(fill);
    e.tick();
    s->setValue(0.5f);
    EXPECT_FLOAT_EQ(s->value(), 0.5f);
}
