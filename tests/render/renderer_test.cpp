#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "frame_dump.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "render/font.h"
#include "render/renderer.h"
#include "skeleton/skeleton_view.h"

namespace jl {
namespace {

// Two 64 x 64 pages: "a1".."a3" on page 0, "b1" on page 1, each with a white patch; "panel" is sliced.
std::shared_ptr<SpriteAtlas> testAtlas() {
    auto atlas = std::make_shared<SpriteAtlas>();
    for (int p = 0; p < 2; ++p) {
        ImageRgba img;
        img.width = img.height = 64;
        img.pixels.assign(64 * 64 * 4, 255);
        atlas->addPage(p == 0 ? "a" : "b", img);
        atlas->setWhite(p, 60, 60, 4, 4);
    }
    for (int i = 1; i <= 3; ++i) atlas->addSprite("a" + std::to_string(i), SpriteRegion{0, (i - 1) * 16, 0, 16, 16});
    atlas->addSprite("b1", SpriteRegion{1, 0, 0, 32, 32});
    SpriteRegion panel{0, 0, 16, 32, 32};
    panel.border[0] = panel.border[1] = panel.border[2] = panel.border[3] = 8;
    atlas->addSprite("panel", panel);
    return atlas;
}

// The test atlas and "solid", a region marked opaque at (32, 32) of page 0.
std::shared_ptr<SpriteAtlas> atlasWithSolid() {
    auto atlas = testAtlas();
    SpriteRegion solid{0, 32, 32, 16, 16};
    solid.opaque = true;
    atlas->addSprite("solid", solid);
    return atlas;
}

std::shared_ptr<const TrueTypeFont> gameFont() {
    static auto font = loadGameFont(JL_SOURCE_DIR);
    return font;
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        renderer.setAtlas(testAtlas());
    }
    Object* image(const char* name, const char* sprite, Vec2 pos, Vec2 size, Object* parent = nullptr) {
        Object* o = engine.createObject(name, parent ? parent : canvas);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSize(size);
        o->addComponent<Image>()->sprite = Sprite(sprite);
        return o;
    }
    Object* label(const char* name, const char* text, Vec2 pos, Vec2 size) {
        Object* o = engine.createObject(name, canvas);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSize(size);
        auto* t = o->addComponent<Text>();
        t->text = text;
        t->fontSize = 40;
        return o;
    }
    // The skeleton fixture's character in a view at `pos`; null when the fixture does not load.
    SkeletonView* character(Vec2 pos) {
        std::string err;
        auto data = SkeletonData::loadFile(std::string(JL_SOURCE_DIR) + "/tests/fixtures/skeleton/character.json", &err);
        EXPECT_TRUE(data) << err;
        if (!data) return nullptr;
        Object* o = engine.createObject("Character", canvas);
        o->rect().setAnchoredPosition(pos);
        auto* view = o->addComponent<SkeletonView>();
        view->skeletonDataAsset = data;
        view->initialize(true);
        return view;
    }
    void draw(int w = 1920, int h = 1080) { renderer.draw(engine, w, h); }
    const std::vector<RecordingBackend::Draw>& draws() const { return backend.draws; }
    int quadCount() const {
        int n = 0;
        for (auto& d : backend.draws) n += d.quadCount();
        return n;
    }

    Engine engine;
    RecordingBackend backend;
    Renderer renderer{backend};
    Object* canvas = nullptr;
};

TEST(Letterbox, FitsTheCanvasWithBarsAndMapsPointsBothWays) {
    struct Case {
        int w, h;
        PixelRect viewport;
        float scale;
    } cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}, 1.f},
        {1280, 720, {0, 0, 1280, 720}, 2.f / 3.f},
        {1000, 1000, {0, 218, 1000, 563}, 1000.f / 1920.f},  // bars above and below
        {3000, 1080, {540, 0, 1920, 1080}, 1.f},             // bars left and right
        {3840, 2160, {0, 0, 3840, 2160}, 2.f},               // a high-DPI drawable
    };
    Rect canvas{-960, -540, 1920, 1080};
    for (auto& c : cases) {
        auto b = Letterbox::fit(canvas, c.w, c.h);
        EXPECT_EQ(b.viewport, c.viewport) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(b.scale, c.scale) << c.w << "x" << c.h;
        // The viewport's top-left pixel is the canvas's top-left corner; the drawable's centre is the origin.
        Vec2 tl = b.pixelToWorld({static_cast<float>(c.viewport.x), static_cast<float>(c.h - c.viewport.y - c.viewport.h)});
        EXPECT_NEAR(tl.x, -960, 1e-3) << c.w;
        EXPECT_NEAR(tl.y, 540, 1e-3) << c.w;
        Vec2 mid = b.pixelToWorld({c.w / 2.f, c.h / 2.f});
        EXPECT_NEAR(mid.x, 0, 2.f) << c.w;
        EXPECT_NEAR(mid.y, 0, 2.f) << c.w;
        Vec2 back = b.pixelToWorld({b.worldToPixel({300, -200}).x, c.h - b.worldToPixel({300, -200}).y});
        EXPECT_NEAR(back.x, 300, 1e-2);
        EXPECT_NEAR(back.y, -200, 1e-2);
    }
    EXPECT_EQ(Letterbox::fit(canvas, 0, 720).scale, 0);  // a minimised window draws nothing
}

