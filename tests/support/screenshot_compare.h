// Window screenshots against their committed references: a reference is the screenshot at half its
// size (each pixel the mean of a 2x2 block), stored as a small PNG; a new screenshot is shrunk the
// same way and compared pixel by pixel, with room for the rounding software GL does differently
// from one compiler or driver build to the next.
#pragma once

#include <string>

#include "render/image.h"

namespace jl::shots {

// A pixel differs when one of its colour channels is more than `channel` apart; a screenshot
// matches while at most `pixels` of its pixels differ (a handful of edge pixels rasterized a
// step apart, never a shape moved, recoloured, added or left out).
struct Tolerance {
    int channel = 6;
    long pixels = 24;
};

ImageRgba shrink(const ImageRgba& shot, int factor = 2);

struct Comparison {
    bool sameSize = false;
    long differing = 0;  // pixels beyond the channel tolerance
    int largest = 0;     // the largest channel difference
    bool matches(const Tolerance& t) const { return sameSize && differing <= t.pixels; }
};
// Alpha is ignored: the window's frame is opaque.
Comparison compare(const ImageRgba& reference, const ImageRgba& shot, const Tolerance& t);

// Reference, new picture and the pixels that differ (red over a faded copy of the new one), side by
// side; pictures of different sizes are placed top-left, the area only one of them covers marked.
ImageRgba differencePicture(const ImageRgba& reference, const ImageRgba& shot, const Tolerance& t);

// An opaque PNG, compressed hard, with a palette when 256 colours or fewer keep it exact.
bool writeSmallPng(const std::string& path, const ImageRgba& image, std::string* error = nullptr);

}  // namespace jl::shots
