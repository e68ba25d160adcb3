#include "render/renderer.h"

#include "engine/modal_panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/ui.h"
#include "skeleton/skeleton_view.h"

namespace jl {

namespace {

constexpr int kMaxBatchQuads = 16384;  // 16-bit indices
constexpr int kBatchLookBack = 8;
// Opaque quads smaller than this share of the canvas stay blended: they would save little fill and
// could split a batch of sprites.
constexpr float kOpaqueMinShare = 0.125f;

// The drawn box of a trimmed region as fractions of the region (x from its left, y from its
// bottom), with the texture coordinates narrowed to the same texels.
Rect trimmedPart(const SpriteRegion& r, const ImageRgba& page, float& u0, float& v0, float& u1, float& v1) {
    float W = static_cast<float>(page.width), H = static_cast<float>(page.height);
    float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
    u0 += static_cast<float>(r.trim[0]) / W, u1 -= static_cast<float>(r.trim[2]) / W;
    v0 += static_cast<float>(r.trim[3]) / H, v1 -= static_cast<float>(r.trim[1]) / H;
    return {static_cast<float>(r.trim[0]) / w, static_cast<float>(r.trim[1]) / h,
            1 - static_cast<float>(r.trim[0] + r.trim[2]) / w, 1 - static_cast<float>(r.trim[1] + r.trim[3]) / h};
}

Rect bounds(const Vec2 c[4]) {
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
        y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
Rect unite(const Rect& a, const Rect& b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}
Color times(Color c, float r, float g, float b, float a) { return {c.r * r, c.g * g, c.b * b, c.a * a}; }

}  // namespace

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
    b.scale = std::min(dw / canvas.width, dh / canvas.height);
    b.viewport.w = std::clamp(static_cast<int>(std::lround(canvas.width * b.scale)), 1, dw);
    b.viewport.h = std::clamp(static_cast<int>(std::lround(canvas.height * b.scale)), 1, dh);
    b.viewport.x = (dw - b.viewport.w) / 2;
    b.viewport.y = (dh - b.viewport.h) / 2;
    return b;
}

Vec2 Letterbox::pixelToWorld(Vec2 px) const {
    if (viewport.w <= 0 || viewport.h <= 0) return canvas.center();
    float glY = static_cast<float>(drawableHeight) - px.y;
    return {canvas.x + (px.x - static_cast<float>(viewport.x)) * canvas.width / static_cast<float>(viewport.w),
            canvas.y + (glY - static_cast<float>(viewport.y)) * canvas.height / static_cast<float>(viewport.h)};
}

Vec2 Letterbox::worldToPixel(Vec2 w) const {
    return {static_cast<float>(viewport.x) + (w.x - canvas.x) * static_cast<float>(viewport.w) / canvas.width,
            static_cast<float>(viewport.y) + (w.y - canvas.y) * static_cast<float>(viewport.h) / canvas.height};
}

void Letterbox::clipTransform(float out[4]) const {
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
            if (area > bestArea) {
                auto c = r.rect().worldCorners();
                Vec2 cs[4] = {c[0].xy(), c[1].xy(), c[2].xy(), c[3].xy()};
                Rect b = bounds(cs);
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

// ---------------------------------------------------------------- renderer

Rect Renderer::muteButtonRect() const {
    const Rect& c = box_.canvas;
    float s = std::max(48.f, c.height * 0.085f), margin = s * 0.25f;
    return {c.x + c.width - s - margin, c.y + c.height - s - margin, s, s};
}

void Renderer::drawFront() {
    Affine2 id;
    if (front.muteButton) {
        const char* name = front.muted ? "icon_sound_off" : "icon_sound_on";
        Rect r = muteButtonRect();
        TexRef t = atlas_ && atlas_->find(name) ? spriteTexture(name) : whiteTexture();
        addLocalQuad(id, t.id, r, t.u0, t.v0, t.u1, t.v1, packColor(Color{1, 1, 1, front.muted ? 0.6f : 0.9f}));
    }
    if (!front.panelText.empty()) {
        const Rect& c = box_.canvas;
        addPlainQuad(id, c, packColor(Color{0, 0, 0, 0.6f}), false);
        Rect panel{c.x + c.width * 0.2f, c.y + c.height * 0.3f, c.width * 0.6f, c.height * 0.4f};
        TexRef p = atlas_ && atlas_->find("panel") ? spriteTexture("panel") : whiteTexture();
        const SpriteRegion* r = atlas_ ? atlas_->find("panel") : nullptr;
        if (r && r->sliced()) addSliced(id, panel, *r, p, 0xFFFFFFFFu);
        else addLocalQuad(id, p.id, panel, p.u0, p.v0, p.u1, p.v1, 0xFFFFFFFFu);
        drawTextIn(id, panel, box_.scale, front.panelText, c.height * 0.06f, Color{0.3f, 0.2f, 0.35f, 1}, 4);
    }
}

// What dumpFrame gathers while the frame is submitted.
struct Renderer::Dump {
    nlohmann::json commands = nlohmann::json::array();
    std::map<TextureId, bool> textures;  // used by the frame
};

Renderer::Renderer(RenderBackend& backend) : backend_(backend) {}

Renderer::~Renderer() {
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
    whites_.clear();
    missing_.clear();
    ownAtlas_.reset();
    atlas_ = std::move(atlas);
    if (atlas_) pageTextures_.assign(atlas_->pages().size(), 0);
}

void Renderer::setAtlas(std::shared_ptr<SpriteAtlas> atlas) {
    setAtlas(std::shared_ptr<const SpriteAtlas>(atlas));
    ownAtlas_ = std::move(atlas);
}

void Renderer::setFont(std::shared_ptr<const TrueTypeFont> font) {
    if (glyphTexture_) {
        std::erase_if(whites_, [&](auto& w) { return w.first == glyphTexture_; });
        backend_.destroyTexture(glyphTexture_);
    }
    glyphTexture_ = 0;
    glyphs_.reset();
    if (!font) return;
    glyphs_ = std::make_unique<GlyphAtlas>(std::move(font));
    glyphs_->onReset = [this] { submit(); };  // the quads so far use the glyphs it clears
}

void Renderer::uploadAll() {
    if (atlas_)
        for (size_t i = 0; i < atlas_->pages().size(); ++i) pageTexture(static_cast<int>(i));
}

TextureId Renderer::pageTexture(int page) {
    // Pages may be added to the atlas after it was set (loaded and uploaded one at a time).
    if (static_cast<size_t>(page) >= pageTextures_.size() && static_cast<size_t>(page) < atlas_->pages().size())
        pageTextures_.resize(atlas_->pages().size(), 0);
    auto& slot = pageTextures_.at(static_cast<size_t>(page));
    if (!slot) {
        const auto& p = atlas_->pages()[static_cast<size_t>(page)];
        bool decodedHere = false;
        if (p.deferred && ownAtlas_) {
            pageFailed_.resize(pageTextures_.size(), false);
            if (pageFailed_[static_cast<size_t>(page)]) return 0;
            std::string err;
            if (!ownAtlas_->decodePage(page, &err)) {
                // Its sprites draw as plain rectangles, as missing ones do.
                Log::error(err);
                pageFailed_[static_cast<size_t>(page)] = true;
                return 0;
            }
            decodedHere = true;
        }
        slot = backend_.createTexture(p.image.width, p.image.height, p.image.pixels.data());
        // The GL keeps its own copy.
        if (decodedHere) ownAtlas_->releasePixels(page);
        if (p.hasWhite) {
            float W = static_cast<float>(p.image.width), H = static_cast<float>(p.image.height);
            // Sample the middle of the patch so filtering never reaches its edge.
            float u = (p.white[0] + p.white[2] * 0.5f) / W, v = (p.white[1] + p.white[3] * 0.5f) / H;
            whites_.push_back({slot, TexRef{slot, u, v, u, v}});
        }
    }
    return slot;
}

TextureId Renderer::glyphTexture() {
    if (!glyphTexture_ && glyphs_) {
        int n = glyphs_->size();
        glyphTexture_ = backend_.createAlphaTexture(n, n, glyphs_->alpha().data());
        glyphs_->takeDirty();
        float uv = (1 + GlyphAtlas::kWhite * 0.5f) / static_cast<float>(n);
        whites_.push_back({glyphTexture_, TexRef{glyphTexture_, uv, uv, uv, uv}});
    }
    return glyphTexture_;
}

Renderer::TexRef Renderer::whiteTexture() {
    // The white patch of the texture being drawn keeps a plain rectangle in the current batch.
    if (!batches_.empty())
        for (auto& [id, ref] : whites_)
            if (id == batches_.back().texture) return ref;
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
        if (missing_.insert(name).second)
            Log::warning(jl::format("sprite '{0}' is not in the atlas: drawing a plain rectangle", name));
        return whiteTexture();
    }
    TextureId id = pageTexture(r->page);
    const auto& img = atlas_->pages()[static_cast<size_t>(r->page)].image;
    float W = static_cast<float>(img.width), H = static_cast<float>(img.height);
    return {id, r->x / W, r->y / H, (r->x + r->w) / W, (r->y + r->h) / H};
}

void Renderer::draw(const Engine& e, int dw, int dh) {
    stats_ = {};
    box_ = Letterbox::fit(findCanvasRect(e), dw, dh);
    if (box_.scale <= 0) return;
    float xf[4];
    box_.clipTransform(xf);
    backend_.beginFrame(dw, dh, box_.viewport, xf, clearColor);
    clips_.assign(1, Clip{});
    bool modal = modalPanelOpen(e);
    e.forEachRoot([&](Object& r) {
        if (modal && r.scene() == e.keptScene()) return false;  // kept roots come last
        if (r.activeInHierarchy()) drawObject(r, 1.f);
        return true;
    });
    flush();
    while (clips_.size() > 1) popMask();
    drawFront();
    submit();
    backend_.endFrame();
}

void Renderer::drawObject(const Object& o, float alpha) {
    if (!o.activeSelf()) return;
    if (auto* g = o.getComponent<AlphaGroup>(); g && g->enabled()) alpha *= std::clamp(g->alpha, 0.f, 1.f);
    if (alpha <= 0) return;
    const Mask* mask = nullptr;
    if (auto* m = o.getComponent<Mask>(); m && m->enabled()) mask = m;
    for (auto& c : o.components()) {
        if (!c->enabled() || c->isDestroyed()) continue;
        if (auto* img = dynamic_cast<const Image*>(c.get())) {
            if (!mask || mask->showMaskGraphic) drawImage(o, *img, alpha);
        } else if (auto* t = dynamic_cast<const TextBase*>(c.get())) {
            drawText(o, *t, alpha);
        } else if (auto* v = dynamic_cast<const SkeletonView*>(c.get())) {
            drawSkeleton(o, *v, alpha);
        }
    }
    if (o.childCount() == 0) return;
    if (mask && !pushMask(o)) return;  // clipped away entirely
    for (int i = 0; i < o.childCount(); ++i) drawObject(*o.child(i), alpha);
    if (mask) popMask();
}

void Renderer::drawImage(const Object& o, const Image& img, float alpha) {
    Color c = img.color;
    // The colour-tint feedback of a button: darker while pressed, faded when not interactable.
    if (auto* b = o.getComponent<Button>(); b && b->enabled()) {
        if (!b->interactable) c = times(c, 0.78f, 0.78f, 0.78f, 0.5f);
        else if (b->isPressed()) c = times(c, 0.78f, 0.78f, 0.78f, 1.f);
    }
    c.a *= alpha;
    if (c.a <= 0.002f) return;
    uint32_t rgba = packColor(c);
    bool opaqueColour = (rgba >> 24) == 255;
    Affine2 m = o.rect().worldMatrix();
    Rect local = o.rect().rect();
    if (!img.sprite) return addPlainQuad(m, local, rgba, opaqueColour);
    TexRef t = spriteTexture(img.sprite.name);
    const SpriteRegion* r = atlas_ ? atlas_->find(img.sprite.name) : nullptr;
    if (r && r->sliced()) return addSliced(m, local, *r, t, rgba);
    if (r && img.preserveAspect && r->w > 0 && r->h > 0 && local.width > 0 && local.height > 0) {
        float aspect = static_cast<float>(r->w) / static_cast<float>(r->h);
        Vec2 c0 = local.center();
        if (local.width / local.height > aspect) local.width = local.height * aspect;
        else local.height = local.width / aspect;
        local.x = c0.x - local.width / 2;
        local.y = c0.y - local.height / 2;
    }
    if (opaqueColour && r && r->opaque && r->w > 1 && r->h > 1) {
        // Half a texel in, filtering never mixes in the transparent padding around the region, so
        // the quad is opaque to its edges and may be drawn without blending.
        const auto& page = atlas_->pages()[static_cast<size_t>(r->page)].image;
        float hu = 0.5f / static_cast<float>(page.width), hv = 0.5f / static_cast<float>(page.height);
        addLocalQuad(m, t.id, local, t.u0 + hu, t.v0 + hv, t.u1 - hu, t.v1 - hv, rgba, true);
        return;
    }
    if (r && r->trimmed() && r->w > 0 && r->h > 0) {
        Rect f = trimmedPart(*r, atlas_->pages()[static_cast<size_t>(r->page)].image, t.u0, t.v0, t.u1, t.v1);
        Rect inner{local.x + f.x * local.width, local.y + f.y * local.height, f.width * local.width, f.height * local.height};
        addLocalQuad(m, t.id, inner, t.u0, t.v0, t.u1, t.v1, rgba);
        return;
    }
    addLocalQuad(m, t.id, local, t.u0, t.v0, t.u1, t.v1, rgba);
}

void Renderer::addLocalQuad(const Affine2& m, TextureId tex, Rect l, float u0, float v0, float u1, float v1, uint32_t rgba,
                            bool opaque) {
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    addQuad(tex, c, u0, v0, u1, v1, rgba, opaque);
}

void Renderer::addPlainQuad(const Affine2& m, Rect l, uint32_t rgba, bool opaque) {
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    Rect qb = bounds(c);
    // A large one (a dim over the screen, a backdrop) would cost software GL a texel fetch for
    // every pixel it covers; a small one costs little and keeps the batch of the sprites around it.
    if (qb.width * qb.height >= kOpaqueMinShare * box_.canvas.width * box_.canvas.height)
        return addQuad(0, c, 0, 0, 0, 0, rgba, opaque);
    TexRef w = whiteTexture();
    addQuad(w.id, c, w.u0, w.v0, w.u1, w.v1, rgba, opaque);
}

void Renderer::addSliced(const Affine2& m, Rect l, const SpriteRegion& r, const TexRef& t, uint32_t rgba) {
    const auto& img = atlas_->pages()[static_cast<size_t>(r.page)].image;
    float W = static_cast<float>(img.width), H = static_cast<float>(img.height);
    // Sprite pixels are canvas units; borders shrink together when the rectangle is smaller than they are.
    float bl = static_cast<float>(r.border[0]), bb = static_cast<float>(r.border[1]);
    float br = static_cast<float>(r.border[2]), bt = static_cast<float>(r.border[3]);
    float kx = (bl + br) > std::abs(l.width) && bl + br > 0 ? std::abs(l.width) / (bl + br) : 1.f;
    float ky = (bb + bt) > std::abs(l.height) && bb + bt > 0 ? std::abs(l.height) / (bb + bt) : 1.f;
    float xs[4] = {l.x, l.x + bl * kx, l.x + l.width - br * kx, l.x + l.width};
    float ys[4] = {l.y, l.y + bb * ky, l.y + l.height - bt * ky, l.y + l.height};
    float us[4] = {t.u0, t.u0 + bl / W, t.u1 - br / W, t.u1};
    float vs[4] = {t.v1, t.v1 - bb / H, t.v0 + bt / H, t.v0};  // bottom to top
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (cell.width <= 0 || cell.height <= 0) continue;
            addLocalQuad(m, t.id, cell, us[i], vs[j + 1], us[i + 1], vs[j], rgba);
        }
}

void Renderer::drawText(const Object& o, const TextBase& t, float alpha) {
    Color c = t.color;
    c.a *= alpha;
    drawTextIn(o.rect().worldMatrix(), o.rect().rect(), box_.scale * std::abs(o.rect().lossyScale().x), t.text, t.fontSize,
               c, t.alignment);
}

void Renderer::drawTextIn(const Affine2& m, Rect r, float pixelsPerUnit, const std::string& text, float fs, Color c,
                          int alignment) {
    if (!glyphs_ || text.empty() || fs <= 0 || c.a <= 0.002f) return;
    uint32_t rgba = packColor(c);
    const TrueTypeFont& font = *glyphs_->font();
    TextureId tex = glyphTexture();
    float W = static_cast<float>(glyphs_->size()), H = W;


    // Lines split at '\n', then wrapped to the rectangle's width at a space, or anywhere in CJK text.
    cps_ = decodeUtf8(text);
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    for (size_t i = 0; i <= cps_.size(); ++i) {
        if (i < cps_.size() && cps_[i] != '\n') continue;
        size_t ls = start;
        float w = 0;
        size_t lastSpace = SIZE_MAX;
        for (size_t k = start; k < i; ++k) {
            float a = font.advance(cps_[k]) * fs;
            if (r.width > 0 && w + a > r.width + 0.01f && k > ls) {
                size_t brk = (lastSpace != SIZE_MAX && lastSpace > ls) ? lastSpace + 1 : k;
                lines.push_back({ls, brk});
                ls = brk;
                lastSpace = SIZE_MAX;
                w = font.lineWidth(cps_.data() + ls, k - ls, fs);
            }
            if (cps_[k] == ' ') lastSpace = k;
            w += a;
        }
        lines.push_back({ls, i});
        start = i + 1;
    }

    float lineH = font.lineHeight() * fs, asc = font.ascent() * fs, desc = font.descent() * fs;
    float blockH = lineH * static_cast<float>(lines.size());
    int col = std::clamp(alignment, 0, 8) % 3, row = std::clamp(alignment, 0, 8) / 3;
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + r.height / 2 + blockH / 2 : r.y + blockH;
    for (size_t li = 0; li < lines.size(); ++li) {
        auto [a, b] = lines[li];
        while (b > a && cps_[b - 1] == ' ') --b;  // trailing spaces do not shift centred text
        float lw = font.lineWidth(cps_.data() + a, b - a, fs);
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - lw) / 2 : r.x + r.width - lw;
        float baseline = top - static_cast<float>(li) * lineH - (lineH - (asc - desc)) / 2 - asc;
        for (size_t k = a; k < b; ++k) {
            uint32_t cp = cps_[k];
            const GlyphAtlas::Glyph g = glyphs_->get(cp, fs * pixelsPerUnit);
            if (g.w > 0 && g.h > 0) {
                float k1 = fs / g.pixelSize;  // local units per glyph pixel
                Rect q{x + g.x0 * k1, baseline - (g.y0 + g.h) * k1, g.w * k1, g.h * k1};
                addLocalQuad(m, tex, q, g.x / W, g.y / H, (g.x + g.w) / W, (g.y + g.h) / H, rgba);
            }
            x += font.advance(cp) * fs;
        }
    }
}