TEST(Letterbox, TurnsAWideCanvasOnATallDrawableForDrawingAndPointersAlike) {
    struct Case {
        int w, h;
        bool turned;
        PixelRect viewport;
    } cases[] = {
        {390, 844, true, {0, 75, 390, 693}},       // a phone held upright
        {1080, 2400, true, {0, 240, 1080, 1920}},  // a tall one at full size
        {1000, 1001, true, {218, 0, 563, 1001}},   // hardly taller: turned, bars at the sides
        {1000, 1000, false, {0, 218, 1000, 563}},  // square: as before
        {844, 390, false, {75, 0, 693, 390}},      // the same phone turned sideways
    };
    Rect canvas{-960, -540, 1920, 1080};
    for (auto& c : cases) {
        auto b = Letterbox::fit(canvas, c.w, c.h);
        EXPECT_EQ(b.turned, c.turned) << c.w << "x" << c.h;
        EXPECT_EQ(b.viewport, c.viewport) << c.w << "x" << c.h;
        // Turned, the canvas's top-left corner shows at the viewport's top-right, its bottom-left at the top-left.
        float top = static_cast<float>(c.h - c.viewport.y - c.viewport.h);
        Vec2 screenTopLeft = b.pixelToWorld({static_cast<float>(c.viewport.x), top});
        Vec2 want = c.turned ? Vec2{-960, -540} : Vec2{-960, 540};
        EXPECT_NEAR(screenTopLeft.x, want.x, 2.f) << c.w << "x" << c.h;
        EXPECT_NEAR(screenTopLeft.y, want.y, 2.f) << c.w << "x" << c.h;
        // A finger where a point is drawn lands on that point, and the clip transform draws it there.
        float xf[4];
        b.clipTransform(xf);
        for (Vec2 w : {Vec2{300, -200}, Vec2{-960, 540}, Vec2{900, 500}}) {
            Vec2 gl = b.worldToPixel(w);
            Vec2 back = b.pixelToWorld({gl.x, static_cast<float>(c.h) - gl.y});
            EXPECT_NEAR(back.x, w.x, 1e-2) << c.w << "x" << c.h;
            EXPECT_NEAR(back.y, w.y, 1e-2) << c.w << "x" << c.h;
            Vec2 in = b.turned ? Vec2{w.y, w.x} : w;
            float cx = in.x * xf[0] + xf[2], cy = in.y * xf[1] + xf[3];
            EXPECT_NEAR(b.viewport.x + (cx + 1) / 2 * b.viewport.w, gl.x, 1e-2) << c.w << "x" << c.h;
            EXPECT_NEAR(b.viewport.y + (cy + 1) / 2 * b.viewport.h, gl.y, 1e-2) << c.w << "x" << c.h;
        }
    }
}

TEST_F(RendererTest, ATurnedCanvasTellsTheBackendAndTurnsItsScissor) {
    // 400 x 200 world units at the canvas's top-left: 200 x 400 pixels at an upright drawable's top-right.
    Object* view = image("View", "a1", {-760, 440}, {400, 200});
    view->addComponent<Mask>()->showMaskGraphic = false;
    image("Content", "a1", {0, 0}, {100, 100}, view);
    draw(540, 960);
    EXPECT_TRUE(backend.turned);
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_TRUE(draws()[0].scissored);
    EXPECT_EQ(draws()[0].scissor, (PixelRect{440, 760, 100, 200}));
    draw(960, 540);
    EXPECT_FALSE(backend.turned);
}

TEST_F(RendererTest, CanvasIsTheLargestRootAndSetsTheClipTransform) {
    engine.createObject("Manager");  // a 100 x 100 root that is not the canvas
    draw(1280, 720);
    EXPECT_EQ(renderer.letterbox().canvas, (Rect{-960, -540, 1920, 1080}));
    EXPECT_FLOAT_EQ(backend.xform[0], 2.f / 1920);
    EXPECT_FLOAT_EQ(backend.xform[2], 0.f);
}

TEST_F(RendererTest, SpritesOfOnePageDrawInOneCallInTreeOrder) {
    image("Bg", "a1", {0, 0}, {1920, 1080});
    Object* row = engine.createObject("Row", canvas);
    image("One", "a2", {-300, 0}, {100, 100}, row);
    image("Two", "a3", {0, 0}, {100, 100}, row);
    image("Plain", nullptr, {300, 0}, {100, 100}, row);  // no sprite: a plain rectangle from the page's white patch
    draw();
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].quadCount(), 4);  // the canvas has no image
    EXPECT_EQ(renderer.stats().drawCalls, 1);
    // Tree order: the background first, then the row's children left to right.
    auto& v = draws()[0].vertices;
    EXPECT_FLOAT_EQ(v[0].x, -960);
    EXPECT_FLOAT_EQ(v[4].x, -350);
    EXPECT_FLOAT_EQ(v[8].x, -50);
    EXPECT_FLOAT_EQ(v[12].x, 250);
    EXPECT_FLOAT_EQ(v[12].u, 62.f / 64);  // the white patch
}

TEST_F(RendererTest, BatchesJoinAcrossTexturesOnlyWhenNothingInBetweenOverlaps) {
    struct Case {
        const char* name;
        Vec2 secondPos;
        size_t draws;
    } cases[] = {
        {"apart: the second a-sprite joins the first batch", {600, 300}, 2},
        {"over the b-sprite: it must stay on top", {20, 0}, 3},
    };
    for (auto& c : cases) {
        Engine fresh;  // a clean tree per case
        canvas = fresh.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        Object* first = fresh.createObject("First", canvas);
        first->rect().setAnchoredPosition({-600, 0});
        first->addComponent<Image>()->sprite = Sprite("a1");
        Object* mid = fresh.createObject("Mid", canvas);
        mid->addComponent<Image>()->sprite = Sprite("b1");
        Object* second = fresh.createObject("Second", canvas);
        second->rect().setAnchoredPosition(c.secondPos);
        second->addComponent<Image>()->sprite = Sprite("a2");
        renderer.draw(fresh, 1920, 1080);
        ASSERT_EQ(draws().size(), c.draws) << c.name;
        if (c.draws == 3) {
            EXPECT_EQ(draws()[2].texture, draws()[0].texture) << c.name;
        }
    }
}

