// What the renderer leaves out of a frame: sprites drawn as their atlas meshes, and what a later
// opaque rectangle hides cut out of the quads drawn before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/ui.h"
#include "render/renderer.h"
#include "render/shaded_pixels.h"

namespace jl {
namespace {

// Page 0 (64 x 64) holds "card" (16 x 16 at the origin, opaque but for its one-texel rim) and
// "octo" (16 x 16 at (16, 0), a mesh); page 1 holds "under", a sprite with no opaque part.
std::shared_ptr<SpriteAtlas> hidingAtlas() {
    auto atlas = std::make_shared<SpriteAtlas>();
    for (int p = 0; p < 2; ++p) {
        ImageRgba img;
        img.width = img.height = 64;
        img.pixels.assign(64 * 64 * 4, 255);
        atlas->addPage(p == 0 ? "a" : "b", img);
    }
    SpriteRegion card{0, 0, 0, 16, 16};
    card.opaqueRects.push_back({1, 1, 14, 14});
    atlas->addSprite("card", card);
    SpriteRegion octo{0, 16, 0, 16, 16};
    SpriteRegion::Polygon p;
    float xy[] = {4, 0, 12, 0, 16, 4, 16, 12, 12, 16, 4, 16, 0, 12, 0, 4};
    std::copy(std::begin(xy), std::end(xy), p.xy.begin());
    p.n = 8;
    atlas->setMesh(octo, {p});
    atlas->addSprite("octo", octo);
    SpriteRegion blank{0, 32, 0, 16, 16};
    blank.hasMesh = true;  // nothing drawn in it
    atlas->addSprite("blank", blank);
    atlas->addSprite("under", SpriteRegion{1, 0, 0, 32, 32});
    return atlas;
}

class HiddenParts : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        renderer.setAtlas(hidingAtlas());
    }
    Object* image(const char* name, const char* sprite, Vec2 pos, Vec2 size, Object* parent = nullptr) {
        Object* o = engine.createObject(name, parent ? parent : canvas);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSize(size);
        o->addComponent<Image>()->sprite = Sprite(sprite);
        return o;
    }
    // Drawn at 1920 x 1080: a world unit is a pixel.
    void draw() { renderer.draw(engine, 1920, 1080); }
    TextureId page(int p) const { return renderer.pageTextureId(p); }
    // The pixels the draws of a texture fill (inside the viewport and their scissors).
    double pixelsOf(TextureId t) const {
        double sum = 0;
        for (auto& d : backend.draws) {
            if (d.texture != t) continue;
            PixelRect k = d.scissored ? d.scissor : PixelRect{0, 0, 1920, 1080};
            for (int q = 0; q < d.quadCount(); ++q) {
                float xs[4], ys[4];
                for (int i = 0; i < 4; ++i) {
                    Vec2 p = renderer.letterbox().worldToPixel({d.vertices[q * 4 + i].x, d.vertices[q * 4 + i].y});
                    xs[i] = p.x, ys[i] = p.y;
                }
                sum += convexAreaInside(xs, ys, 4, static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.x + k.w),
                                        static_cast<float>(k.y + k.h));
            }
        }
        return sum;
    }

    Engine engine;
    RecordingBackend backend;
    Renderer renderer{backend};
    Object* canvas = nullptr;
};

