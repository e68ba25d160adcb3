// RGBA8 images in memory, read from and written to PNG files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jl {

struct ImageRgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
    bool empty() const { return width == 0 || height == 0; }
};

// False (and *error set) when the file cannot be read as an image.
bool loadImage(const std::string& path, ImageRgba* out, std::string* error = nullptr);
// The size from the file's header, without decoding its pixels.
bool readImageSize(const std::string& path, int* width, int* height, std::string* error = nullptr);
// Decodes an image a band of rows at a time, top to bottom, as RGBA8, so that only a band's pixels
// are held at once (where the PNG library is built in; otherwise the whole image is decoded first).
// `header` gets the size before any pixel and stops the decode by returning false; `band` gets each
// band's first row, its number of rows and their pixels. False (and *error set) when the file does
// not decode or `header` refused it; bands already passed stay passed.
using ImageHeader = std::function<bool(int width, int height)>;
using ImageBand = std::function<void(int y, int rows, const uint8_t* rgba)>;
bool streamImage(const std::string& path, const ImageHeader& header, const ImageBand& band,
                 std::string* error = nullptr, int bandRows = 32);
bool writePng(const std::string& path, const ImageRgba& image, std::string* error = nullptr);
// Number of distinct colours (alpha ignored), counting at most `cap`.
int countColours(const ImageRgba& image, int cap = 1 << 20);

}  // namespace jl
