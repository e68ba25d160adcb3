#include "render/glyph_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace jl {

GlyphAtlas::GlyphAtlas(std::shared_ptr<const TrueTypeFont> font, int size, int firstHeight)
    : font_(std::move(font)), size_(size), height_(std::clamp(firstHeight, std::min(size, 2 + kWhite), size)) {
    clear();
}

void GlyphAtlas::clear() {
    // A fresh zeroed block rather than clearing this one, which would touch every page of it.
    alpha_.reset();
    alpha_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size_) * size_, 1)));
    if (!alpha_) throw std::bad_alloc();
    for (int y = 1; y < 1 + kWhite; ++y)
        for (int x = 1; x < 1 + kWhite; ++x) alpha_[static_cast<size_t>(y) * size_ + x] = 255;
    glyphs_.clear();
    penX_ = 2 + kWhite;
    penY_ = 1;
    rowH_ = kWhite + 1;
    // Only the white patch's rows: the rest is uploaded as glyphs reach it.
    dirtyMin_ = 0;
    dirtyMax_ = std::min(height_, 2 + kWhite);
}

float GlyphAtlas::quantize(float px) {
    if (!(px > 4)) return 4;
    if (px > 256) px = 256;
    if (px <= 24) return std::round(px);
    if (px <= 64) return std::round(px / 2) * 2;
    return std::round(px / 8) * 8;
}

const GlyphAtlas::Glyph& GlyphAtlas::get(uint32_t cp, float pixelSize) {
    float px = quantize(pixelSize);
    uint64_t key = (static_cast<uint64_t>(cp) << 16) | static_cast<uint64_t>(px);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    auto bm = font_->rasterize(cp, px);
    int w = std::min(bm.width, size_ - 2), h = std::min(bm.height, size_ - 2);
    if (penX_ + w + 1 > size_) {
        penX_ = 1;
        penY_ += rowH_ + 1;
        rowH_ = 0;
    }
    if (penY_ + h + 1 > height_ && height_ < size_) {
        if (onGrow) onGrow();
        while (penY_ + h + 1 > height_ && height_ < size_) height_ = std::min(size_, height_ * 2);
        // Every row in use so far, for the texture made anew at this height.
        dirtyMin_ = 0;
        dirtyMax_ = std::min(height_, std::max(dirtyMax_, penY_ + rowH_ + 1));
    }
    if (penY_ + h + 1 > height_) {
        if (onReset) onReset();
        ++resets_;
        clear();
        penX_ = 1;
        penY_ += rowH_ + 1;
        rowH_ = 0;
    }
    Glyph g;
    g.x = penX_, g.y = penY_, g.w = w, g.h = h, g.x0 = bm.x0, g.y0 = bm.y0, g.pixelSize = px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha_[static_cast<size_t>(penY_ + y) * size_ + penX_ + x] = bm.alpha[static_cast<size_t>(y) * bm.width + x];
    if (h > 0) {
        dirtyMin_ = std::min(dirtyMin_ == dirtyMax_ ? penY_ : dirtyMin_, penY_);
        // With the empty row under it, which filtering reaches.
        dirtyMax_ = std::max(dirtyMax_, std::min(height_, penY_ + h + 1));
    }
    penX_ += w + 1;
    rowH_ = std::max(rowH_, h);
    return glyphs_.emplace(key, g).first->second;
}

std::pair<int, int> GlyphAtlas::takeDirty() {
    std::pair<int, int> d{dirtyMin_, dirtyMax_ - dirtyMin_};
    dirtyMin_ = dirtyMax_ = 0;
    return d;
}

}  // namespace jl
