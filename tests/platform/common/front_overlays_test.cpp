// The front-ends' mute button and advert panel, drawn over the scene by the renderer's overlay hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/engine.h"
#include "engine/ui.h"
#include "platform/common/front_overlays.h"
#include "render/font.h"
#include "render/renderer.h"

namespace jl {
namespace {

// One 64 x 64 page with a white patch: the two sound icons and a sliced "panel".
std::shared_ptr<SpriteAtlas> overlayAtlas(bool withSprites) {
    auto atlas = std::make_shared<SpriteAtlas>();
    ImageRgba img;
    img.width = img.height = 64;
    img.pixels.assign(64 * 64 * 4, 255);
    atlas->addPage("a", img);
    atlas->setWhite(0, 60, 60, 4, 4);
    atlas->addSprite("scene", SpriteRegion{0, 0, 48, 8, 8});
    if (withSprites) {
        atlas->addSprite("icon_sound_on", SpriteRegion{0, 0, 0, 16, 16});
        atlas->addSprite("icon_sound_off", SpriteRegion{0, 16, 0, 16, 16});
        SpriteRegion panel{0, 0, 16, 32, 32};
        panel.border[0] = panel.border[1] = panel.border[2] = panel.border[3] = 8;
        atlas->addSprite("panel", panel);
    }
    return atlas;
}

Rect boundsOf(const RenderVertex* v) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y), y1 = std::max(y1, v[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

class FrontOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        Object* canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        // A sprite over the whole canvas: the overlays must come after it.
        Object* back = engine.createObject("Back", canvas);
        back->rect().setSize({1920, 1080});
        back->addComponent<Image>()->sprite = Sprite("scene");
        front.drawOn(renderer);
    }
    // Every quad of the frame in draw order: its bounds, its first vertex.
    std::vector<std::pair<Rect, RenderVertex>> quads() {
        renderer.draw(engine, 1920, 1080);
        std::vector<std::pair<Rect, RenderVertex>> q;
        for (auto& d : backend.draws)
            for (size_t i = 0; i < d.vertices.size(); i += 4) q.push_back({boundsOf(&d.vertices[i]), d.vertices[i]});
        return q;
    }

    Engine engine;
    RecordingBackend backend;
    Renderer renderer{backend};
    FrontOverlays front;
};

TEST_F(FrontOverlaysTest, NothingToShowDrawsOnlyTheScene) {
    renderer.setAtlas(overlayAtlas(true));
    EXPECT_EQ(quads().size(), 1u);
}

TEST_F(FrontOverlaysTest, TheMuteButtonIsTheLastQuadInTheTopRightCornerWhereItsTapLands) {
    struct Case {
        bool withSprites, muted;
        float u0;        // the icon's left texel; the white patch when the atlas lacks the icons
        uint32_t alpha;  // fainter while muted
    } cases[] = {
        {true, false, 0.f, 230},
        {true, true, 16.f / 64, 153},
        {false, false, 62.f / 64, 230},
    };
    for (auto& c : cases) {
        renderer.setAtlas(overlayAtlas(c.withSprites));
        front.muteButton = true;
        front.muted = c.muted;
        auto q = quads();
        ASSERT_EQ(q.size(), 2u);
        Rect r = front.muteButtonRect(renderer);
        EXPECT_EQ(r, FrontOverlays::muteButtonRect(renderer.letterbox().canvas));
        EXPECT_NEAR(q[1].first.x + q[1].first.width, 960 - r.width * 0.25f, 1e-3);
        EXPECT_NEAR(q[1].first.y + q[1].first.height, 540 - r.width * 0.25f, 1e-3);
        EXPECT_NEAR(q[1].first.x, r.x, 1e-3);
        EXPECT_NEAR(q[1].first.y, r.y, 1e-3);
        EXPECT_NEAR(q[1].first.width, r.width, 1e-3);
        EXPECT_TRUE(r.contains({960 - r.width, 540 - r.width}));
        EXPECT_FLOAT_EQ(q[1].second.u, c.u0);
        EXPECT_EQ(q[1].second.rgba >> 24, c.alpha);
        // A missing icon is the front-end's own fallback, not a missing scene sprite.
        EXPECT_TRUE(renderer.missingSprites().empty());
    }
}

TEST_F(FrontOverlaysTest, TheAdvertPanelDimsTheSceneAndShowsItsTextOnASlicedPanel) {
    renderer.setAtlas(overlayAtlas(true));
    renderer.setFont(loadGameFont(JL_SOURCE_DIR));
    front.panelText = "Advert";
    auto q = quads();
    ASSERT_GT(q.size(), 11u);  // the scene, the dim, nine panel cells, the letters
    EXPECT_EQ(q[1].first, (Rect{-960, -540, 1920, 1080}));
    EXPECT_EQ(q[1].second.rgba >> 24, 153u);
    Rect panel{-960 + 384, -540 + 324, 1152, 432};
    for (size_t i = 2; i < q.size(); ++i) {
        EXPECT_GE(q[i].first.x, panel.x - 1e-3) << i;
        EXPECT_LE(q[i].first.x + q[i].first.width, panel.x + panel.width + 1e-3) << i;
        EXPECT_GE(q[i].first.y, panel.y - 1e-3) << i;
        EXPECT_LE(q[i].first.y + q[i].first.height, panel.y + panel.height + 1e-3) << i;
    }
    // The nine cells cover the panel's corners.
    EXPECT_EQ(q[2].first.x, panel.x);
    EXPECT_EQ(q[2].first.y, panel.y);
}

}  // namespace
}  // namespace jl
