#include "render/glyph_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jl {

GlyphAtlas::GlyphAtlas(std::shared_ptr<const TrueTypeFont> font, int size) : font_(std::move(font)) {
    image_.width = image_.height = size;
    clear();
}

void GlyphAtlas::clear() {
    // White with zero alpha, so that filtering at glyph edges never darkens the text colour.
    image_.pixels.assign(static_cast<size_t>(image_.width) * image_.height * 4, 0);
    for (size_t i = 0; i < image_.pixels.size(); i += 4) image_.pixels[i] = image_.pixels[i + 1] = image_.pixels[i + 2] = 255;
    for (int y = 1; y < 1 + kWhite; ++y)
        for (int x = 1; x < 1 + kWhite; ++x) image_.pixels[(static_cast<size_t>(y) * image_.width + x) * 4 + 3] = 255;
    glyphs_.clear();
    penX_ = 2 + kWhite;
    penY_ = 1;
    rowH_ = kWhite + 1;
    dirtyMin_ = 0;
    dirtyMax_ = image_.height;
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
    int w = std::min(bm.width, image_.width - 2), h = std::min(bm.height, image_.height - 2);
    if (penX_ + w + 1 > image_.width) {
        penX_ = 1;
        penY_ += rowH_ + 1;
        rowH_ = 0;
    }
    if (penY_ + h + 1 > image_.height) {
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
            image_.pixels[(static_cast<size_t>(penY_ + y) * image_.width + penX_ + x) * 4 + 3] = bm.alpha[static_cast<size_t>(y) * bm.width + x];
    if (h > 0) {
        dirtyMin_ = std::min(dirtyMin_ == dirtyMax_ ? penY_ : dirtyMin_, penY_);
        dirtyMax_ = std::max(dirtyMax_, penY_ + h);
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