TEST_F(HiddenParts, WhatALaterOpaqueRectangleHidesIsLeftOutOfWhatWasDrawnBefore) {
    // "under" is 400 x 400 about the origin; the card over it is 16 texels, opaque from its second
    // to its fifteenth: what it hides (a texel in from that) is 3/8 of its size either side of it.
    struct Case {
        const char* name;
        Vec2 cardPos, cardSize;
        float alpha = 1, rotation = 0;
        enum { None, Scissor, Stencil } mask = None;
        bool cardFirst = false;  // the card drawn before "under", not after it
        double underPixels;      // what "under" still fills
    } cases[] = {
        {"covering it", {0, 0}, {640, 640}, 1, 0, Case::None, false, 0},
        {"over its right half", {200, 0}, {400, 640}, 1, 0, Case::None, false, 400 * 400 - 150 * 400},
        {"inside it", {0, 0}, {240, 240}, 1, 0, Case::None, false, 400 * 400 - 180 * 180},
        {"beside it", {600, 0}, {240, 240}, 1, 0, Case::None, false, 400 * 400},
        {"translucent", {0, 0}, {640, 640}, 0.9f, 0, Case::None, false, 400 * 400},
        {"turned", {0, 0}, {640, 640}, 1, 10, Case::None, false, 400 * 400},
        {"too small to bother", {0, 0}, {32, 32}, 1, 0, Case::None, false, 400 * 400},
        {"under it in the tree", {0, 0}, {640, 640}, 1, 0, Case::None, true, 400 * 400},
        // A scissor (an axis-aligned mask over x >= 0) lets the card hide only its right half.
        {"clipped by a mask", {0, 0}, {640, 640}, 1, 0, Case::Scissor, false, 200 * 400},
        {"inside a turned mask", {0, 0}, {640, 640}, 1, 0, Case::Stencil, false, 400 * 400},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Object* root = engine.createObject("Root", canvas);
        root->rect().setSize({1920, 1080});
        Object* card = nullptr;
        auto makeCard = [&] {
            Object* parent = root;
            if (c.mask != Case::None) {
                parent = engine.createObject("Mask", root);
                parent->rect().setAnchoredPosition(c.mask == Case::Scissor ? Vec2{480, 0} : Vec2{0, 0});
                parent->rect().setSize(c.mask == Case::Scissor ? Vec2{960, 1080} : Vec2{1400, 1400});
                if (c.mask == Case::Stencil) parent->rect().setLocalRotation(5);
                parent->addComponent<Mask>();
            }
            card = image("Card", "card", c.cardPos, c.cardSize, parent);
        };
        if (c.cardFirst) makeCard();
        image("Under", "under", {0, 0}, {400, 400}, root);
        if (!c.cardFirst) makeCard();
        if (c.mask != Case::None) {
            // The card's coordinates are the mask's: keep it where the root would put it.
            card->rect().setAnchoredPosition(c.mask == Case::Scissor ? c.cardPos - Vec2{480, 0} : c.cardPos);
            card->rect().setLocalRotation(c.mask == Case::Stencil ? -5.f + c.rotation : c.rotation);
        } else {
            card->rect().setLocalRotation(c.rotation);
        }
        card->getComponent<Image>()->color.a = c.alpha;
        draw();
        EXPECT_NEAR(pixelsOf(page(1)), c.underPixels, 1.0);
        EXPECT_NEAR(renderer.stats().hiddenPixels, 400 * 400 - c.underPixels, 1.0);
        // The frame counts what it hands over: the card whole, "under" as cut.
        EXPECT_NEAR(renderer.stats().pixels, pixelsOf(page(0)) + pixelsOf(page(1)), 1.0);
        root->setActive(false);
    }
}

TEST_F(HiddenParts, PiecesKeepEachPixelsTexelsAndCutAtPixelEdges) {
    image("Under", "under", {10.25f, 0}, {400, 400});
    // What it hides: x from -120 to 120, y from -119.6 to 120.4.
    image("Card", "card", {0, 0.4f}, {320, 320});
    draw();
    const RecordingBackend::Draw* under = nullptr;
    for (auto& d : backend.draws)
        if (d.texture == page(1)) under = &d;
    ASSERT_NE(under, nullptr);
    ASSERT_GT(under->quadCount(), 1);
    // "under" spans x from -189.75 to 210.25 and y from -200 to 200, its page's left half (u 0 to
    // 0.5) from left to right and its top half from the top down.
    for (auto& v : under->vertices) {
        EXPECT_NEAR(v.u, (v.x + 189.75f) / 400 * 0.5f, 1e-5f);
        EXPECT_NEAR(v.v, (200 - v.y) / 400 * 0.5f, 1e-5f);
        // Its own edges, or pixel edges (the drawable's centre is the origin) around the pixels
        // whose centres the card hides: from -119.5 to 119.5 up.
        bool edgeX = v.x == -189.75f || v.x == 210.25f, edgeY = v.y == -200 || v.y == 200;
        if (!edgeX) { EXPECT_TRUE(v.x == 120 || v.x == -120) << v.x; }
        if (!edgeY) { EXPECT_TRUE(v.y == 120 || v.y == -120) << v.y; }
    }
}

TEST_F(HiddenParts, TurnedQuadsAreCutAsPolygonsThatKeepTheirTexels) {
    Object* under = image("Under", "under", {0, 0}, {400, 400});
    under->rect().setLocalRotation(45);
    // What the card hides, 240 x 240, lies inside the turned square.
    image("Card", "card", {0, 0}, {320, 320});
    draw();
    EXPECT_NEAR(pixelsOf(page(1)), 400 * 400 - 240 * 240, 1.0);
    for (auto& d : backend.draws) {
        if (d.texture != page(1)) continue;
        EXPECT_GT(d.quadCount(), 1);
        for (auto& v : d.vertices) {
            // Back into the square's own axes: its page's left half, its top at v 0.
            float c = std::cos(-kPi / 4), s = std::sin(-kPi / 4);
            float lx = v.x * c - v.y * s, ly = v.x * s + v.y * c;
            EXPECT_NEAR(v.u, (lx + 200) / 400 * 0.5f, 1e-5f);
            EXPECT_NEAR(v.v, (200 - ly) / 400 * 0.5f, 1e-5f);
        }
    }
}