void Renderer::drawSkeleton(const Object& o, const SkeletonView& v, float alpha) {
    if (!v.valid()) return;
    v.skeleton()->drawList(skeletonQuads_);
    Affine2 m = o.rect().worldMatrix();
    for (auto& q : skeletonQuads_) {
        Color c = q.color;
        c.a *= alpha;
        if (c.a <= 0.002f) continue;
        TexRef t = spriteTexture(q.region);
        // Draw-list corners run bottom-left, bottom-right, top-right, top-left.
        Vec2 bl = q.corners[0], br = q.corners[1], tr = q.corners[2], tl = q.corners[3];
        const SpriteRegion* r = atlas_ ? atlas_->find(q.region) : nullptr;
        if (r && r->trimmed() && r->w > 0 && r->h > 0) {
            Rect f = trimmedPart(*r, atlas_->pages()[static_cast<size_t>(r->page)].image, t.u0, t.v0, t.u1, t.v1);
            auto at = [&](float s, float u) { return (bl + (br - bl) * s) * (1 - u) + (tl + (tr - tl) * s) * u; };
            Vec2 nbl = at(f.x, f.y), nbr = at(f.x + f.width, f.y), ntr = at(f.x + f.width, f.y + f.height),
                 ntl = at(f.x, f.y + f.height);
            bl = nbl, br = nbr, tr = ntr, tl = ntl;
        }
        Vec2 w[4] = {m.apply(bl), m.apply(tl), m.apply(tr), m.apply(br)};
        addQuad(t.id, w, t.u0, t.v0, t.u1, t.v1, packColor(c));
    }
}

