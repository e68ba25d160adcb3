#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "render/renderer.h"

namespace jl {
namespace {

namespace fs = std::filesystem;

// A folder of two 8 x 8 pages, "a" red and "b" blue, one sprite each, beside a JSON that is no page.
class SpriteAtlasPages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("jl_atlas_pages_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(dir);
        page("a", 255, 0);
        page("b", 0, 255);
        std::ofstream(dir / "assets.json") << R"({"sprites": ["a_sprite"]})";
    }
    void TearDown() override { fs::remove_all(dir); }
    void page(const std::string& name, uint8_t r, uint8_t b) {
        ImageRgba img;
        img.width = img.height = 8;
        for (int i = 0; i < 64; ++i) img.pixels.insert(img.pixels.end(), {r, 0, b, 255});
        ASSERT_TRUE(writePng((dir / (name + ".png")).string(), img));
        std::ofstream(dir / (name + ".json")) << R"({"image": ")" << name << R"(.png", "sprites": {")" << name
                                              << R"(_sprite": {"rect": [0, 0, 8, 8]}}})";
    }
    fs::path dir;
};

TEST_F(SpriteAtlasPages, EachPageUploadsAndDropsItsPixelsBeforeTheNextLoads) {
    auto atlas = std::make_shared<SpriteAtlas>();
    RecordingBackend backend;
    Renderer renderer(backend);
    renderer.setAtlas(atlas);  // empty yet: pages arrive one by one
    std::vector<int> seen;
    std::vector<std::string> errors;
    ASSERT_TRUE(atlas->loadDir(dir.string(), &errors, [&](int p) {
        seen.push_back(p);
        // Only this page holds pixels: the earlier ones were released in their turn.
        for (int q = 0; q < p; ++q) EXPECT_TRUE(atlas->pages()[static_cast<size_t>(q)].image.pixels.empty());
        EXPECT_EQ(atlas->pages()[static_cast<size_t>(p)].image.pixels.size(), 8u * 8 * 4);
        renderer.uploadPage(p);
        atlas->releasePixels(p);
    })) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    ASSERT_EQ(backend.textures.size(), 2u);
    EXPECT_EQ(backend.textures[0].pixels[0], 255);  // page "a" is red
    EXPECT_EQ(backend.textures[1].pixels[2], 255);  // page "b" is blue

    // Sizes and regions outlive the pixels, and drawing uses the uploaded textures, uploading nothing more.
    EXPECT_EQ(atlas->pages()[1].image.width, 8);
    Engine engine;
    Object* canvas = engine.createObject("Canvas");
    canvas->rect().setSize({1920, 1080});
    Object* o = engine.createObject("B", canvas);
    o->rect().setSize({100, 100});
    o->addComponent<Image>()->sprite = Sprite("b_sprite");
    renderer.draw(engine, 1920, 1080);
    EXPECT_EQ(backend.textures.size(), 2u);
    ASSERT_FALSE(backend.draws.empty());
    EXPECT_EQ(backend.draws[0].texture, 2);
}

// A deferred atlas of the fixture plus page "c", opaque but for one corner pixel.
class DeferredPages : public SpriteAtlasPages {
protected:
    void SetUp() override {
        SpriteAtlasPages::SetUp();
        ImageRgba img;
        img.width = img.height = 8;
        img.pixels.assign(8 * 8 * 4, 255);
        img.pixels[(7 * 8 + 7) * 4 + 3] = 0;
        ASSERT_TRUE(writePng((dir / "c.png").string(), img));
        std::ofstream(dir / "c.json") << R"({"image": "c.png", "sprites": {"solid": {"rect": [0, 0, 4, 4]},)"
                                      << R"( "holed": {"rect": [4, 4, 4, 4]}}})";
        atlas->deferPixels = true;
        std::vector<std::string> errors;
        ASSERT_TRUE(atlas->loadDir(dir.string(), &errors)) << (errors.empty() ? "" : errors[0]);
        renderer.setAtlas(atlas);
        canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
    }
    void drawSprite(const char* sprite) {
        Object* o = engine.createObject(sprite, canvas);
        o->rect().setSize({100, 100});
        o->addComponent<Image>()->sprite = Sprite(sprite);
        renderer.draw(engine, 1920, 1080);
    }
    std::shared_ptr<SpriteAtlas> atlas = std::make_shared<SpriteAtlas>();
    RecordingBackend backend;
    Renderer renderer{backend};
    Engine engine;
    Object* canvas = nullptr;
};

