/*
 * Checks how sprite atlas pages travel from PNG and JSON files on disk, through decoding, into
 * textures and draws, using real files in a temporary folder and a backend that records what the
 * renderer asks of it. Pages take either of two paths: decoded while loading and handed to a
 * callback, or listed by size with their pixels deferred until a draw or an explicit decode wants
 * them. The fixtures write the files first, since loading reads them, and several tests then
 * damage a file between loading and decoding. Page indices follow the order of the file names,
 * while texture numbers follow the order of upload and start at 1, with 0 standing for a plain
 * rectangle. The remaining tests measure opacity and trim margins directly, and compare decoding
 * in bands of rows with decoding a whole image.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "render/renderer.h"

namespace jl {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes: binary mode and stream buffer iterators keep whitespace and line
// ends as they are, which matters for PNG data that is cut and written back. A file that can't be
// opened gives an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder of two 8 x 8 pages, "a" red and "b" blue, one sprite each, beside a JSON that is no page.
class SpriteAtlasPages : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id too: ctest runs each case in a process of its own, side by side, where the
        // seed and the fixture's address can be the same.
        dir = fs::temp_directory_path() / ("jl_atlas_pages_" + std::to_string(::getpid()) + "_" +
                                           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                           std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(dir);
        // Order of names gives the indices the tests use: a is page 0 and b is page 1.
        page("a", 255, 0);
        page("b", 0, 255);
        // By name this file falls between a.json and b.json, so loading has to pass over it
        // without an error and without using up a page index.
        std::ofstream(dir / "assets.json") << R"({"sprites": ["a_sprite"]})";
    }
    // Runs even when SetUp failed, so a half-written folder is removed too.
    void TearDown() override { fs::remove_all(dir); }
    // Writes an 8 x 8 page of one opaque colour, plus its JSON, over any files of that name, so
    // tests also call it to restore a page. For "a" the JSON reads {"image": "a.png", "sprites":
    // {"a_sprite": {"rect": [0, 0, 8, 8]}}}.
    void page(const std::string& name, uint8_t r, uint8_t b) {
        ImageRgba img;
        img.width = img.height = 8;
        for (int i = 0; i < 64; ++i) img.pixels.insert(img.pixels.end(), {r, 0, b, 255});
        // A failure here returns from this helper alone. When the call came from SetUp, gtest then
        // skips the test body; when it came from a test body, that body carries on.
        ASSERT_TRUE(writePng((dir / (name + ".png")).string(), img));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read right after.
        std::ofstream(dir / (name + ".json")) << R"({"image": ")" << name << R"(.png", "sprites": {")" << name
                                              << R"(_sprite": {"rect": [0, 0, 8, 8]}}})";
    }
    fs::path dir;
};

// Follows the eager path: loadDir decodes a page, calls back with its index, and goes on to the
// next page after the callback returns. Uploading and releasing inside the callback therefore
// keeps the pixels of one page in memory at a time.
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
        // 8 x 8 pixels of 4 bytes, 256 in all: the page arrives fully decoded.
        EXPECT_EQ(atlas->pages()[static_cast<size_t>(p)].image.pixels.size(), 8u * 8 * 4);
        // The upload reads the page's pixels, so it has to come before the release.
        renderer.uploadPage(p);
        atlas->releasePixels(p);
    })) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    ASSERT_EQ(backend.textures.size(), 2u);
    // Pixels are stored as R, G, B, A, so byte 0 is the first pixel's red and byte 2 its blue.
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
    // Page index 1 was uploaded second, and texture numbers start at 1, hence 2.
    EXPECT_EQ(backend.draws[0].texture, 2);
}

// A deferred atlas of the fixture plus page "c", opaque but for one corner pixel.
class DeferredPages : public SpriteAtlasPages {
protected:
    // The base has to run first: it makes the folder that page "c" is written into. With c added,
    // the pages are a, b and c at indices 0, 1 and 2.
    void SetUp() override {
        SpriteAtlasPages::SetUp();
        ImageRgba img;
        img.width = img.height = 8;
        img.pixels.assign(8 * 8 * 4, 255);
        // The alpha byte of pixel (7, 7): (7 * 8 + 7) * 4 + 3 = 255, the last byte of the image.
        // "holed" covers x and y 4..7 and so contains it, while "solid" covers 0..3 and doesn't.
        img.pixels[(7 * 8 + 7) * 4 + 3] = 0;
        ASSERT_TRUE(writePng((dir / "c.png").string(), img));
        std::ofstream(dir / "c.json") << R"({"image": "c.png", "sprites": {"solid": {"rect": [0, 0, 4, 4]},)"
                                      << R"( "holed": {"rect": [4, 4, 4, 4]}}})";
        // Has to be set before loadDir, which otherwise decodes the pages as it lists them.
        atlas->deferPixels = true;
        std::vector<std::string> errors;
        ASSERT_TRUE(atlas->loadDir(dir.string(), &errors)) << (errors.empty() ? "" : errors[0]);
        renderer.setAtlas(atlas);
        canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
    }
    // Adds one more object to the shared canvas and draws a frame. Objects from earlier calls
    // stay, so each call draws those sprites again along with the new one.
    void drawSprite(const char* sprite) {
        Object* o = engine.createObject(sprite, canvas);
        o->rect().setSize({100, 100});
        o->addComponent<Image>()->sprite = Sprite(sprite);
        renderer.draw(engine, 1920, 1080);
    }
    std::shared_ptr<SpriteAtlas> atlas = std::make_shared<SpriteAtlas>();
    // Members are built in the order they are declared, and the renderer is constructed from the
    // backend, so the backend has to stay above it.
    RecordingBackend backend;
    Renderer renderer{backend};
    Engine engine;
    Object* canvas = nullptr;
};

// The draw itself triggers the decode: the page a visible sprite lies on is decoded, measured and
// uploaded, its pixels are dropped and its deferred flag is cleared. Pages that no drawn sprite
// needs stay as they were.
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
    // Page "c" has index 2 but was uploaded first, so its texture is number 1.
    EXPECT_EQ(backend.draws.back().texture, 1);
    drawSprite("b_sprite");
    ASSERT_EQ(backend.textures.size(), 2u);
    EXPECT_EQ(backend.textures[1].pixels[2], 255);  // page "b" is blue
    // Both sprites are drawn again here; a page decoded twice would show up as a third texture.
    renderer.draw(engine, 1920, 1080);
    EXPECT_EQ(backend.textures.size(), 2u);  // each page once
}

// Lists page "b" while its file is good, spoils the file, then draws two frames. The sprite must
// fall back to a plain rectangle, the error must be logged in one of the frames but not both, and
// the page must stay deferred.
TEST_F(SpriteAtlasPages, ADeferredPageThatNoLongerDecodesDrawsPlainRectanglesAndSaysSoOnce) {
    // Tall and barely compressible, so that a cut falls among its rows after some bands went up.
    ImageRgba noisy{64, 256, {}};
    uint32_t noise = 1;
    // A fixed sequence, so that each run writes the same file: the 32-bit product wraps around and
    // its top byte is taken. The first step gives 1 * 1664525 + 1013904223 = 1015568748, whose top
    // byte is 60.
    for (size_t i = 0; i < 64u * 256 * 4; ++i) noisy.pixels.push_back(static_cast<uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24));
    struct Case {
        const char* name;
        ImageRgba listed;       // empty: the fixture's page
        ImageRgba replacement;  // empty: bytes that are no PNG, or the listed file cut short
        bool cut;
    } cases[] = {{"not a PNG any more", {}, {}, false},
                 {"another size", {}, {16, 16, std::vector<uint8_t>(16 * 16 * 4, 255)}, false},
                 {"cut off midway", noisy, {}, true}};
    for (auto& c : cases) {
        // The previous case left b.png spoiled, so a good page is written again before the atlas
        // lists it.
        page("b", 0, 255);
        if (!c.listed.empty()) {
            // Gives b.png a size of 64 x 256; the JSON still asks for the 8 x 8 rectangle at its
            // corner, which lies inside.
            ASSERT_TRUE(writePng((dir / "b.png").string(), c.listed));
        }
        auto atlas = std::make_shared<SpriteAtlas>();
        atlas->deferPixels = true;
        // This has to succeed on the intact file, because the size found here is what the later
        // decode is held against. The damage below comes after it for that reason.
        ASSERT_TRUE(atlas->loadDir(dir.string())) << c.name;
        if (c.cut) {
            // Read in full before the next statement, since opening the output stream empties the
            // file.
            std::string bytes = readFile(dir / "b.png");
            std::ofstream(dir / "b.png", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
        } else if (c.replacement.empty()) {
            std::ofstream(dir / "b.png") << "not a png";
        } else {
            ASSERT_TRUE(writePng((dir / "b.png").string(), c.replacement));
        }
        RecordingBackend backend;
        Renderer renderer(backend);
        renderer.setAtlas(atlas);
        Engine engine;
        Object* canvas = engine.createObject("Canvas");
        canvas->rect().setSize({1920, 1080});
        Object* o = engine.createObject("B", canvas);
        o->rect().setSize({100, 100});
        o->addComponent<Image>()->sprite = Sprite("b_sprite");
        // Has to exist before the first draw to catch its error, and is new for each case so that
        // the count starts at zero.
        LogCapture log;
        renderer.draw(engine, 1920, 1080);
        renderer.draw(engine, 1920, 1080);
        // A texture made for the bands before the cut is let go again.
        EXPECT_EQ(backend.textures.size(), c.cut ? 1u : 0u) << c.name;
        // In the cut case two frames leave one texture, no longer alive: the second frame did not
        // start another one.
        for (auto& t : backend.textures) EXPECT_FALSE(t.alive) << c.name;
        // The two other cases fail before any rows are passed on, so nothing is written to a
        // texture.
        EXPECT_EQ(backend.updates > 0, c.cut) << c.name;
        ASSERT_EQ(backend.draws.size(), 1u) << c.name;
        EXPECT_EQ(backend.draws[0].texture, 0) << c.name;  // a plain rectangle
        EXPECT_EQ(log.count(LogLevel::Error), 1) << c.name;
        EXPECT_TRUE(atlas->pages()[1].deferred) << c.name;
    }
}

// An opaque rectangle needs alpha 255 in every pixel; 254 is already too little. Rectangles that
// are empty, leave the page or name an unknown page count as not opaque, so a caller never gets
// true without pixels to back it.
TEST(SpriteAtlasOpacity, FindsRectanglesWhoseEveryPixelIsOpaque) {
    SpriteAtlas atlas;
    ImageRgba img;
    img.width = img.height = 4;
    img.pixels.assign(4 * 4 * 4, 255);
    // (2 * 4 + 3) * 4 + 3 = 47, the alpha byte of pixel x 3, y 2. The first case covers x 0..2 and
    // misses it; the second covers x 2..3, y 1..2 and contains it.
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
    // The answer is read from the pixels, so it has to be asked for before they are released.
    atlas.releasePixels(page);  // nothing left to tell from
    EXPECT_FALSE(atlas.isOpaque(page, 0, 0, 3, 4));
}

// A margin is the distance from the region's edge to the drawn box, less one pixel and not below
// zero. For "box inside", x and y run 2..13: left 5 - 2 - 1 = 2, bottom 13 - 11 - 1 = 1, right 13
// - 9 - 1 = 3, top 4 - 2 - 1 = 1. A region with nothing drawn keeps zero margins.
TEST(SpriteAtlasTrim, MarginsLeaveOnePixelAroundWhatIsDrawn) {
    SpriteAtlas atlas;
    ImageRgba img;
    img.width = img.height = 16;
    img.pixels.assign(16 * 16 * 4, 0);
    // Sets alpha alone; a faint 9 is enough for a pixel to count as drawn, even with its colour
    // bytes at zero.
    auto dot = [&](int x, int y) { img.pixels[(static_cast<size_t>(y) * 16 + x) * 4 + 3] = 9; };
    dot(5, 4), dot(9, 11);  // drawn box x 5..9, y 4..11 (rows from the top)
    // Region x 0..3, y 12..15 has this pixel at its left and bottom edges, so those margins are 0,
    // while right is 3 - 0 - 1 = 2 and top is 15 - 12 - 1 = 2.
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
        // Copied into vectors so that the four values are compared; bare arrays would compare by
        // address.
        EXPECT_EQ(std::vector<int>(r.trim, r.trim + 4), std::vector<int>(c.trim, c.trim + 4)) << c.name;
    }
}

// Without deferred pixels the flag is already set when loadDir returns, with no draw or decode
// call in between.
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

// One bad page makes loadDir return false, yet the good pages stay usable. The bad one gets no
// callback, leaves one error and adds none of its sprites.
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

// A 13 x 7 RGBA image whose every byte differs from its neighbours, written as a PNG.
class BandedImage : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() / ("jl_banded_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".png");
        img.width = 13, img.height = 7;
        // Bytes run 0, 37, 74, 111, 149 and so on, wrapping at 256, so a row or channel that is
        // shifted, repeated or lost shows up in the comparison.
        for (int i = 0; i < 13 * 7 * 4; ++i) img.pixels.push_back(static_cast<uint8_t>(i * 37 + i / 4));
        ASSERT_TRUE(writePng(path.string(), img));
    }
    void TearDown() override { fs::remove(path); }
    fs::path path;
    ImageRgba img;
};

TEST_F(BandedImage, BandsCoverEveryRowOnceInOrderWithTheWholeDecodesPixels) {
    // Covers single rows, a height that doesn't divide the 7 rows evenly, the exact height, and a
    // band taller than the image.
    for (int bandRows : {1, 3, 7, 64}) {
        std::vector<uint8_t> joined;
        std::vector<std::pair<int, int>> bands;
        int w = 0, h = 0;
        // The size callback comes before the bands and returns true to go on. It also sets w,
        // which the band callback needs to work out how many bytes to copy.
        ASSERT_TRUE(streamImage(
            path.string(), [&](int width, int height) { return w = width, h = height, true; },
            [&](int y, int rows, const uint8_t* rgba) {
                bands.emplace_back(y, rows);
                joined.insert(joined.end(), rgba, rgba + static_cast<size_t>(rows) * w * 4);
            },
            nullptr, bandRows));
        EXPECT_EQ(w, 13) << bandRows;
        EXPECT_EQ(h, 7) << bandRows;
        EXPECT_EQ(joined, img.pixels) << bandRows;
        // Each band must start where the last one ended, which rules out gaps, overlaps and
        // reordering; ending at 7 shows that no row is missing at the bottom.
        int next = 0;
        for (auto [y, rows] : bands) {
            EXPECT_EQ(y, next) << bandRows;
            EXPECT_LE(rows, bandRows);
            next = y + rows;
        }
        EXPECT_EQ(next, 7) << bandRows;
    }
}

// Each failure must return false with a message that names the file. Bands are one row high here,
// so 7 bands would mean the whole image had been delivered.
TEST_F(BandedImage, AFileThatDoesNotDecodeOrIsRefusedFailsWithoutBandsOrStopsWhereItBreaks) {
    std::string bytes = readFile(path);
    struct Case {
        const char* name;
        std::string contents;  // empty: the file as written
        bool refuse;
        bool someBands;  // bands before the fault
    } cases[] = {
        {"refused at its size", "", true, false},
        {"no PNG", "not a png", false, false},
        {"no file", "-", false, false},
        {"cut off after its header", bytes.substr(0, 40), false, false},
        {"cut off midway", bytes.substr(0, bytes.size() * 3 / 4), false, true},
    };
    for (auto& c : cases) {
        // Appending to the path gives a sibling name, so the fixture's own file stays intact for
        // the next case.
        fs::path f = path;
        if (c.contents == "-") f += ".missing";
        else if (!c.contents.empty()) (f += ".cut"), std::ofstream(f, std::ios::binary) << c.contents;
        int bands = 0;
        std::string err;
        EXPECT_FALSE(streamImage(
            f.string(), [&](int, int) { return !c.refuse; }, [&](int, int, const uint8_t*) { ++bands; }, &err, 1))
            << c.name;
        EXPECT_NE(err.find(f.string()), std::string::npos) << c.name << ": " << err;
        if (!c.someBands) {
            EXPECT_EQ(bands, 0) << c.name;
        }
        EXPECT_LT(bands, 7) << c.name;
        // The fixture removes its own file; for the missing one, remove finds nothing and merely
        // returns false.
        if (f != path) fs::remove(f);
    }
}

// Regions measured band by band find what the whole image finds, where the bands (32 rows) cut them.
TEST_F(SpriteAtlasPages, ADecodeInBandsMeasuresRegionsAsTheWholePageDoes) {
    ImageRgba img;
    img.width = 20, img.height = 80;
    img.pixels.assign(20 * 80 * 4, 0);
    // Fills a box with both corners included, in alpha alone; the colours stay zero.
    auto fill = [&](int x0, int y0, int x1, int y1, uint8_t a) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) img.pixels[(static_cast<size_t>(y) * 20 + x) * 4 + 3] = a;
    };
    fill(0, 26, 19, 37, 255);  // opaque rows across the first cut
    fill(3, 40, 7, 66, 120);   // a translucent box across the second
    fill(12, 70, 12, 70, 1);   // one faint pixel
    ASSERT_TRUE(writePng((dir / "m.png").string(), img));
    // For example, "opaque" spans rows 28..35 and so crosses row 32, "boxed" spans 38..67 and
    // crosses row 64, and "half" ends at row 31, just before a cut, with transparent rows above
    // its opaque ones.
    std::ofstream(dir / "m.json") << R"({"image": "m.png", "sprites": {)"
                                  << R"("opaque": {"rect": [2, 28, 10, 8]}, "boxed": {"rect": [0, 38, 12, 30]},)"
                                  << R"("faint": {"rect": [8, 68, 12, 8]}, "empty": {"rect": [14, 40, 6, 30]},)"
                                  << R"("sliced": {"rect": [0, 38, 12, 30], "border": [2, 2, 2, 2]},)"
                                  << R"("half": {"rect": [0, 20, 20, 12]}, "flips": {"rect": [0, 30, 20, 40]},)"
                                  << R"("flipsSliced": {"rect": [0, 30, 20, 20], "border": [1, 1, 1, 1]}}})";
    SpriteAtlas whole, banded, sideBySide;
    banded.deferPixels = sideBySide.deferPixels = true;
    ASSERT_TRUE(whole.loadPage((dir / "m.json").string()));
    ASSERT_TRUE(banded.loadPage((dir / "m.json").string()));
    // Page "a" goes in first, so the measured page is index 1 in this atlas but index 0 in the
    // other two.
    ASSERT_TRUE(sideBySide.loadPage((dir / "a.json").string()));
    ASSERT_TRUE(sideBySide.loadPage((dir / "m.json").string()));
    int rowsSeen = 0;
    ASSERT_TRUE(banded.decodePage(0, nullptr, [&](int, int rows, const uint8_t*) { rowsSeen += rows; }));
    EXPECT_EQ(rowsSeen, 80);
    EXPECT_TRUE(banded.pages()[0].image.pixels.empty());  // passed on, not kept
    EXPECT_FALSE(banded.pages()[0].deferred);
    EXPECT_EQ(sideBySide.decodePages({0, 1}, [](size_t, int, int, const uint8_t*) {}), (std::vector<bool>{true, true}));
    for (const SpriteAtlas* decoded : {&banded, &sideBySide})
        for (const char* name : {"opaque", "boxed", "faint", "empty", "sliced", "half", "flips", "flipsSliced"}) {
            const SpriteRegion &a = *whole.find(name), &b = *decoded->find(name);
            EXPECT_EQ(a.opaque, b.opaque) << name;
            EXPECT_EQ(std::vector<int>(a.trim, a.trim + 4), std::vector<int>(b.trim, b.trim + 4)) << name;
        }
    EXPECT_TRUE(sideBySide.find("a_sprite")->opaque);
    EXPECT_TRUE(banded.find("opaque")->opaque);
    EXPECT_TRUE(banded.find("boxed")->trimmed());
    // The region covers rows 30..69 and its last drawn row is 66, so the bottom margin is 69 - 66
    // - 1 = 2.
    EXPECT_EQ(banded.find("flips")->trim[1], 2);  // opaque at its top, then the box down to row 66
}

// Decodes four pages in one call, one of them broken. Rows of different pages may come
// interleaved, so progress is tracked per page; a failure must affect neither the other pages nor
// their results.
TEST_F(SpriteAtlasPages, PagesDecodedSideBySidePassEachPageWholeInRowOrderAndKeepWhatFailsDeferred) {
    ImageRgba tall{64, 256, {}};
    for (size_t i = 0; i < 64u * 256 * 4; ++i) tall.pixels.push_back(static_cast<uint8_t>(i * 131 / 7));
    ASSERT_TRUE(writePng((dir / "n.png").string(), tall));
    std::ofstream(dir / "n.json") << R"({"image": "n.png", "sprites": {"n_sprite": {"rect": [0, 0, 64, 256]}}})";
    // The smallest page reads on the calling thread: first a, then the broken z.
    for (std::vector<int> pages : {std::vector<int>{0, 2, 3, 1}, std::vector<int>{3, 2, 0, 1}}) {
        // Rewritten in each round because the last one spoiled z.png; it must be valid when
        // loadDir lists it, and is broken again below.
        page("z", 9, 9);
        SpriteAtlas atlas;
        atlas.deferPixels = true;
        ASSERT_TRUE(atlas.loadDir(dir.string()));
        ASSERT_EQ(atlas.pages().size(), 4u);  // a, b, n, z
        std::ofstream(dir / "z.png") << "not a png";
        std::map<int, std::vector<uint8_t>> got;
        std::map<int, int> nextRow;
        std::vector<std::string> errors;
        // The first argument is a position in the requested list, not a page index: in the first
        // round position 2 means page 3. The maps are changed here without a lock, so the test
        // depends on these calls not overlapping.
        auto ok = atlas.decodePages(pages, [&](size_t i, int y, int rows, const uint8_t* rgba) {
            int p = pages[i];
            EXPECT_EQ(y, nextRow[p]) << p;
            nextRow[p] = y + rows;
            int w = atlas.pages()[static_cast<size_t>(p)].image.width;
            got[p].insert(got[p].end(), rgba, rgba + static_cast<size_t>(rows) * w * 4);
        }, &errors);
        // Results are in the order of the request, whatever order the pages finish in; page 3, the
        // broken z, is the one that fails.
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(ok[i], pages[i] != 3) << pages[i];
        EXPECT_EQ(got[2], tall.pixels);
        EXPECT_EQ(nextRow[0], 8);
        EXPECT_EQ(nextRow[1], 8);
        EXPECT_EQ(got[0][0], 255);  // a is red
        EXPECT_EQ(got[1][2], 255);  // b is blue
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("z.png"), std::string::npos) << errors[0];
        EXPECT_TRUE(atlas.pages()[3].deferred);
        EXPECT_FALSE(atlas.pages()[2].deferred);
        // Its first pixel already has alpha 3 * 131 / 7 = 56, so the region can't be opaque.
        EXPECT_FALSE(atlas.find("n_sprite")->opaque);
    }
}

// decodePagesFor works out which sprites a frame would show and decodes and uploads their pages
// ahead of it, so the draw that follows finds its textures and measurements ready.
TEST_F(DeferredPages, TheFirstFramesPagesAreDecodedTogetherBeforeItAndOnlyThose) {
    Object* solid = engine.createObject("solid", canvas);
    solid->rect().setSize({100, 100});
    solid->addComponent<Image>()->sprite = Sprite("solid");
    Object* blue = engine.createObject("blue", canvas);
    blue->rect().setSize({100, 100});
    blue->addComponent<Image>()->sprite = Sprite("b_sprite");
    Object* hidden = engine.createObject("hidden", canvas);  // page "a" is not drawn
    hidden->rect().setSize({100, 100});
    hidden->addComponent<Image>()->sprite = Sprite("a_sprite");
    // Inactive objects don't count as shown, which is why page "a" must still be deferred
    // afterwards.
    hidden->setActive(false);
    renderer.decodePagesFor(engine, 1920, 1080);
    EXPECT_EQ(backend.frames, 0);  // laid out, not drawn
    ASSERT_EQ(backend.textures.size(), 2u);
    EXPECT_TRUE(atlas->pages()[0].deferred);
    EXPECT_FALSE(atlas->pages()[1].deferred);
    EXPECT_FALSE(atlas->pages()[2].deferred);
    EXPECT_TRUE(atlas->find("solid")->opaque);  // measured before the frame lays it out
    renderer.draw(engine, 1920, 1080);
    EXPECT_EQ(backend.frames, 1);
    EXPECT_EQ(backend.textures.size(), 2u);  // nothing more to decode
    // Texture 0 would mean a sprite fell back to a plain rectangle because its page wasn't ready.
    for (auto& d : backend.draws) EXPECT_NE(d.texture, 0);
}

}  // namespace
}  // namespace jl