void Renderer::addQuad(TextureId tex, const Vec2 c[4], float u0, float v0, float u1, float v1, uint32_t rgba, bool opaque) {
    Rect qb = bounds(c);
    ++stats_.quads;
    opaque = opaque && qb.width * qb.height >= kOpaqueMinShare * box_.canvas.width * box_.canvas.height;
    int target = -1;
    int lowest = std::max(0, static_cast<int>(batches_.size()) - kBatchLookBack);
    for (int i = static_cast<int>(batches_.size()) - 1; i >= lowest; --i) {
        Batch& b = batches_[static_cast<size_t>(i)];
        if (b.texture == tex && b.opaque == opaque) {
            if (static_cast<int>(b.quadBounds.size()) < kMaxBatchQuads) target = i;
            break;
        }
        // A later batch that overlaps the quad must stay on top of it.
        if (overlaps(b.bounds, qb) &&
            std::any_of(b.quadBounds.begin(), b.quadBounds.end(), [&](const Rect& r) { return overlaps(r, qb); }))
            break;
    }
    if (target < 0) {
        if (!spare_.empty()) {
            batches_.push_back(std::move(spare_.back()));
            spare_.pop_back();
        } else {
            batches_.emplace_back();
        }
        auto& b = batches_.back();
        b.texture = tex;
        b.opaque = opaque;
        b.vertices.clear();
        b.quadBounds.clear();
        b.bounds = qb;
        target = static_cast<int>(batches_.size()) - 1;
    }
    Batch& b = batches_[static_cast<size_t>(target)];
    // v0 is the top of the region: bottom-left takes v1.
    b.vertices.push_back({c[0].x, c[0].y, u0, v1, rgba});
    b.vertices.push_back({c[1].x, c[1].y, u0, v0, rgba});
    b.vertices.push_back({c[2].x, c[2].y, u1, v0, rgba});
    b.vertices.push_back({c[3].x, c[3].y, u1, v1, rgba});
    b.bounds = unite(b.bounds, qb);
    b.quadBounds.push_back(qb);
}

