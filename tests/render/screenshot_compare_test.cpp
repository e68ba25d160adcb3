// The window tests' screenshot comparison: what counts as the same picture, and that the small
// references it stores read back exactly.
#include "support/screenshot_compare.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace jl {
namespace {

namespace fs = std::filesystem;

// Pixels are stored row by row, four bytes each in the order red, green, blue, alpha, with alpha
// at 255.
ImageRgba filled(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    ImageRgba img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, 255});
    return img;
}

// Points at the red byte of pixel (x, y); indexes 1 to 3 reach green, blue and alpha. The
// coordinates must lie inside the picture, and the pointer holds only until the pixel vector
// reallocates.
uint8_t* px(ImageRgba& img, int x, int y) { return &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4]; }

TEST(ScreenshotCompare, ShrinkAveragesEachBlockRounded) {
    ImageRgba shot = filled(4, 2, 0, 0, 0);
    // Left block: 10, 20, 30, 41 -> 25.25 -> 25; right block: 1, 2, 2, 2 -> 1.75 -> 2.
    px(shot, 0, 0)[0] = 10, px(shot, 1, 0)[0] = 20, px(shot, 0, 1)[0] = 30, px(shot, 1, 1)[0] = 41;
    // This block uses green where the left one uses red, so an average that mixed channels or
    // neighbouring blocks would show.
    px(shot, 2, 0)[1] = 1, px(shot, 3, 0)[1] = 2, px(shot, 2, 1)[1] = 2, px(shot, 3, 1)[1] = 2;
    ImageRgba small = shots::shrink(shot);
    ASSERT_EQ(small.width, 2);
    ASSERT_EQ(small.height, 1);
    EXPECT_EQ(px(small, 0, 0)[0], 25);
    EXPECT_EQ(px(small, 1, 0)[1], 2);
    EXPECT_EQ(px(small, 1, 0)[3], 255);
    // An odd last row or column has no block of its own and is left out.
    EXPECT_EQ(shots::shrink(filled(5, 3, 1, 1, 1)).width, 2);
    EXPECT_EQ(shots::shrink(filled(5, 3, 1, 1, 1)).height, 1);
}

