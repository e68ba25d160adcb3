/*
 * Shrinks pictures by averaging blocks, counts the pixels in which two of them differ, draws where
 * they do and saves a picture as a PNG. The picture functions share no state and reach pixels
 * through at and put, which take four bytes a pixel, row after row. compare and differencePicture
 * apply the same channel test, so for pictures of one size the red pixels are the ones compare
 * counts. writeSmallPng tries paletteRows first, falls back to RGB rows, then hands either kind to
 * libpng, whose errors jump back into it.
 */
#include "support/screenshot_compare.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace jl::shots {

namespace {

// Does no bounds check: callers keep x and y inside the picture. The cast makes the whole offset
// size_t arithmetic, so it can't overflow int.
const uint8_t* at(const ImageRgba& img, int x, int y) {
    return &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
}

// The largest single channel gap, not a sum: (10, 20, 30) against (12, 15, 30) gives 5.
int channelDifference(const uint8_t* a, const uint8_t* b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

void put(ImageRgba& img, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

}  // namespace

// Columns and rows that don't fill a whole block are dropped: 5x5 at factor 2 becomes 2x2. A
// factor below 1 gives back an untouched ImageRgba before anything is divided by it.
ImageRgba shrink(const ImageRgba& shot, int factor) {
    ImageRgba out;
    if (factor < 1) return out;
    out.width = shot.width / factor;
    out.height = shot.height / factor;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
    const int n = factor * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const uint8_t* p = at(shot, x * factor + dx, y * factor + dy);
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
                }
            // Adding n / 2 rounds to the nearest value instead of down: with n = 4 a sum of 10
            // gives 12 / 4 = 3, a sum of 9 gives 11 / 4 = 2.
            put(out, x, y, static_cast<uint8_t>((sum[0] + n / 2) / n), static_cast<uint8_t>((sum[1] + n / 2) / n),
                static_cast<uint8_t>((sum[2] + n / 2) / n));
        }
    return out;
}

Comparison compare(const ImageRgba& reference, const ImageRgba& shot, const Tolerance& t) {
    Comparison c;
    // Two empty pictures don't count as the same size, so they never match. The early return also
    // keeps the loop below from reading outside the smaller picture.
    c.sameSize = reference.width == shot.width && reference.height == shot.height && !reference.empty();
    if (!c.sameSize) return c;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            int d = channelDifference(at(reference, x, y), at(shot, x, y));
            c.largest = std::max(c.largest, d);
            // Strictly greater: with a tolerance of 6, a gap of 6 passes and 7 counts.
            c.differing += d > t.channel;
        }
    return c;
}

ImageRgba differencePicture(const ImageRgba& reference, const ImageRgba& shot, const Tolerance& t) {
    ImageRgba out;
    const int w = std::max(reference.width, shot.width), h = std::max(reference.height, shot.height);
    // Three panels of width w, starting at x = 0, w and 2 * w. Pictures of 100x50 and 120x40 give
    // 360x50.
    out.width = w * 3;
    out.height = h;
    out.pixels.assign(static_cast<size_t>(out.width) * h * 4, 255);
    auto inside = [](const ImageRgba& img, int x, int y) { return x < img.width && y < img.height; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inRef = inside(reference, x, y), inShot = inside(shot, x, y);
            // Outside a picture: magenta, so that a size change shows as such.
            if (inRef) {
                const uint8_t* p = at(reference, x, y);
                put(out, x, y, p[0], p[1], p[2]);
            } else {
                put(out, x, y, 255, 0, 255);
            }
            if (inShot) {
                const uint8_t* p = at(shot, x, y);
                put(out, w + x, y, p[0], p[1], p[2]);
            } else {
                put(out, w + x, y, 255, 0, 255);
            }
            if (!inRef || !inShot) {
                put(out, 2 * w + x, y, 255, 0, 255);
                continue;
            }
            const uint8_t* p = at(shot, x, y);
            if (channelDifference(at(reference, x, y), p) > t.channel) {
                put(out, 2 * w + x, y, 255, 0, 0);
            } else {
                // Maps the brightness into 192..255, so black becomes 192 and white 192 + 765 / 12
                // = 255; the result fits a byte and stays pale beside the red.
                auto faded = static_cast<uint8_t>(192 + (p[0] + p[1] + p[2]) / 12);
                put(out, 2 * w + x, y, faded, faded, faded);
            }
        }
    return out;
}

