// The renderer's textures (atlas pages, glyphs, the white patch), the letterbox, frame dumps and
// what a front-end draws over the scene. The tree walk is in renderer_tree.cpp, the batching in
// renderer_batch.cpp.
#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "render/renderer_detail.h"

namespace jl {

// ---------------------------------------------------------------- letterbox

Letterbox Letterbox::fit(Rect canvas, int dw, int dh) {
    Letterbox b;
    b.canvas = canvas;
    b.drawableWidth = dw;
    b.drawableHeight = dh;
    if (canvas.width <= 0 || canvas.height <= 0 || dw <= 0 || dh <= 0) {
        b.scale = 0;
        return b;
    }
    b.turned = dh > dw && canvas.width > canvas.height;
    // The canvas's width and height as they lie on the drawable.
    float across = b.turned ? canvas.height : canvas.width, down = b.turned ? canvas.width : canvas.height;
    b.scale = std::min(dw / across, dh / down);
    b.viewport.w = std::clamp(static_cast<int>(std::lround(across * b.scale)), 1, dw);
    b.viewport.h = std::clamp(static_cast<int>(std::lround(down * b.scale)), 1, dh);
    b.viewport.x = (dw - b.viewport.w) / 2;
    b.viewport.y = (dh - b.viewport.h) / 2;
    return b;
}

Vec2 Letterbox::pixelToWorld(Vec2 px) const {
    if (viewport.w <= 0 || viewport.h <= 0) return canvas.center();
    // Shares of the viewport, from its bottom-left in GL rows.
    float u = (px.x - static_cast<float>(viewport.x)) / static_cast<float>(viewport.w);
    float v = (static_cast<float>(drawableHeight) - px.y - static_cast<float>(viewport.y)) / static_cast<float>(viewport.h);
    if (turned) return {canvas.x + (1 - v) * canvas.width, canvas.y + u * canvas.height};
    return {canvas.x + u * canvas.width, canvas.y + v * canvas.height};
}

Vec2 Letterbox::worldToPixel(Vec2 w) const {
    float u = (w.x - canvas.x) / canvas.width, v = (w.y - canvas.y) / canvas.height;
    if (turned) std::tie(u, v) = std::pair{v, 1 - u};
    return {static_cast<float>(viewport.x) + u * static_cast<float>(viewport.w),
            static_cast<float>(viewport.y) + v * static_cast<float>(viewport.h)};
}

Vec2 Letterbox::glPixelToWorld(Vec2 px) const {
    float u = (px.x - static_cast<float>(viewport.x)) / static_cast<float>(viewport.w);
    float v = (px.y - static_cast<float>(viewport.y)) / static_cast<float>(viewport.h);
    if (turned) std::tie(u, v) = std::pair{1 - v, u};
    return {canvas.x + u * canvas.width, canvas.y + v * canvas.height};
}

void Letterbox::clipTransform(float out[4]) const {
    if (turned) {
        // clip x from world y (bottom to the left), clip y from world x (left edge at the top).
        out[0] = 2.f / canvas.height;
        out[1] = -2.f / canvas.width;
        out[2] = -1.f - canvas.y * out[0];
        out[3] = 1.f - canvas.x * out[1];
        return;
    }
    out[0] = 2.f / canvas.width;
    out[1] = 2.f / canvas.height;
    out[2] = -1.f - canvas.x * out[0];
    out[3] = -1.f - canvas.y * out[1];
}

Rect findCanvasRect(const Engine& e) {
    Rect best{-960, -540, 1920, 1080};
    float bestArea = 0;
    e.forEachRoot([&](Object& r) {
        if (r.activeInHierarchy()) {
            Vec2 s = r.rect().size();
            float area = std::abs(s.x * s.y);
            // The strict comparison keeps the earlier of two equal roots and passes over those
            // with no area, as bestArea starts at 0.
            if (area > bestArea) {
                auto c = r.rect().worldCorners();
                Vec2 cs[4] = {c[0].xy(), c[1].xy(), c[2].xy(), c[3].xy()};
                Rect b = quadBounds(cs);
                // A root whose corners collapse to a line in x or y is skipped without raising
                // bestArea, so a smaller root can still win.
                if (b.width > 0 && b.height > 0) {
                    best = b;
                    bestArea = area;
                }
            }
        }
        return true;
    });
    return best;
}

// The backend is held by reference and must outlive the renderer, whose destructor still calls it.
Renderer::Renderer(RenderBackend& backend) : backend_(backend) {}

Renderer::~Renderer() {
    // A 0 is a page with no texture made. It must not reach destroyTexture: RecordingBackend, for
    // one, looks up entry t - 1.
    for (auto t : pageTextures_)
        if (t) backend_.destroyTexture(t);
    if (glyphTexture_) backend_.destroyTexture(glyphTexture_);
    if (whiteTexture_) backend_.destroyTexture(whiteTexture_);
}

void Renderer::setAtlas(std::shared_ptr<const SpriteAtlas> atlas) {
    for (auto t : pageTextures_)
        if (t) backend_.destroyTexture(t);
    pageTextures_.clear();
    pageFailed_.clear();
    // An entry left here would let whiteTexture() hand out a destroyed texture. The glyph texture
    // does not depend on the atlas, so its patch stays.
    std::erase_if(whites_, [&](auto& w) { return w.first != glyphTexture_; });  // the pages' patches
    missing_.clear();
    ownAtlas_.reset();
    atlas_ = std::move(atlas);
    // Zeros only: pageTexture makes each texture when it is first asked for.
    if (atlas_) pageTextures_.assign(atlas_->pages().size(), 0);
}

void Renderer::setAtlas(std::shared_ptr<SpriteAtlas> atlas) {
    // The explicit const type selects the other overload; without it this one would call itself.
    // ownAtlas_ is set afterwards because that overload resets it.
    setAtlas(std::shared_ptr<const SpriteAtlas>(atlas));
    ownAtlas_ = std::move(atlas);
}

void Renderer::setFont(std::shared_ptr<const TrueTypeFont> font) {
    dropGlyphTexture();
    glyphs_.reset();
    if (!font) return;
    glyphs_ = std::make_unique<GlyphAtlas>(std::move(font));
    glyphs_->onReset = [this] { submit(); };  // the quads so far use the glyphs it clears
    // The quads so far have texture coordinates for the old height; the next glyph makes the
    // texture anew at the new one.
    glyphs_->onGrow = [this] {
        // The order matters: recorded commands name the texture by its id, so they must reach the
        // backend before it is destroyed.
        submit();
        dropGlyphTexture();
    };
}

void Renderer::dropGlyphTexture() {
    if (!glyphTexture_) return;
    // Matched by the old id, so this has to come before glyphTexture_ is zeroed.
    std::erase_if(whites_, [&](auto& w) { return w.first == glyphTexture_; });
    backend_.destroyTexture(glyphTexture_);
    glyphTexture_ = 0;
}

void Renderer::uploadAll() {
    if (atlas_)
        for (size_t i = 0; i < atlas_->pages().size(); ++i) pageTexture(static_cast<int>(i));
}

TextureId Renderer::pageTexture(int page) {
    // Pages may be added to the atlas after it was set (loaded and uploaded one at a time).
    if (static_cast<size_t>(page) >= pageTextures_.size() && static_cast<size_t>(page) < atlas_->pages().size())
        pageTextures_.resize(atlas_->pages().size(), 0);
    // A reference into the vector: adoptPage writes the same element, so the return at the end
    // sees the new id. Nothing may resize pageTextures_ in between.
    auto& slot = pageTextures_.at(static_cast<size_t>(page));
    if (!slot) {
        const auto& p = atlas_->pages()[static_cast<size_t>(page)];
        if (p.deferred && ownAtlas_) {
            pageFailed_.resize(pageTextures_.size(), false);
            // A failed page is not decoded again until setAtlas clears the list, which spares a
            // retry and a logged error at each sprite.
            if (pageFailed_[static_cast<size_t>(page)]) return 0;
            // During decodePagesFor's layout pass the page is just noted. It may be noted once per
            // sprite; the duplicates are removed there.
            if (collect_) {
                collect_->push_back(page);
                return 0;
            }
            std::string err;
            // Decoded a band of rows at a time into the texture: no whole copy of the page is held
            // beside the GL's.
            TextureId t = 0;
            bool ok = ownAtlas_->decodePage(page, &err,
                                            [&](int y, int rows, const uint8_t* rgba) { uploadBand(page, &t, y, rows, rgba); });
            // Bands may have arrived before the failure, so t can be a partly filled texture,
            // which failPage destroys.
            if (!ok) {
                Log::error(err);
                failPage(page, t);
                return 0;
            }
            adoptPage(page, t);
        } else {
            adoptPage(page, backend_.createTexture(p.image.width, p.image.height, p.image.pixels.data()));
        }
    }
    return slot;
}

void Renderer::uploadBand(int page, TextureId* t, int y, int rows, const uint8_t* rgba) {
    const auto& p = atlas_->pages()[static_cast<size_t>(page)];
    // Made at the first band, so a page that fails before any band leaves *t at 0 and nothing to
    // destroy.
    if (!*t) *t = backend_.createTexture(p.image.width, p.image.height, nullptr);
    backend_.updateTexture(*t, y, rows, p.image.width, rgba);
}

void Renderer::failPage(int page, TextureId t) {
    if (t) backend_.destroyTexture(t);
    // pageFailed_ must already cover the page. pageTexture resizes it before it decodes or notes a
    // page, which also serves decodePagesFor.
    pageFailed_[static_cast<size_t>(page)] = true;  // its sprites draw as plain rectangles, as missing ones do
}

void Renderer::adoptPage(int page, TextureId t) {
    pageTextures_.at(static_cast<size_t>(page)) = t;
    const auto& p = atlas_->pages()[static_cast<size_t>(page)];
    if (p.hasWhite) {
        float W = static_cast<float>(p.image.width), H = static_cast<float>(p.image.height);
        // Sample the middle of the patch so filtering never reaches its edge.
        float u = (p.white[0] + p.white[2] * 0.5f) / W, v = (p.white[1] + p.white[3] * 0.5f) / H;
        // Both corners of the TexRef are the same point, so a quad of any size samples one spot. A
        // patch at x 10, 4 wide, in a 1024-wide page gives u = 12 / 1024.
        whites_.push_back({t, TexRef{t, u, v, u, v}});
    }
}

void Renderer::decodePagesFor(const Engine& e, int dw, int dh) {
    if (!ownAtlas_) return;
    std::vector<int> pages;
    collect_ = &pages;
    draw(e, dw, dh);
    // Must be cleared before the next frame, or pageTexture would go on noting pages into this
    // local vector instead of decoding them.
    collect_ = nullptr;
    std::sort(pages.begin(), pages.end());
    // Notes of 3, 1, 3 become 1, 3. A repeated page would be decoded twice and given two textures.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.size() < 2) return;  // one page reads as fast when the frame asks for it
    std::vector<TextureId> made(pages.size(), 0);
    std::vector<std::string> errors;
    // The index i is a position in `pages`, not a page number, and picks the page's own slot in
    // `made`.
    auto band = [&](size_t i, int y, int rows, const uint8_t* rgba) { uploadBand(pages[i], &made[i], y, rows, rgba); };
    auto ok = ownAtlas_->decodePages(pages, band, &errors);
    for (auto& err : errors) Log::error(err);
    for (size_t i = 0; i < pages.size(); ++i) {
        // A page reported as decoded but without a single band has no texture, so it counts as
        // failed too.
        if (ok[i] && made[i]) adoptPage(pages[i], made[i]);
        else failPage(pages[i], made[i]);
    }
}

TextureId Renderer::glyphTexture() {
    if (!glyphTexture_ && glyphs_) {
        int w = glyphs_->width(), h = glyphs_->height();
        // Made empty: submit uploads the rows glyphs fill as they come, so the rest takes no memory.
        glyphTexture_ = backend_.createAlphaTexture(w, h, nullptr);
        // The centre of the white patch, which starts one pixel in from the corner. v depends on
        // the current height, so a grown atlas needs a new entry; dropGlyphTexture removes the old
        // one.
        float u = (1 + GlyphAtlas::kWhite * 0.5f) / static_cast<float>(w), v = (1 + GlyphAtlas::kWhite * 0.5f) / static_cast<float>(h);
        whites_.push_back({glyphTexture_, TexRef{glyphTexture_, u, v, u, v}});
    }
    return glyphTexture_;
}

Renderer::TexRef Renderer::whiteTexture() {
    // The white patch of the texture being drawn keeps a plain rectangle in the current batch.
    if (!batches_.empty())
        for (auto& [id, ref] : whites_)
            if (id == batches_.back().texture) return ref;
    // With no match in the last batch, any known patch will do. The 1 x 1 texture is made only
    // when neither an atlas page nor the glyphs offer one.
    if (!whites_.empty()) return whites_.front().second;
    if (!whiteTexture_) {
        const uint8_t px[4] = {255, 255, 255, 255};
        whiteTexture_ = backend_.createTexture(1, 1, px);
    }
    return {whiteTexture_, 0.5f, 0.5f, 0.5f, 0.5f};
}

Renderer::TexRef Renderer::spriteTexture(const std::string& name) {
    const SpriteRegion* r = atlas_ ? atlas_->find(name) : nullptr;
    if (!r) {
        // insert reports true only for a new name, which limits the warning to one per name until
        // the atlas changes.
        if (missing_.insert(name).second)
            Log::warning(jl::format("sprite '{0}' is not in the atlas: drawing a plain rectangle", name));
        return whiteTexture();
    }
    TextureId id = pageTexture(r->page);
    const auto& img = atlas_->pages()[static_cast<size_t>(r->page)].image;
    float W = static_cast<float>(img.width), H = static_cast<float>(img.height);
    // Pixels to texture coordinates: a region at x 256, 128 wide, in a 1024-wide page spans u 0.25
    // to 0.375. The id may be 0, for a failed page or one being noted, and the draw then has no
    // texture.
    return {id, r->x / W, r->y / H, (r->x + r->w) / W, (r->y + r->h) / H};
}

// ---------------------------------------------------------------- overlay

void Renderer::overlaySprite(const std::string& name, Rect world, Color c) {
    const SpriteRegion* r = atlas_ ? atlas_->find(name) : nullptr;
    TexRef t = r ? spriteTexture(name) : whiteTexture();
    if (r && r->sliced()) return addSliced(Affine2{}, world, *r, t, packColor(c));
    tell(Affine2{}, world, t.id, t.u0, t.v0, t.u1, t.v1, packColor(c));
    addLocalQuad(Affine2{}, t.id, world, t.u0, t.v0, t.u1, t.v1, packColor(c));
}

void Renderer::overlayRect(Rect world, Color c) { addPlainQuad(Affine2{}, world, packColor(c), false); }

void Renderer::overlayText(Rect world, const std::string& text, float fontSize, Color c, int alignment) {
    drawTextIn(Affine2{}, world, box_.scale, text, fontSize, c, alignment);
}

}  // namespace jl