TEST_F(DeferredPages, APageIsDecodedWhenFirstDrawnAndFreesItsPixelsOnceUploaded) {
    ASSERT_EQ(atlas->pages().size(), 3u);
    for (auto& p : atlas->pages()) {
        EXPECT_TRUE(p.image.pixels.empty()) << p.name;
        EXPECT_EQ(p.image.width, 8) << p.name;  // sizes come from the files' headers
    }
    EXPECT_FALSE(atlas->find("solid")->opaque);  // not known before its pixels are
    drawSprite("solid");
    ASSERT_EQ(backend.textures.size(), 1u);  // only page "c"
    EXPECT_EQ(backend.textures[0].pixels[3], 255);
    EXPECT_TRUE(atlas->pages()[2].image.pixels.empty());
    EXPECT_FALSE(atlas->pages()[2].deferred);
    EXPECT_TRUE(atlas->find("solid")->opaque);
    EXPECT_FALSE(atlas->find("holed")->opaque);
    EXPECT_EQ(backend.draws.back().texture, 1);
    drawSprite("b_sprite");
    ASSERT_EQ(backend.textures.size(), 2u);
    EXPECT_EQ(backend.textures[1].pixels[2], 255);  // page "b" is blue
    renderer.draw(engine, 1920, 1080);
    EXPECT_EQ(backend.textures.size(), 2u);  // each page once
}

TEST_F(SpriteAtlasPages, ADeferredPageThatNoLongerDecodesDrawsPlainRectanglesAndSaysSoOnce) {
    struct Case {
        const char* name;
        ImageRgba replacement;  // empty: bytes that are no PNG
    } cases[] = {{"not a PNG any more", {}}, {"another size", {16, 16, std::vector<uint8_t>(16 * 16 * 4, 255)}}};
    for (auto& c : cases) {
        page("b", 0, 255);
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->deferPixels = true;
        ASSERT_TRUE(atlas->loadDir(dir.string())) << c.name;
        if (c.replacement.empty()) std::ofstream(dir / "b.png") << "not a png";
        else ASSERT_TRUE(writePng((dir / "b.png").string(), c.replacement));
        RecordingBackend backend;
        Renderer renderer(backend);
        renderer.setAtlas(atlas);
        Engine engine;
        Object* canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        Object* o = engine.createObject("B", canvas);
        o->rect().setSize({100, 100});
        o->addComponent<Image>()->sprite = Sprite("b_sprite");
        LogCapture log;
        renderer.draw(engine, 1920, 1080);
        renderer.draw(engine, 1920, 1080);
        EXPECT_TRUE(backend.textures.empty()) << c.name;
        ASSERT_EQ(backend.draws.size(), 1u) << c.name;
        EXPECT_EQ(backend.draws[0].texture, 0) << c.name;  // a plain rectangle
        EXPECT_EQ(log.count(LogLevel::Error), 1) << c.name;
    }
}