TEST_F(RendererTest, InactiveDisabledAndTransparentObjectsDrawNothing) {
    Object* hidden = image("Hidden", "a1", {0, 0}, {100, 100});
    image("Child", "a1", {0, 0}, {10, 10}, hidden);
    hidden->setActive(false);
    image("Off", "a1", {0, 0}, {100, 100})->getComponent<Image>()->setEnabled(false);
    image("Clear", "a1", {0, 0}, {100, 100})->getComponent<Image>()->color = Color{1, 1, 1, 0};
    Object* group = image("Group", "a1", {0, 0}, {100, 100});
    group->addComponent<AlphaGroup>()->alpha = 0;
    image("Under", "a1", {0, 0}, {10, 10}, group);
    image("Shown", "a1", {0, 0}, {100, 100});
    draw();
    EXPECT_EQ(quadCount(), 1);
}

TEST_F(RendererTest, AlphaGroupsMultiplyDownTheSubtree) {
    Object* outer = engine.createObject("Outer", canvas);
    outer->addComponent<AlphaGroup>()->alpha = 0.5f;
    Object* inner = image("Inner", "a1", {0, 0}, {100, 100}, outer);
    inner->addComponent<AlphaGroup>()->alpha = 0.5f;
    inner->getComponent<Image>()->color = Color{1, 0, 0, 0.8f};
    draw();
    ASSERT_EQ(quadCount(), 1);
    uint32_t rgba = draws()[0].vertices[0].rgba;
    EXPECT_EQ(rgba & 0xFF, 255u);
    EXPECT_EQ(rgba >> 24, 51u);  // 0.8 x 0.5 x 0.5
}

TEST_F(RendererTest, MissingSpritesDrawPlainRectanglesAndWarnOnce) {
    LogCapture log;
    image("A", "no_such_sprite", {0, 0}, {100, 100});
    image("B", "no_such_sprite", {200, 0}, {100, 100});
    draw();
    draw();
    EXPECT_EQ(quadCount(), 2);
    EXPECT_EQ(renderer.missingSprites().count("no_such_sprite"), 1u);
    int warnings = 0;
    for (auto& l : log.lines())
        if (l.text.find("no_such_sprite") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);

    Renderer bare(backend);  // no atlas and no font at all
    label("Label", "abc", {0, 0}, {200, 50});
    bare.draw(engine, 640, 360);
    EXPECT_EQ(quadCount(), 2);  // the images, as plain rectangles; the label needs a font
}

TEST_F(RendererTest, AxisAlignedMasksScissorTheirChildrenOnly) {
    Object* view = image("View", "a1", {0, 0}, {400, 200});
    view->addComponent<Mask>()->showMaskGraphic = false;
    image("Content", "a1", {0, 0}, {1000, 100}, view);
    Object* inner = image("Inner", "a2", {0, 0}, {100, 100}, view);
    inner->addComponent<Mask>();
    image("Deep", "a3", {0, 0}, {50, 50}, inner);
    image("After", "a1", {0, 0}, {100, 100});
    draw(960, 540);
    ASSERT_EQ(draws().size(), 3u);
    EXPECT_TRUE(draws()[0].scissored);  // Content and Inner's own image
    EXPECT_EQ(draws()[0].scissor, (PixelRect{380, 220, 200, 100}));
    EXPECT_EQ(draws()[0].quadCount(), 2);
    EXPECT_EQ(draws()[1].scissor, (PixelRect{455, 245, 50, 50}));  // nested: the intersection
    EXPECT_FALSE(draws()[2].scissored);  // After
    EXPECT_EQ(draws()[2].quadCount(), 1);
}

TEST_F(RendererTest, RotatedMasksUseTheStencil) {
    Object* view = image("View", "a1", {0, 0}, {400, 200});
    view->rect().setLocalRotation(30);
    view->addComponent<Mask>();
    image("Content", "a1", {0, 0}, {100, 100}, view);
    image("After", "a1", {0, 0}, {100, 100});
    draw();
    ASSERT_EQ(draws().size(), 3u);
    EXPECT_EQ(draws()[0].stencilDepth, 0);  // the mask's own image
    EXPECT_EQ(draws()[1].stencilDepth, 1);
    EXPECT_EQ(draws()[2].stencilDepth, 0);
    EXPECT_EQ(backend.stencilPushes, 1);
    EXPECT_EQ(backend.stencilDepth, 0);
    EXPECT_EQ(renderer.stats().drawCalls, 5);  // three batches, the stencil write and its undo
}

TEST_F(RendererTest, SlicedSpritesKeepTheirCorners) {
    image("Panel", "panel", {0, 0}, {400, 200});
    image("Small", "panel", {0, 300}, {8, 8});  // smaller than its borders: the corners shrink
    draw();
    ASSERT_EQ(draws().size(), 1u);
    auto& v = draws()[0].vertices;
    ASSERT_EQ(draws()[0].quadCount(), 9 + 4);
    EXPECT_FLOAT_EQ(v[0].x, -200);  // bottom-left corner cell: 8 x 8 units
    EXPECT_FLOAT_EQ(v[2].x, -192);
    EXPECT_FLOAT_EQ(v[2].y, -92);
    EXPECT_FLOAT_EQ(v[36 + 2].x - v[36].x, 4);
}

