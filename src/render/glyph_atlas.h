// Glyphs rasterised on demand at the pixel size they show at, packed in rows into one texture.
// The texture starts a few rows tall and doubles its height as rows fill it, up to a square; when
// that is full it starts over empty. Either way the caller draws what it holds first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>

#include "render/font.h"
#include "render/image.h"

namespace jl {

class GlyphAtlas {
public:
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0;  // in the atlas
        int x0 = 0, y0 = 0;              // box offset from the pen, pixels, y down
        float pixelSize = 0;
    };
    explicit GlyphAtlas(std::shared_ptr<const TrueTypeFont> font, int size = 1024, int firstHeight = 128);

    // The glyph of `cp` at a pixel em size (rounded to a few steps so that animated sizes share
    // glyphs). Calls onGrow before the height doubles (texture coordinates change with it) and
    // onReset before it clears a full atlas.
    const Glyph& get(uint32_t cp, float pixelSize);
    static float quantize(float pixelSize);

    // One byte of coverage a pixel, width() a row, height() rows top to bottom; the texture is
    // white with this alpha.
    std::span<const uint8_t> alpha() const { return {alpha_.get(), static_cast<size_t>(size_) * height_}; }
    int width() const { return size_; }  // pixels
    int height() const { return height_; }
    const std::shared_ptr<const TrueTypeFont>& font() const { return font_; }
    // Rows changed since the last takeDirty (y, rows); rows == 0 when nothing changed. Every row a
    // glyph (or the white patch) can be sampled from is in it once, so a texture made empty and
    // given only these rows draws as one given the whole atlas. After a growth that is every row
    // in use: the texture is made anew at the new height.
    std::pair<int, int> takeDirty();
    int resets() const { return resets_; }
    int glyphCount() const { return static_cast<int>(glyphs_.size()); }
    std::function<void()> onReset;
    std::function<void()> onGrow;
    static constexpr int kWhite = 2;  // a kWhite x kWhite opaque patch at (1, 1)

private:
    void clear();
    std::shared_ptr<const TrueTypeFont> font_;
    int size_;
    int height_;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // The whole square, zeroed by calloc: the rows no glyph has reached take no memory.
    std::unique_ptr<uint8_t[], Free> alpha_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    int penX_ = 0, penY_ = 0, rowH_ = 0;
    int dirtyMin_ = 0, dirtyMax_ = 0;
    int resets_ = 0;
};

}  // namespace jl