void Renderer::flush() {
    for (auto& b : batches_) {
        Command c;
        c.texture = b.texture;
        c.opaque = b.opaque;
        c.first = static_cast<int>(frameVertices_.size() / 4);
        c.quads = static_cast<int>(b.vertices.size() / 4);
        frameVertices_.insert(frameVertices_.end(), b.vertices.begin(), b.vertices.end());
        commands_.push_back(c);
        ++stats_.drawCalls;
        ++stats_.batches;
        spare_.push_back(std::move(b));
    }
    batches_.clear();
}

void Renderer::submit() {
    flush();
    if (commands_.empty()) return;
    if (glyphs_ && glyphTexture_) {
        auto [y, rows] = glyphs_->takeDirty();
        if (rows > 0) {
            int n = glyphs_->size();
            backend_.updateAlphaTexture(glyphTexture_, y, rows, n, glyphs_->alpha().data() + static_cast<size_t>(y) * n);
        }
    }
    // One upload of the frame's vertices instead of one a draw.
    backend_.setFrameVertices(frameVertices_.data(), static_cast<int>(frameVertices_.size() / 4));
    for (const Command& c : commands_) {
        const RenderVertex* v = frameVertices_.data() + static_cast<size_t>(c.first) * 4;
        switch (c.kind) {
            case Command::Draw:
                if (c.texture == 0) backend_.drawSolidQuads(v, c.quads, c.opaque);
                else if (c.opaque) backend_.drawOpaqueQuads(c.texture, v, c.quads);
                else backend_.drawQuads(c.texture, v, c.quads);
                break;
            case Command::Scissor: backend_.setScissor(c.clips ? &c.rect : nullptr); break;
            case Command::PushStencil: backend_.pushStencil(v); break;
            case Command::PopStencil: backend_.popStencil(v); break;
        }
    }
    backend_.setFrameVertices(nullptr, 0);
    if (dump_) {
        // Drawable pixels from the top-left, as a 2D API without a transform takes them.
        float xf[4];
        box_.clipTransform(xf);
        const PixelRect& vp = box_.viewport;
        auto px = [&](const RenderVertex& r) {
            float cx = r.x * xf[0] + xf[2], cy = r.y * xf[1] + xf[3];
            float x = static_cast<float>(vp.x) + (cx + 1) * 0.5f * static_cast<float>(vp.w);
            float y = static_cast<float>(box_.drawableHeight) - (static_cast<float>(vp.y) + (cy + 1) * 0.5f * static_cast<float>(vp.h));
            return nlohmann::json{x, y, r.u, r.v, r.rgba};
        };
        auto quads = [&](const Command& c, int n) {
            nlohmann::json q = nlohmann::json::array();
            for (int i = 0; i < n * 4; ++i) q.push_back(px(frameVertices_[static_cast<size_t>(c.first) * 4 + static_cast<size_t>(i)]));
            return q;
        };
        for (const Command& c : commands_) {
            switch (c.kind) {
                case Command::Draw:
                    dump_->commands.push_back({{"draw", c.texture}, {"blend", !c.opaque}, {"vertices", quads(c, c.quads)}});
                    dump_->textures[c.texture] = true;
                    break;
                case Command::Scissor:
                    if (c.clips)
                        dump_->commands.push_back({{"scissor", {c.rect.x, box_.drawableHeight - c.rect.y - c.rect.h, c.rect.w, c.rect.h}}});
                    else
                        dump_->commands.push_back({{"scissor", nullptr}});
                    break;
                case Command::PushStencil: dump_->commands.push_back({{"pushStencil", quads(c, 1)}}); break;
                case Command::PopStencil: dump_->commands.push_back({{"popStencil", quads(c, 1)}}); break;
            }
        }
    }
    commands_.clear();
    frameVertices_.clear();
}