namespace {

// Releases the libpng structs and the file on every return from writeSmallPng, including the one
// after an error jump. It also holds the error text, which has to outlive that jump.
struct PngWriter {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string message;
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};

// libpng requires that an error handler not return, hence the jump to the setjmp in writeSmallPng.
// The error pointer is the PngWriter given to png_create_write_struct.
void writeError(png_structp png, png_const_charp msg) {
    static_cast<PngWriter*>(png_get_error_ptr(png))->message = msg;
    png_longjmp(png, 1);
}
void writeWarning(png_structp, png_const_charp) {}

// Rows of palette indices when the image has 256 colours or fewer; the palette in `palette`.
bool paletteRows(const ImageRgba& img, std::vector<png_color>* palette, std::vector<uint8_t>* rows) {
    std::map<uint32_t, uint8_t> index;
    rows->resize(static_cast<size_t>(img.width) * img.height);
    for (size_t i = 0; i < rows->size(); ++i) {
        const uint8_t* p = &img.pixels[i * 4];
        uint32_t key = p[0] << 16 | p[1] << 8 | p[2];
        auto it = index.find(key);
        if (it == index.end()) {
            // The 257th colour ends the attempt, as an index has to fit in one byte. Whatever
            // palette and rows hold by then is of no use to the caller.
            if (index.size() == 256) return false;
            // The size is read before the insertion, so colours are numbered 0, 1, 2 in order of
            // appearance, the same positions they take in the palette.
            it = index.emplace(key, static_cast<uint8_t>(index.size())).first;
            palette->push_back(png_color{p[0], p[1], p[2]});
        }
        (*rows)[i] = it->second;
    }
    return true;
}

}  // namespace

bool writeSmallPng(const std::string& path, const ImageRgba& image, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write '" + path + "': " + why;
        return false;
    };
    if (image.empty()) return fail("the image is empty");
    std::vector<png_color> palette;
    std::vector<uint8_t> data;
    const bool indexed = paletteRows(image, &palette, &data);
    if (!indexed) {
        data.resize(static_cast<size_t>(image.width) * image.height * 3);
        for (size_t i = 0; i < data.size() / 3; ++i) std::copy_n(&image.pixels[i * 4], 3, &data[i * 3]);
    }
    PngWriter w;
    w.file = std::fopen(path.c_str(), "wb");
    if (!w.file) return fail("cannot open the file");
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, writeError, writeWarning);
    if (!w.png) return fail("out of memory");
    w.info = png_create_info_struct(w.png);
    if (!w.info) return fail("out of memory");
    // Comes back here with a nonzero value when libpng fails in a call below. The writer, palette
    // and data are all set up before this point, so the jump skips none of their destructors.
    if (setjmp(png_jmpbuf(w.png))) return fail(w.message);
    png_init_io(w.png, w.file);
    png_set_compression_level(w.png, 9);
    // Palette rows compress best unfiltered; colour rows with the filter chosen row by row.
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, indexed ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(w.png, w.info, image.width, image.height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed) png_set_PLTE(w.png, w.info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(w.png, w.info);
    const size_t stride = static_cast<size_t>(image.width) * (indexed ? 1 : 3);
    for (int y = 0; y < image.height; ++y) png_write_row(w.png, &data[y * stride]);
    png_write_end(w.png, nullptr);
    // Pushes out buffered bytes while a failure can still be reported; the destructor ignores what
    // fclose returns.
    if (std::fflush(w.file) != 0) return fail("the disk refused it");
    return true;
}

}  // namespace jl::shots