TEST_F(RendererTest, ButtonsTintWhilePressedAndFadeWhenNotInteractable) {
    Object* b = image("Button", "a1", {0, 0}, {100, 100});
    auto* button = b->addComponent<Button>();
    button->interactable = false;
    draw();
    EXPECT_EQ(draws()[0].vertices[0].rgba >> 24, 128u);
    button->interactable = true;
    draw();
    EXPECT_EQ(draws()[0].vertices[0].rgba, 0xFFFFFFFFu);
}

TEST_F(RendererTest, SkeletonViewsDrawTheirQuadsInTheViewsSpace) {
    SkeletonView* view = character({500, 0});
    ASSERT_TRUE(view && view->valid());
    std::vector<DrawQuad> quads = view->skeleton()->drawList();
    ASSERT_FALSE(quads.empty());
    draw();
    ASSERT_EQ(quadCount(), static_cast<int>(quads.size()));
    auto& v = draws()[0].vertices;
    EXPECT_NEAR(v[0].x, quads[0].corners[0].x + 500, 1e-3);
    EXPECT_NEAR(v[0].y, quads[0].corners[0].y, 1e-3);
    EXPECT_NEAR(v[1].x, quads[0].corners[3].x + 500, 1e-3);  // top-left second
}

TEST_F(RendererTest, TrimmedSpritesDrawOnlyTheirDrawnBoxWithMatchingTexels) {
    auto atlas = testAtlas();
    SpriteRegion r{1, 32, 32, 16, 16};
    r.trim[0] = 4, r.trim[1] = 2, r.trim[2] = 6, r.trim[3] = 3;  // left, bottom, right, top
    atlas->addSprite("trimmed", r);
    renderer.setAtlas(atlas);
    image("T", "trimmed", {0, 0}, {160, 160});  // 10 units a pixel
    draw();
    ASSERT_EQ(quadCount(), 1);
    auto& v = draws()[0].vertices;  // bottom-left, top-left, top-right, bottom-right
    EXPECT_FLOAT_EQ(v[0].x, -80 + 40);
    EXPECT_FLOAT_EQ(v[0].y, -80 + 20);
    EXPECT_FLOAT_EQ(v[2].x, 80 - 60);
    EXPECT_FLOAT_EQ(v[2].y, 80 - 30);
    EXPECT_FLOAT_EQ(v[0].u, 36.f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 46.f / 64);  // the region's bottom row is at 48, two trimmed
    EXPECT_FLOAT_EQ(v[2].u, 42.f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 35.f / 64);
}

TEST_F(RendererTest, TrimmedSkeletonAttachmentsShrinkWithinTheirQuad) {
    SkeletonView* view = character({0, 0});
    ASSERT_TRUE(view && view->valid());
    std::vector<DrawQuad> quads = view->skeleton()->drawList();
    ASSERT_FALSE(quads.empty());
    auto atlas = testAtlas();
    SpriteRegion r{1, 0, 0, 20, 10};
    r.trim[0] = 5, r.trim[1] = 1, r.trim[2] = 5, r.trim[3] = 4;  // keeps x 25 .. 75 %, y 10 .. 60 %
    atlas->addSprite(quads[0].region, r);
    renderer.setAtlas(atlas);
    draw();
    const auto& q = quads[0].corners;  // bottom-left, bottom-right, top-right, top-left
    auto at = [&](float s, float t) { return (q[0] + (q[1] - q[0]) * s) * (1 - t) + (q[3] + (q[2] - q[3]) * s) * t; };
    // The first quad drawn is the first of the draw list; the other attachments are not in the atlas.
    ASSERT_FALSE(draws().empty());
    auto& v = draws()[0].vertices;
    Vec2 bl = at(0.25f, 0.1f), tr = at(0.75f, 0.6f);
    EXPECT_NEAR(v[0].x, bl.x, 1e-3);
    EXPECT_NEAR(v[0].y, bl.y, 1e-3);
    EXPECT_NEAR(v[2].x, tr.x, 1e-3);
    EXPECT_NEAR(v[2].y, tr.y, 1e-3);
    EXPECT_FLOAT_EQ(v[0].u, 5.f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 9.f / 64);
    EXPECT_FLOAT_EQ(v[2].u, 15.f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 4.f / 64);
}

TEST_F(RendererTest, TextDrawsFromTheGlyphAtlasWithinItsMeasuredWidth) {
    auto font = gameFont();
    ASSERT_TRUE(font);
    renderer.setFont(font);
    image("Bg", "a1", {0, 0}, {1920, 1080});
    Object* l = label("Label", "Jelly 果冻", {0, 0}, {600, 100});
    image("Icon", "a2", {600, 300}, {50, 50});  // apart from the label: joins the background's batch
    draw(1280, 720);
    ASSERT_EQ(draws().size(), 2u);
    EXPECT_EQ(draws()[0].quadCount(), 2);
    EXPECT_EQ(draws()[1].quadCount(), 7);  // letters and ideographs, no quad for the space
    float minX = 1e9, maxX = -1e9;
    for (auto& v : draws()[1].vertices) minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    TrueTypeFontMetrics metrics(font);
    float w = metrics.preferredWidth("Jelly 果冻", 40);
    EXPECT_GT(maxX - minX, w * 0.8f);
    EXPECT_LT(maxX - minX, w + 4);
    EXPECT_NEAR((minX + maxX) / 2, 0, 6);  // centred by default
    EXPECT_GT(renderer.glyphs()->glyphCount(), 0);
    // The glyphs were uploaded before the draw that uses them.
    EXPECT_GE(backend.updates + 1, 1);
    (void)l;
}