bool Renderer::dumpFrame(const Engine& e, int dw, int dh, const std::string& dir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    dump_ = std::make_unique<Dump>();
    draw(e, dw, dh);
    auto dump = std::move(dump_);
    nlohmann::json textures = nlohmann::json::object();
    for (auto& [id, used] : dump->textures) {
        if (id == 0) continue;
        std::string file;
        for (size_t i = 0; i < pageTextures_.size(); ++i)
            if (pageTextures_[i] == id && !atlas_->pages()[i].imagePath.empty())
                file = fs::absolute(atlas_->pages()[i].imagePath, ec).string();
        if (file.empty()) {
            ImageRgba img;
            if (id == glyphTexture_ && glyphs_) {
                img.width = img.height = glyphs_->size();
                img.pixels = RenderBackend::whiteWithAlpha(glyphs_->alpha().data(), glyphs_->alpha().size());
            } else if (id == whiteTexture_) {
                img.width = img.height = 1;
                img.pixels.assign(4, 255);
            } else {
                for (size_t i = 0; i < pageTextures_.size(); ++i)
                    if (pageTextures_[i] == id) img = atlas_->pages()[i].image;
            }
            file = (fs::path(dir) / ("texture" + std::to_string(id) + ".png")).string();
            if (!writePng(file, img, error)) return false;
        }
        textures[std::to_string(id)] = file;
    }
    nlohmann::json j = {{"width", dw}, {"height", dh},
                        {"clear", {clearColor.r, clearColor.g, clearColor.b, clearColor.a}},
                        {"textures", textures}, {"commands", dump->commands}};
    std::ofstream out(fs::path(dir) / "frame.json");
    out << j.dump();
    if (!out) {
        if (error) *error = "cannot write " + (fs::path(dir) / "frame.json").string();
        return false;
    }
    return true;
}

