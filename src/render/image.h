// RGBA8 images in memory, read from and written to PNG files.
#pragma once

#include <cstdint>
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
bool writePng(const std::string& path, const ImageRgba& image, std::string* error = nullptr);
// Number of distinct colours (alpha ignored), counting at most `cap`.
int countColours(const ImageRgba& image, int cap = 1 << 20);

}  // namespace jl