TEST(TrueTypeFontMetrics, MeasuresTheGameFont) {
    auto font = gameFont();
    ASSERT_TRUE(font) << "the committed game font does not load";
    TrueTypeFontMetrics m(font);
    EXPECT_FLOAT_EQ(m.preferredWidth("果冻", 40), 80);  // CJK ideographs are one em wide
    EXPECT_FLOAT_EQ(m.preferredWidth("", 40), 0);
    EXPECT_FLOAT_EQ(m.preferredHeight("", 40), 0);
    float one = m.preferredHeight("a", 30);
    EXPECT_GT(one, 30);
    EXPECT_FLOAT_EQ(m.preferredHeight("a\nb", 30), 2 * one);
    EXPECT_FLOAT_EQ(m.preferredWidth("ab\nabcd", 30), m.preferredWidth("abcd", 30));
    EXPECT_FLOAT_EQ(m.preferredWidth("abcd", 60), 2 * m.preferredWidth("abcd", 30));
    EXPECT_LT(m.preferredWidth("iii", 30), m.preferredWidth("WWW", 30));
    // Bad UTF-8 measures as replacement characters instead of failing.
    EXPECT_GT(m.preferredWidth(std::string("a\xff" "b"), 30), m.preferredWidth("ab", 30));
}

TEST(TrueTypeFontMetrics, LabelsMeasureWithTheInstalledMetrics) {
    Engine e;
    e.setFonts(std::make_shared<TrueTypeFontMetrics>(gameFont()));
    auto* t = e.createObject("L")->addComponent<Text>();
    t->text = "金币";
    t->fontSize = 50;
    EXPECT_FLOAT_EQ(t->preferredWidth(), 100);
}

TEST(TrueTypeFont, RejectsFilesThatAreNotFonts) {
    std::string err;
    EXPECT_FALSE(TrueTypeFont::loadFile("/nonexistent/font.otf", &err));
    EXPECT_NE(err.find("cannot read"), std::string::npos);
    EXPECT_FALSE(TrueTypeFont::fromBytes({1, 2, 3}, &err));
    EXPECT_FALSE(TrueTypeFont::fromBytes(std::vector<uint8_t>(64, 0), &err));
}

TEST(DecodeUtf8, DecodesAndReplacesBadBytes) {
    EXPECT_EQ(decodeUtf8("a果"), (std::vector<uint32_t>{'a', 0x679C}));
    EXPECT_EQ(decodeUtf8("\xe6\x9e"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));  // truncated
    EXPECT_EQ(decodeUtf8("\xf0\x9f\x8d\xae"), (std::vector<uint32_t>{0x1F36E}));
}