TEST_F(HiddenParts, ACutBackdropStillLeavesOutTheClear) {
    // A fully opaque region: the backdrop's whole quad, cut by the card over it.
    auto atlas = hidingAtlas();
    SpriteRegion solid{0, 48, 48, 16, 16};
    solid.opaque = true;
    atlas->addSprite("solid", solid);
    renderer.setAtlas(atlas);
    image("Bg", "solid", {0, 0}, {1920, 1080});
    image("Card", "card", {0, 0}, {640, 640});
    draw();
    ASSERT_FALSE(backend.draws.empty());
    EXPECT_TRUE(backend.draws[0].opaque);
    EXPECT_GT(backend.draws[0].quadCount(), 1);  // cut around the card
    EXPECT_TRUE(backend.covered);
    EXPECT_NEAR(renderer.stats().hiddenPixels, 480 * 480, 1.0);
}

TEST_F(HiddenParts, MeshedSpritesDrawTheirPolygonsWithTheRegionsTexels) {
    image("Octo", "octo", {0, 0}, {160, 160});  // 10 units a texel
    image("Blank", "blank", {500, 0}, {160, 160});
    draw();
    ASSERT_EQ(backend.draws.size(), 1u);
    const auto& d = backend.draws[0];
    ASSERT_EQ(d.quadCount(), 3);  // an octagon as a fan of three quads
    for (auto& v : d.vertices) {
        // Region pixels (from its top-left) back from the vertex: on the octagon, texels to match.
        float px = (v.x + 80) / 10, py = (80 - v.y) / 10;
        EXPECT_NEAR(v.u, (16 + px) / 64, 1e-6f);
        EXPECT_NEAR(v.v, py / 64, 1e-6f);
        float dx = std::abs(px - 8), dy = std::abs(py - 8);
        EXPECT_LE(std::max(dx, dy), 8 + 1e-4f);
        EXPECT_LE(dx + dy, 12 + 1e-4f);
    }
    // The octagon's area (16 x 16 less four corners of 4 x 4 / 2), each pixel once.
    EXPECT_NEAR(renderer.stats().pixels, (256 - 4 * 8) * 100, 1.0);
}

TEST(SpriteAtlasMeasures, TheAtlasBuildsMeshesAndOpaqueRectanglesLoadOrTheirPageFailsToLoad) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("jl_atlas_measures_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                "_" + std::to_string(reinterpret_cast<uintptr_t>(&dir)));
    fs::create_directories(dir);
    ImageRgba img;
    img.width = img.height = 8;
    img.pixels.assign(8 * 8 * 4, 255);
    ASSERT_TRUE(writePng((dir / "p.png").string(), img));
    struct Case {
        const char* name;
        const char* sprite;  // the sprite's entry
        bool loads;
    } cases[] = {
        {"a mesh and opaque rects", R"({"rect": [0, 0, 8, 8], "mesh": [[2, 0, 8, 0, 8, 8, 0, 8, 0, 2]], "opaque": [[1, 1, 6, 6]]})", true},
        {"no mesh polygon: nothing shows", R"({"rect": [0, 0, 8, 8], "mesh": []})", true},
        {"a polygon of two corners", R"({"rect": [0, 0, 8, 8], "mesh": [[0, 0, 8, 8]]})", false},
        {"a polygon of nine corners", R"({"rect": [0, 0, 8, 8], "mesh": [[0,0,1,0,2,0,3,0,4,0,8,8,7,8,6,8,0,8]]})", false},
        {"a polygon outside the rect", R"({"rect": [0, 0, 8, 8], "mesh": [[0, 0, 9, 0, 9, 8, 0, 8]]})", false},
        {"a polygon that is not convex", R"({"rect": [0, 0, 8, 8], "mesh": [[0, 0, 8, 0, 4, 2, 8, 8, 0, 8]]})", false},
        {"an opaque rect outside the rect", R"({"rect": [0, 0, 8, 8], "opaque": [[4, 4, 5, 4]]})", false},
        {"an opaque rect of no size", R"({"rect": [0, 0, 8, 8], "opaque": [[4, 4, 0, 4]]})", false},
        {"four opaque rects", R"({"rect": [0, 0, 8, 8], "opaque": [[0, 0, 1, 1], [1, 1, 1, 1], [2, 2, 1, 1], [3, 3, 1, 1]]})", false},
        {"a polygon of fractions", R"({"rect": [0, 0, 8, 8], "mesh": [[0, 0, 8, 0, 8, 8.5, 0, 8]]})", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "p.json") << R"({"image": "p.png", "sprites": {"s": )" << c.sprite << "}}";
        SpriteAtlas atlas;
        std::string err;
        EXPECT_EQ(atlas.loadPage((dir / "p.json").string(), &err), c.loads) << err;
        if (!c.loads) {
            EXPECT_NE(err.find("sprite 's'"), std::string::npos) << err;
            continue;
        }
        const SpriteRegion* r = atlas.find("s");
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->hasMesh);
    }
    SpriteAtlas atlas;
    std::ofstream(dir / "p.json") << R"({"image": "p.png", "sprites": {"s": )" << cases[0].sprite << "}}";
    ASSERT_TRUE(atlas.loadPage((dir / "p.json").string()));
    const SpriteRegion& r = *atlas.find("s");
    std::vector<SpriteRegion::Polygon> polygons;
    atlas.forEachPolygon(r, [&](const SpriteRegion::Polygon& p) { polygons.push_back(p); });
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].n, 5);
    EXPECT_EQ(polygons[0].xy[8], 0);
    EXPECT_EQ(polygons[0].xy[9], 2);
    ASSERT_EQ(r.opaqueRects.size(), 1u);
    EXPECT_EQ(*r.opaqueRects.begin(), (std::array<int16_t, 4>{1, 1, 6, 6}));
    fs::remove_all(dir);
}