TEST(SpriteAtlasOpacity, FindsRectanglesWhoseEveryPixelIsOpaque) {
    SpriteAtlas atlas;
    ImageRgba img;
    img.width = img.height = 4;
    img.pixels.assign(4 * 4 * 4, 255);
    img.pixels[(2 * 4 + 3) * 4 + 3] = 254;  // one pixel at (3, 2) not quite opaque
    int page = atlas.addPage("p", img);
    struct Case {
        const char* name;
        int page, x, y, w, h;
        bool opaque;
    } cases[] = {
        {"opaque corner", page, 0, 0, 3, 4, true},
        {"holds the translucent pixel", page, 2, 1, 2, 2, false},
        {"the whole page", page, 0, 0, 4, 4, false},
        {"reaches outside the page", page, 0, 0, 5, 1, false},
        {"empty", page, 0, 0, 0, 0, false},
        {"no such page", 3, 0, 0, 1, 1, false},
    };
    for (auto& c : cases) EXPECT_EQ(atlas.isOpaque(c.page, c.x, c.y, c.w, c.h), c.opaque) << c.name;
    atlas.releasePixels(page);  // nothing left to tell from
    EXPECT_FALSE(atlas.isOpaque(page, 0, 0, 3, 4));
}

TEST(SpriteAtlasTrim, MarginsLeaveOnePixelAroundWhatIsDrawn) {
    SpriteAtlas atlas;
    ImageRgba img;
    img.width = img.height = 16;
    img.pixels.assign(16 * 16 * 4, 0);
    auto dot = [&](int x, int y) { img.pixels[(static_cast<size_t>(y) * 16 + x) * 4 + 3] = 9; };
    dot(5, 4), dot(9, 11);  // drawn box x 5..9, y 4..11 (rows from the top)
    dot(0, 15);             // in the corner, for the region that reaches it
    int page = atlas.addPage("p", img);
    struct Case {
        const char* name;
        int x, y, w, h;
        int trim[4];  // left, bottom, right, top
    } cases[] = {
        {"box inside", 2, 2, 12, 12, {2, 1, 3, 1}},
        {"box touching the edges", 5, 4, 5, 8, {0, 0, 0, 0}},
        {"a pixel from the edges", 4, 3, 7, 10, {0, 0, 0, 0}},
        {"nothing drawn", 11, 0, 5, 3, {0, 0, 0, 0}},
        {"drawn in its bottom-left corner", 0, 12, 4, 4, {0, 0, 2, 2}},
    };
    for (auto& c : cases) {
        SpriteRegion r{page, c.x, c.y, c.w, c.h};
        atlas.findTrim(r);
        EXPECT_EQ(std::vector<int>(r.trim, r.trim + 4), std::vector<int>(c.trim, c.trim + 4)) << c.name;
    }
}

TEST_F(SpriteAtlasPages, LoadedRegionsKnowWhetherTheyAreOpaque) {
    ImageRgba img;
    img.width = img.height = 8;
    img.pixels.assign(8 * 8 * 4, 255);
    img.pixels[(7 * 8 + 7) * 4 + 3] = 0;  // a transparent corner pixel
    ASSERT_TRUE(writePng((dir / "c.png").string(), img));
    std::ofstream(dir / "c.json") << R"({"image": "c.png", "sprites": {"solid": {"rect": [0, 0, 4, 4]},)"
                                  << R"( "holed": {"rect": [4, 4, 4, 4]}}})";
    SpriteAtlas atlas;
    ASSERT_TRUE(atlas.loadDir(dir.string()));
    EXPECT_TRUE(atlas.find("solid")->opaque);
    EXPECT_FALSE(atlas.find("holed")->opaque);
    EXPECT_TRUE(atlas.find("a_sprite")->opaque);
}

TEST_F(SpriteAtlasPages, APageThatDoesNotLoadIsReportedAndSkipped) {
    std::ofstream(dir / "c.json") << R"({"image": "c.png", "sprites": {"c_sprite": {"rect": [0, 0, 99, 8]}}})";
    std::ofstream(dir / "c.png") << "not a png";
    SpriteAtlas atlas;
    std::vector<int> seen;
    std::vector<std::string> errors;
    EXPECT_FALSE(atlas.loadDir(dir.string(), &errors, [&](int p) { seen.push_back(p); }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(atlas.find("c_sprite"), nullptr);
    EXPECT_NE(atlas.find("b_sprite"), nullptr);
}

}  // namespace
}  // namespace jl