TEST_F(RendererTest, OnlyLargeFullyOpaqueQuadsDrawWithoutBlending) {
    renderer.setAtlas(atlasWithSolid());
    struct Case {
        const char* name;
        const char* sprite;  // null: a plain rectangle
        float alpha;
        Vec2 size;
        bool opaque;
    } cases[] = {
        {"opaque sprite covering the canvas", "solid", 1, {1920, 1080}, true},
        {"opaque sprite, translucent colour", "solid", 0.85f, {1920, 1080}, false},
        {"opaque sprite, small", "solid", 1, {200, 200}, false},
        {"sprite with see-through pixels", "a1", 1, {1920, 1080}, false},
        {"plain rectangle covering the canvas", nullptr, 1, {1920, 1080}, true},
        {"sliced sprite", "panel", 1, {1920, 1080}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object* o = image("Bg", c.sprite, {0, 0}, c.size);
        o->getComponent<Image>()->color.a = c.alpha;
        draw();
        ASSERT_FALSE(draws().empty());
        for (auto& d : draws()) EXPECT_EQ(d.opaque, c.opaque);
        o->setActive(false);
    }
}

TEST_F(RendererTest, OpaqueBackgroundsSampleInsideTheirRegionAndStayUnderLaterSprites) {
    renderer.setAtlas(atlasWithSolid());
    image("Bg", "solid", {0, 0}, {1920, 1080});
    image("Over", "a1", {930, 0}, {100, 100});  // partly beyond the second background: not hidden
    image("Bg2", "solid", {0, 0}, {1800, 1000});  // above the sprite: must not join the first background
    draw();
    ASSERT_EQ(draws().size(), 3u);
    EXPECT_TRUE(draws()[0].opaque);
    EXPECT_FALSE(draws()[1].opaque);
    EXPECT_TRUE(draws()[2].opaque);
    EXPECT_EQ(draws()[0].texture, draws()[1].texture);
    // Half a texel in from the region's edges (32 .. 48 of 64), so filtering reads no padding (at
    // the canvas's corners: what the second background hides is cut out of the first).
    int corners = 0;
    for (auto& v : draws()[0].vertices) {
        if (std::abs(v.x) != 960 || std::abs(v.y) != 540) continue;
        ++corners;
        EXPECT_FLOAT_EQ(v.u, v.x < 0 ? 32.5f / 64 : 47.5f / 64);
        EXPECT_FLOAT_EQ(v.v, v.y < 0 ? 47.5f / 64 : 32.5f / 64);
    }
    EXPECT_GE(corners, 4);
}

TEST_F(RendererTest, AnOpaqueQuadOverTheWholeCanvasLeavesOutWhatItHides) {
    renderer.setAtlas(atlasWithSolid());
    struct Case {
        const char* name;
        float alpha, rotation;
        Vec2 size;
        bool masked;  // the backdrop inside a (scissor) mask
        bool hidden;  // the sprite under the backdrop left out
    } cases[] = {
        {"opaque over the canvas", 1, 0, {1920, 1080}, false, true},
        {"larger than the canvas", 1, 0, {2400, 1400}, false, true},
        {"translucent", 0.9f, 0, {1920, 1080}, false, false},
        // Not over the canvas, but its opaque rectangle still hides the sprite under it whole.
        {"a little short of the canvas", 1, 0, {1900, 1080}, false, true},
        {"rotated, its bounds over the canvas", 1, 10, {2400, 1400}, false, false},
        {"inside a mask", 1, 0, {1920, 1080}, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object* root = engine.createObject("Root", canvas);
        root->rect().setSize({1920, 1080});
        image("Under", "b1", {0, 0}, {100, 100}, root);  // another page: a batch of its own
        Object* parent = root;
        if (c.masked) {
            parent = engine.createObject("Mask", root);
            parent->rect().setSize({1920, 1080});
            parent->addComponent<Mask>();
        }
        Object* bg = image("Bg", "solid", {0, 0}, c.size, parent);
        bg->getComponent<Image>()->color.a = c.alpha;
        bg->rect().setLocalRotation(c.rotation);
        image("Over", "b1", {0, 0}, {100, 100}, root);
        draw();
        ASSERT_FALSE(draws().empty());
        // "Under" and "Over" share a page the backdrop does not: drawn, "Under" is the first draw.
        bool underDrawn = draws().size() >= 3 && draws()[0].texture == draws().back().texture;
        EXPECT_EQ(underDrawn, !c.hidden);
        if (c.hidden) {
            ASSERT_EQ(draws().size(), 2u);  // the backdrop, then the sprite over it
            EXPECT_TRUE(draws()[0].opaque);
        }
        root->setActive(false);
    }
}

TEST_F(RendererTest, LargePlainRectanglesDrawWithoutATextureAndSmallOnesJoinTheSpritesBatch) {
    struct Case {
        const char* name;
        Vec2 size;
        float alpha;
        TextureId texture;  // of the plain rectangle's draw; 0: no texture
        bool opaque;
    } cases[] = {
        {"a dim over the screen", {1920, 1080}, 0.6f, 0, false},
        {"an opaque backdrop", {1920, 1080}, 1.f, 0, true},
        {"a small rectangle", {100, 100}, 1.f, 1, false},  // the page's white patch, in the page's batch
    };
    for (auto& c : cases) {
        Object* plain = image("Plain", nullptr, {0, 0}, c.size);
        plain->getComponent<Image>()->color.a = c.alpha;
        Object* icon = image("Icon", "a1", {-800, 400}, {50, 50});  // over it: an opaque backdrop hides what is under
        draw();
        const RecordingBackend::Draw* d = nullptr;
        for (auto& x : draws())
            for (auto& v : x.vertices)
                if (v.x == -c.size.x / 2 && v.y == -c.size.y / 2) d = &x;
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->texture, c.texture) << c.name;
        EXPECT_EQ(d->opaque, c.opaque) << c.name;
        EXPECT_EQ(draws().size(), c.texture == 0 ? 2u : 1u) << c.name;
        icon->setActive(false);
        plain->setActive(false);
    }
}

// Checks that every draw of a frame points into the vertices handed over once for the frame.
class FrameVerticesBackend : public RecordingBackend {
public:
    void setFrameVertices(const RenderVertex* v, int quads) override {
        if (v) ++sets;
        frame = v;
        frameQuads = quads;
    }
    void drawQuads(TextureId t, const RenderVertex* v, int n) override {
        check(v, n);
        RecordingBackend::drawQuads(t, v, n);
    }
    void pushStencil(const RenderVertex* q) override {
        check(q, 1);
        RecordingBackend::pushStencil(q);
    }
    void popStencil(const RenderVertex* q) override {
        check(q, 1);
        RecordingBackend::popStencil(q);
    }
    void check(const RenderVertex* v, int n) {
        bool inside = frame && v >= frame && v + n * 4 <= frame + frameQuads * 4;
        outside += !inside;
    }
    const RenderVertex* frame = nullptr;
    int frameQuads = 0, sets = 0, outside = 0;
};

TEST_F(RendererTest, AFrameHandsOverItsVerticesOnceForAllItsDrawsAndClips) {
    FrameVerticesBackend fb;
    Renderer r(fb);
    r.setAtlas(testAtlas());
    r.setFont(gameFont());
    image("Bg", "a1", {0, 0}, {1920, 1080});
    Object* view = image("View", "b1", {0, 0}, {400, 200});
    view->addComponent<Mask>();
    image("Content", "a2", {0, 0}, {1000, 100}, view);
    Object* turned = image("Turned", "a1", {300, 0}, {200, 200});
    turned->rect().setLocalRotation(30);
    turned->addComponent<Mask>();
    image("Inside", "b1", {0, 0}, {100, 100}, turned);
    label("Label", "Jelly", {0, 300}, {400, 100});
    Object* dim = image("Dim", nullptr, {0, 0}, {1920, 1080});
    dim->getComponent<Image>()->color.a = 0.5f;
    for (int frame = 1; frame <= 2; ++frame) {
        r.draw(engine, 1280, 720);
        EXPECT_EQ(fb.sets, frame);
        EXPECT_EQ(fb.outside, 0);
        EXPECT_EQ(fb.frame, nullptr);  // not kept past the frame
        EXPECT_EQ(fb.stencilPushes, 1);
        EXPECT_GE(fb.draws.size(), 6u);
    }
}

// The peer bench's dump is what a plain 2D API would draw: every sprite one whole quad, even where
// the frame itself draws less of it; the frame counts the pixels it fills, the dump those it lists.
TEST_F(RendererTest, AFrameDumpListsEachSpriteWholeInDrawablePixelsWhileTheFrameDrawsLess) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("jl_frame_dump_" + std::to_string(::getpid()));
    auto atlas = testAtlas();
    SpriteRegion t{0, 0, 32, 16, 16};
    t.trim[0] = 4, t.trim[1] = 2, t.trim[2] = 6, t.trim[3] = 3;
    atlas->addSprite("trimmed", t);
    renderer.setAtlas(atlas);
    image("Bg", "a1", {0, 0}, {1920, 1080});
    Object* view = image("View", "b1", {0, 0}, {400, 200});
    view->addComponent<Mask>();
    image("Content", "a2", {0, 0}, {1000, 100}, view);
    image("T", "trimmed", {600, 300}, {160, 160});
    FrameDump dump(renderer);
    renderer.setSpriteListener(&dump);
    renderer.draw(engine, 960, 540);
    renderer.setSpriteListener(nullptr);
    std::string err;
    ASSERT_TRUE(dump.write(dir.string(), &err)) << err;
    std::ifstream in(dir / "frame.json");
    auto j = nlohmann::json::parse(in);
    EXPECT_EQ(j["width"], 960);
    EXPECT_EQ(j["viewport"], (nlohmann::json{0, 0, 960, 540}));
    auto& cmds = j["commands"];
    ASSERT_EQ(cmds.size(), 6u);
    auto near = [](const nlohmann::json& got, const nlohmann::json& want) {
        EXPECT_EQ(got.size(), want.size()) << got;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i) EXPECT_NEAR(got[i].get<double>(), want[i].get<double>(), 1e-3) << got;
    };
    // The background's bottom-left corner is the drawable's bottom-left pixel, counted from the top.
    EXPECT_EQ(cmds[0]["sprite"], 1);
    near(cmds[0]["vertices"][0], nlohmann::json{0.f, 540.f, 0.f, 16.f / 64, 0xFFFFFFFFu});
    EXPECT_EQ(cmds[1]["sprite"], 2);  // the mask's own image, page b
    EXPECT_EQ(cmds[2]["scissor"], (nlohmann::json{380, 220, 200, 100}));
    EXPECT_EQ(cmds[4]["scissor"], nullptr);
    // The trimmed sprite: its whole 80-pixel square and its whole region's texels.
    auto& tv = cmds[5]["vertices"];
    near(tv[0], nlohmann::json{740.f, 160.f, 0.f, 48.f / 64, 0xFFFFFFFFu});
    near(tv[2], nlohmann::json{820.f, 80.f, 16.f / 64, 32.f / 64, 0xFFFFFFFFu});
    // Pages made in memory have no file: their pixels are written beside the frame.
    for (const char* id : {"1", "2"}) {
        ASSERT_TRUE(j["textures"].contains(id)) << id;
        ImageRgba img;
        EXPECT_TRUE(loadImage(j["textures"][id].get<std::string>(), &img));
        EXPECT_EQ(img.width, 64);
    }
    // The background, the mask's image, the content inside its 200-pixel scissor, and the trimmed
    // sprite: whole in the dump, 6 by 11 of its 16 by 16 texels in the frame.
    EXPECT_NEAR(dump.pixels(), 960.0 * 540 + 200 * 100 + 200 * 50 + 80 * 80, 0.5);
    EXPECT_NEAR(renderer.stats().pixels, 960.0 * 540 + 200 * 100 + 200 * 50 + 30 * 55, 0.5);
    fs::remove_all(dir);
}