void Renderer::applyClip() {
    const Clip& c = clips_.back();
    Command cmd;
    cmd.kind = Command::Scissor;
    cmd.clips = c.scissor;
    cmd.rect = c.rect;
    commands_.push_back(cmd);
    ++stats_.clipChanges;
}

void Renderer::stencilCommand(Command::Kind kind, const std::array<RenderVertex, 4>& quad) {
    Command cmd;
    cmd.kind = kind;
    cmd.first = static_cast<int>(frameVertices_.size() / 4);
    cmd.quads = 1;
    frameVertices_.insert(frameVertices_.end(), quad.begin(), quad.end());
    commands_.push_back(cmd);
    ++stats_.drawCalls;
}

bool Renderer::pushMask(const Object& o) {
    auto wc = o.rect().worldCorners();
    Vec2 c[4] = {wc[0].xy(), wc[1].xy(), wc[2].xy(), wc[3].xy()};
    auto axis = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-3f || std::abs(a.y - b.y) < 1e-3f; };
    Clip next = clips_.back();
    if (axis(c[0], c[1]) && axis(c[1], c[2])) {
        Rect w = bounds(c);
        Vec2 p0 = box_.worldToPixel(w.min()), p1 = box_.worldToPixel(w.max());
        PixelRect px;
        px.x = static_cast<int>(std::lround(p0.x));
        px.y = static_cast<int>(std::lround(p0.y));
        px.w = static_cast<int>(std::lround(p1.x)) - px.x;
        px.h = static_cast<int>(std::lround(p1.y)) - px.y;
        if (next.scissor) {
            int x1 = std::min(px.x + px.w, next.rect.x + next.rect.w), y1 = std::min(px.y + px.h, next.rect.y + next.rect.h);
            px.x = std::max(px.x, next.rect.x);
            px.y = std::max(px.y, next.rect.y);
            px.w = x1 - px.x;
            px.h = y1 - px.y;
        }
        if (px.w <= 0 || px.h <= 0) return false;
        flush();
        next.scissor = true;
        next.rect = px;
        clips_.push_back(std::move(next));
        applyClip();
        return true;
    }
    flush();
    std::array<RenderVertex, 4> q;
    for (int i = 0; i < 4; ++i) q[static_cast<size_t>(i)] = {c[i].x, c[i].y, 0, 0, 0xFFFFFFFFu};
    next.stencils.push_back(q);
    clips_.push_back(std::move(next));
    stencilCommand(Command::PushStencil, q);
    return true;
}

void Renderer::popMask() {
    flush();
    Clip top = std::move(clips_.back());
    clips_.pop_back();
    if (top.stencils.size() > clips_.back().stencils.size()) {
        stencilCommand(Command::PopStencil, top.stencils.back());
    } else {
        applyClip();
    }
}

}  // namespace jl