// The committed atlas against its own pixels: each mesh holds every texel that is not transparent
// and each opaque rectangle only texels of alpha 255 (a page redrawn without measuring it again
// would draw holes, or hide what shows).
TEST(GameAtlas, MeshesHoldEveryDrawnTexelAndOpaqueRectanglesOnlyOpaqueOnes) {
    namespace fs = std::filesystem;
    int meshes = 0, rects = 0;
    for (auto& e : fs::directory_iterator(std::string(JL_SOURCE_DIR) + "/assets/atlas")) {
        if (e.path().extension() != ".json" || !fs::exists(fs::path(e.path()).replace_extension(".png"))) continue;
        SpriteAtlas atlas;
        std::string err;
        ASSERT_TRUE(atlas.loadPage(e.path().string(), &err)) << err;
        const ImageRgba& img = atlas.pages()[0].image;
        auto alpha = [&](int x, int y) { return img.pixels[(static_cast<size_t>(y) * img.width + x) * 4 + 3]; };
        for (auto& [name, r] : atlas.sprites()) {
            SCOPED_TRACE(name);
            for (auto& q : r.opaqueRects) {
                ++rects;
                for (int y = q[1]; y < q[1] + q[3]; ++y)
                    for (int x = q[0]; x < q[0] + q[2]; ++x) ASSERT_EQ(alpha(r.x + x, r.y + y), 255) << x << "," << y;
            }
            if (!r.hasMesh) continue;
            ++meshes;
            std::vector<SpriteRegion::Polygon> mesh;
            atlas.forEachPolygon(r, [&](const SpriteRegion::Polygon& p) { mesh.push_back(p); });
            auto inside = [&](float px, float py) {
                for (auto& p : mesh) {
                    int sign = 0;
                    bool in = true;
                    for (int i = 0; i < p.n && in; ++i) {
                        size_t a = static_cast<size_t>(2 * i), b = static_cast<size_t>(2 * ((i + 1) % p.n));
                        float cross = (p.xy[b] - p.xy[a]) * (py - p.xy[a + 1]) - (p.xy[b + 1] - p.xy[a + 1]) * (px - p.xy[a]);
                        int s = cross > 1e-4f ? 1 : cross < -1e-4f ? -1 : 0;
                        if (s && sign && s != sign) in = false;
                        if (s) sign = s;
                    }
                    if (in) return true;
                }
                return false;
            };
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    if (alpha(r.x + x, r.y + y)) {
                        float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                        // The texel and the half texel around it that filtering reads it into.
                        for (float dx : {-1.f, 1.f})
                            for (float dy : {-1.f, 1.f})
                                ASSERT_TRUE(inside(std::clamp(cx + dx, 0.f, static_cast<float>(r.w)),
                                                   std::clamp(cy + dy, 0.f, static_cast<float>(r.h))))
                                    << x << "," << y;
                    }
        }
    }
    EXPECT_GT(meshes, 100);
    EXPECT_GT(rects, 100);
}

}  // namespace
}  // namespace jl