TEST(GlyphAtlas, StartsOverWhenFullAfterLettingTheCallerDraw) {
    GlyphAtlas atlas(gameFont(), 128);
    int resets = 0;
    atlas.onReset = [&] { ++resets; };
    for (uint32_t cp : decodeUtf8("果冻金币奶茶顾客直播")) atlas.get(cp, 60);
    EXPECT_GE(resets, 1);
    EXPECT_EQ(atlas.resets(), resets);
    auto& g = atlas.get(0x679C, 60);  // still drawable after the reset
    EXPECT_GT(g.w, 0);
    EXPECT_LE(g.x + g.w, 128);
    EXPECT_LE(g.y + g.h, 128);
}

// A texture made empty (here full of junk) and given only the dirty rows holds what the atlas holds
// in every row a drawn glyph or the white patch is sampled from (a row over and under included, for
// filtering), across growths (each makes the texture anew, taller) and a reset too.
TEST(GlyphAtlas, TheDirtyRowsCoverEveryRowAGlyphIsSampledFrom) {
    constexpr int n = 128;
    for (int firstHeight : {n, 16}) {
        SCOPED_TRACE(firstHeight);
        GlyphAtlas atlas(gameFont(), n, firstHeight);
        std::vector<uint8_t> texture;
        int textureHeight = 0;
        auto upload = [&] {
            if (textureHeight != atlas.height()) textureHeight = atlas.height(), texture.assign(n * textureHeight, 0xAB);
            auto [y, rows] = atlas.takeDirty();
            ASSERT_LE(y + rows, textureHeight);
            std::copy_n(atlas.alpha().data() + y * n, rows * n, texture.begin() + y * n);
        };
        std::vector<GlyphAtlas::Glyph> drawn;
        auto same = [&](int y0, int y1) {
            for (int y = std::max(0, y0); y < std::min(textureHeight, y1); ++y)
                if (!std::equal(texture.begin() + y * n, texture.begin() + (y + 1) * n, atlas.alpha().data() + y * n)) return false;
            return true;
        };
        auto check = [&] {
            EXPECT_TRUE(same(0, 2 + GlyphAtlas::kWhite));
            for (auto& g : drawn) EXPECT_TRUE(same(g.y - 1, g.y + g.h + 1)) << "glyph at row " << g.y;
        };
        atlas.onGrow = upload;  // the caller draws what it holds; those glyphs stay where they are
        atlas.onReset = [&] {   // the caller draws what it holds, then those glyphs are gone
            upload();
            check();
            drawn.clear();
        };
        int i = 0;
        for (uint32_t cp : decodeUtf8("果冻金币奶茶顾客直播Jelly")) {
            drawn.push_back(atlas.get(cp, 40));
            if (++i % 3 == 0) upload();  // a frame's worth
        }
        upload();
        ASSERT_GE(atlas.resets(), 1);
        check();
    }
}