TEST(ScreenshotCompare, CountsPixelsBeyondTheChannelTolerance) {
    // A channel may be off by 6 before its pixel counts as differing, and 2 such pixels are still
    // accepted.
    const shots::Tolerance t{6, 2};
    struct Case {
        const char* what;
        int changed;   // pixels changed
        int channel;   // which channel
        int by;        // by how much
        long differing;
        bool matches;
    };
    const Case cases[] = {
        {"the same picture", 0, 0, 0, 0, true},
        {"rounding within the tolerance", 10, 1, 6, 0, true},
        {"a few edge pixels", 2, 2, 150, 2, true},
        {"one pixel too many", 3, 0, 7, 3, false},
        {"a shape recoloured", 10, 2, 40, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageRgba ref = filled(8, 8, 100, 100, 100), shot = ref;
        // Changed pixels fill row 0 first and then go on to row 1, so 10 of them end at (1, 1).
        // The sum must stay within a byte: the biggest case gives 100 + 150 = 250.
        for (int i = 0; i < c.changed; ++i) px(shot, i % 8, i / 8)[c.channel] = static_cast<uint8_t>(100 + c.by);
        shots::Comparison r = shots::compare(ref, shot, t);
        EXPECT_EQ(r.differing, c.differing);
        // The largest difference is reported even when it is tolerated: the second case expects 6
        // here although no pixel counts as differing.
        EXPECT_EQ(r.largest, c.by);
        EXPECT_EQ(r.matches(t), c.matches);
    }
}

TEST(ScreenshotCompare, AlphaIsIgnoredButSizeIsNot) {
    const shots::Tolerance t;
    ImageRgba ref = filled(4, 4, 9, 9, 9), shot = ref;
    px(shot, 1, 1)[3] = 0;
    EXPECT_TRUE(shots::compare(ref, shot, t).matches(t));
    EXPECT_FALSE(shots::compare(ref, filled(4, 3, 9, 9, 9), t).matches(t));
    // Two empty pictures agree in size and have no differing pixel, yet they must not pass as a
    // match.
    EXPECT_FALSE(shots::compare(ImageRgba{}, ImageRgba{}, t).matches(t));
}

TEST(ScreenshotCompare, DifferencePictureShowsBothAndMarksWhatDiffers) {
    const shots::Tolerance t;
    ImageRgba ref = filled(4, 2, 50, 60, 70), shot = ref;
    px(shot, 3, 1)[0] = 200;
    ImageRgba d = shots::differencePicture(ref, shot, t);
    // Three panels of the reference's width stand side by side, starting at x = 0, 4 and 8.
    ASSERT_EQ(d.width, 12);
    ASSERT_EQ(d.height, 2);
    EXPECT_EQ(px(d, 3, 1)[0], 50);        // the reference
    EXPECT_EQ(px(d, 4 + 3, 1)[0], 200);   // the new picture
    EXPECT_EQ(px(d, 8 + 3, 1)[0], 255);   // marked red
    EXPECT_EQ(px(d, 8 + 3, 1)[1], 0);
    EXPECT_GT(px(d, 8 + 0, 0)[1], 200);   // the rest faded
    // A picture that shrank: the part only the reference covers is marked too.
    ImageRgba s = shots::differencePicture(ref, filled(2, 2, 50, 60, 70), t);
    // Column 3 lies outside the 2-wide new picture, but the panels still start at 4 and 8, as the
    // wider picture sets their width.
    EXPECT_EQ(px(s, 8 + 3, 0)[0], 255);
    EXPECT_EQ(px(s, 8 + 3, 0)[2], 255);
    EXPECT_EQ(px(s, 4 + 3, 0)[1], 0);
}

class SmallPng : public ::testing::Test {
protected:
    // The process id keeps test runs going on at once apart. Tests within one process share the
    // name, so each must remove its file.
    fs::path path = fs::temp_directory_path() / ("jl_small_png_" + std::to_string(getpid()) + ".png");
    // Removing a file that was never written is not an error, so tests that expect no file can use
    // this too.
    void TearDown() override { fs::remove(path); }
    int colourType() {  // the IHDR's colour type byte
        std::ifstream in(path, std::ios::binary);
        // The colour type is at offset 25: 8 signature bytes, 8 for chunk length and type, 8 for
        // width and height, then 1 for bit depth. Zero filling makes an unreadable file give 0,
        // which matches neither expected type.
        char head[26] = {};
        in.read(head, sizeof head);
        return head[25];
    }
};

TEST_F(SmallPng, ReadsBackExactlyWithAPaletteOrWithout) {
    struct Case {
        const char* what;
        int colours;
        int colourType;  // 3 palette, 2 RGB
    };
    // A PNG palette holds at most 256 entries, so 256 and 257 colours test both sides of that
    // limit.
    for (const Case& c : {Case{"one colour", 1, 3}, Case{"256 colours", 256, 3}, Case{"257 colours", 257, 2}}) {
        SCOPED_TRACE(c.what);
        ImageRgba img = filled(20, 20, 0, 0, 0);
        // The 400 pixels of the 20 by 20 picture are enough for even 257 colours to all occur.
        for (int i = 0; i < 400; ++i) {
            int k = i % c.colours;
            uint8_t* p = &img.pixels[static_cast<size_t>(i) * 4];
            // Green carries the bits above the low byte: k = 0 gives (0, 0, 255) and k = 256 gives
            // (0, 1, 255), which would otherwise be the same colour.
            p[0] = static_cast<uint8_t>(k), p[1] = static_cast<uint8_t>(k >> 8), p[2] = static_cast<uint8_t>(255 - k % 256);
        }
        std::string err;
        ASSERT_TRUE(shots::writeSmallPng(path.string(), img, &err)) << err;
        EXPECT_EQ(colourType(), c.colourType);
        ImageRgba back;
        ASSERT_TRUE(loadImage(path.string(), &back, &err)) << err;
        EXPECT_EQ(back.width, 20);
        EXPECT_EQ(back.pixels, img.pixels);
    }
}

TEST_F(SmallPng, AFolderThatIsNotThereIsAnErrorNotAFile) {
    std::string err;
    // Nothing has been written at the fixture's path, so the folder below it does not exist
    // either.
    EXPECT_FALSE(shots::writeSmallPng((path / "no" / "x.png").string(), filled(2, 2, 1, 2, 3), &err));
    EXPECT_NE(err.find("cannot write"), std::string::npos);
    // An empty picture is refused even though this path's folder exists, and the check below makes
    // sure no file is left behind.
    EXPECT_FALSE(shots::writeSmallPng(path.string(), ImageRgba{}, &err));
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace jl