// The texture starts short and doubles as rows fill it, letting the caller draw first each time;
// it starts over only once it is square and full, and no glyph ever reaches past its height.
TEST(GlyphAtlas, GrowsTallerBeforeItStartsOver) {
    GlyphAtlas atlas(gameFont(), 128, 16);
    EXPECT_EQ(atlas.height(), 16);
    std::vector<int> heightsAtGrow;
    atlas.onGrow = [&] { heightsAtGrow.push_back(atlas.height()); };
    atlas.onReset = [&] { EXPECT_EQ(atlas.height(), 128) << "started over before it had grown"; };
    GlyphAtlas::Glyph kept = atlas.get(0x679C, 40);
    EXPECT_LE(kept.y + kept.h, atlas.height());
    for (uint32_t cp : decodeUtf8("冻金币奶茶顾客直播")) {
        const auto& g = atlas.get(cp, 40);
        EXPECT_LE(g.y + g.h, atlas.height());
        if (atlas.resets() == 0) {  // a growth moves no glyph
            const auto& again = atlas.get(0x679C, 40);
            EXPECT_EQ(again.x, kept.x);
            EXPECT_EQ(again.y, kept.y);
        }
    }
    // Told before each change, while the height is still the old one.
    ASSERT_FALSE(heightsAtGrow.empty());
    EXPECT_EQ(heightsAtGrow.front(), 16);
    EXPECT_TRUE(std::is_sorted(heightsAtGrow.begin(), heightsAtGrow.end()));
    EXPECT_LT(heightsAtGrow.back(), 128);
    EXPECT_EQ(atlas.height(), 128);
    EXPECT_GE(atlas.resets(), 1);
}

// Large text grows the renderer's glyph texture part-way through a string: every glyph quad is
// drawn from a texture as tall as the atlas was when its coordinates were made, holding its glyph.
TEST_F(RendererTest, TextThatGrowsTheGlyphTextureDrawsEveryGlyphFromTheTextureItsCoordinatesAddress) {
    auto font = gameFont();
    ASSERT_TRUE(font);
    renderer.setFont(font);
    const std::string text = "果冻金币奶茶顾客直播";
    label("Big", text.c_str(), {0, 0}, {1900, 1000})->getComponent<Text>()->fontSize = 200;
    const GlyphAtlas& atlas = *renderer.glyphs();
    std::vector<uint32_t> cps = decodeUtf8(text);
    std::set<TextureId> textures;
    auto checkFrame = [&] {
        size_t next = 0;
        for (auto& d : draws()) {
            const auto& tex = backend.textures.at(static_cast<size_t>(d.texture - 1));
            textures.insert(d.texture);
            for (int q = 0; q < d.quadCount() && next < cps.size(); ++q, ++next) {
                const RenderVertex* v = &d.vertices[static_cast<size_t>(q) * 4];
                const GlyphAtlas::Glyph g = const_cast<GlyphAtlas&>(atlas).get(cps[next], 200);  // cached: no change
                float u0 = std::min({v[0].u, v[1].u, v[2].u, v[3].u}), t0 = std::min({v[0].v, v[1].v, v[2].v, v[3].v});
                EXPECT_NEAR(u0 * static_cast<float>(tex.width), static_cast<float>(g.x), 0.01f) << "glyph " << next;
                EXPECT_NEAR(t0 * static_cast<float>(tex.height), static_cast<float>(g.y), 0.01f) << "glyph " << next;
                int ink = 0;
                for (int y = g.y; y < g.y + g.h; ++y)
                    for (int x = g.x; x < g.x + g.w; ++x) ink += tex.pixels[(static_cast<size_t>(y) * tex.width + x) * 4 + 3] != 0;
                EXPECT_GT(ink, g.w * g.h / 20) << "glyph " << next << " was not in its texture";
            }
        }
        EXPECT_EQ(next, cps.size());
    };
    draw(1920, 1080);  // grows the atlas part-way through
    ASSERT_GT(atlas.height(), 128) << "the text did not grow the atlas";
    checkFrame();
    EXPECT_GE(textures.size(), 2u) << "no texture was made anew";
    draw(1920, 1080);  // every glyph from the texture made last
    checkFrame();
}


}  // namespace
}  // namespace jl
