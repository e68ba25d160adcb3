// The renderer's walk of the engine's tree: each object's images, labels and skeletons in tree order,
// its alpha group and its mask (scissor or stencil) around its children.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/modal_panel.h"
#include "engine/ui.h"
#include "render/renderer.h"
#include "render/renderer_detail.h"
#include "skeleton/skeleton_view.h"

namespace jl {

namespace {

// The drawn box of a trimmed region as fractions of the region (x from its left, y from its
// bottom), with the texture coordinates narrowed to the same texels.
Rect trimmedPart(const SpriteRegion& r, const ImageRgba& page, float& u0, float& v0, float& u1, float& v1) {
    // The trim array runs left, bottom, right, top, in region pixels. Texture v grows downward, so
    // v0 (the top) moves by trim[3] and v1 (the bottom) by trim[1]. The four coordinates are
    // changed in place, so a caller must not narrow the same ones twice.
    float W = static_cast<float>(page.width), H = static_cast<float>(page.height);
    float w = static_cast<float>(r.w), h = static_cast<float>(r.h);
    u0 += static_cast<float>(r.trim[0]) / W, u1 -= static_cast<float>(r.trim[2]) / W;
    v0 += static_cast<float>(r.trim[3]) / H, v1 -= static_cast<float>(r.trim[1]) / H;
    // Divided by the region's size, not the page's: a region 100 wide with 10 trimmed on the left
    // and 20 on the right gives x 0.1 and width 0.7. The caller must pass a region with w and h
    // above zero.
    return {static_cast<float>(r.trim[0]) / w, static_cast<float>(r.trim[1]) / h,
            1 - static_cast<float>(r.trim[0] + r.trim[2]) / w, 1 - static_cast<float>(r.trim[1] + r.trim[3]) / h};
}

Color times(Color c, float r, float g, float b, float a) { return {c.r * r, c.g * g, c.b * b, c.a * a}; }

// The corners (bottom-left, top-left, top-right, bottom-right) of a region's opaque rectangles, a
// texel in from their edges so that filtering never reaches past them, through `place` (region
// pixels from the top-left to world units).
template <class Place>
int opaqueCorners(const SpriteRegion& r, const Place& place, std::vector<Vec2>& out) {
    // The buffer is emptied first, so a region without opaque rectangles leaves it empty and
    // returns 0. The result counts rectangles, four corners each.
    out.clear();
    for (const auto& q : r.opaqueRects) {
        // A rectangle {10, 20, 30, 5} becomes x 11 to 39 and y 21 to 24. One that is two pixels
        // wide or high shrinks to nothing and is skipped.
        float x0 = static_cast<float>(q[0] + 1), y0 = static_cast<float>(q[1] + 1);
        float x1 = static_cast<float>(q[0] + q[2] - 1), y1 = static_cast<float>(q[1] + q[3] - 1);
        if (x1 <= x0 || y1 <= y0) continue;
        // Region y grows downward, so the larger y1 is the bottom edge and comes first.
        out.push_back(place(x0, y1));
        out.push_back(place(x0, y0));
        out.push_back(place(x1, y0));
        out.push_back(place(x1, y1));
    }
    return static_cast<int>(out.size() / 4);
}

// A region's mesh polygons through `place`, with their texture coordinates on a page W x H.
template <class Place, class Add>
void eachMeshPolygon(const SpriteAtlas& atlas, const SpriteRegion& r, float W, float H, const Place& place, const Add& add) {
    // The two buffers are refilled for each polygon, so `add` has to use or copy them before it
    // returns.
    Vec2 c[SpriteRegion::kMeshCorners];
    float uv[2 * SpriteRegion::kMeshCorners];
    atlas.forEachPolygon(r, [&](const SpriteRegion::Polygon& p) {
        for (int i = 0; i < p.n; ++i) {
            float x = p.xy[static_cast<size_t>(2 * i)], y = p.xy[static_cast<size_t>(2 * i + 1)];
            c[i] = place(x, y);
            // Polygon corners count from the region's own top-left, hence the region's position on
            // the page is added before dividing by the page's size.
            uv[2 * i] = (static_cast<float>(r.x) + x) / W;
            uv[2 * i + 1] = (static_cast<float>(r.y) + y) / H;
        }
        add(p, c, uv);
    });
}

}  // namespace

void Renderer::draw(const Engine& e, int dw, int dh) {
    // Reset before the early return below, so a window too small to show anything reports an empty
    // frame rather than the last one's figures.
    stats_ = {};
    box_ = Letterbox::fit(findCanvasRect(e), dw, dh);
    if (box_.scale <= 0) return;
    float xf[4];
    box_.clipTransform(xf);
    // With collect_ set the same walk runs, but the backend's frame is neither begun nor ended and
    // framesDrawn_ stays as it was.
    if (!collect_) backend_.beginFrame(dw, dh, box_.viewport, xf, box_.turned, clearColor);
    // The bottom entry means no clipping. It stays for the whole walk, so pushMask and popMask can
    // read clips_.back() without checking for an empty stack.
    clips_.assign(1, Clip{});
    bool modal = modalPanelOpen(e);
    e.forEachRoot([&](Object& r) {
        if (modal && r.scene() == e.keptScene()) return false;  // kept roots come last
        if (r.activeInHierarchy()) drawObject(r, 1.f);
        return true;
    });
    while (clips_.size() > 1) popMask();
    // The overlays' quads may still join the scene's open batches: they are drawn after all of it.
    if (overlay) overlay(*this);
    // Must follow the overlay, whose quads may have joined open batches, and come before endFrame.
    submit();
    if (!collect_) {
        backend_.endFrame();
        ++framesDrawn_;
    }
}

// Depth first: the object's own components, then its children on top. Alpha is the product of the
// groups above, so a group of 0.5 inside another of 0.5 draws at 0.25. Checking activeSelf is
// enough here, because draw has tested the root's whole chain and the recursion stops at an
// inactive parent.
void Renderer::drawObject(const Object& o, float alpha) {
    if (!o.activeSelf()) return;
    if (auto* g = o.getComponent<AlphaGroup>(); g && g->enabled()) alpha *= std::clamp(g->alpha, 0.f, 1.f);
    // Ends the whole subtree, since a child can only lower the alpha further: each group's factor
    // is clamped to 0..1.
    if (alpha <= 0) return;
    const Mask* mask = nullptr;
    if (auto* m = o.getComponent<Mask>(); m && m->enabled()) mask = m;
    for (auto& c : o.components()) {
        if (!c->enabled() || c->isDestroyed()) continue;
        if (auto* img = dynamic_cast<const Image*>(c.get())) {
            // showMaskGraphic hides the images of the masking object alone; its texts and
            // skeletons are still drawn.
            if (!mask || mask->showMaskGraphic) drawImage(o, *img, alpha);
        } else if (auto* t = dynamic_cast<const TextBase*>(c.get())) {
            drawText(o, *t, alpha);
        } else if (auto* v = dynamic_cast<const SkeletonView*>(c.get())) {
            drawSkeleton(o, *v, alpha);
        }
    }
    if (o.childCount() == 0) return;
    // The mask is pushed after the object's own components, so it clips the children and not the
    // object itself. When pushMask returns false it has pushed nothing, so leaving without a
    // popMask keeps the stack balanced.
    if (mask && !pushMask(o)) return;  // clipped away entirely
    for (int i = 0; i < o.childCount(); ++i) drawObject(*o.child(i), alpha);
    if (mask) popMask();
}

// Picks the cheapest way to draw the image, in this order: a plain quad without a sprite, nine
// slices, one unblended quad for an opaque region, mesh polygons, a trimmed quad, the whole quad.
// Each case returns, so the order of the tests decides which one wins.
void Renderer::drawImage(const Object& o, const Image& img, float alpha) {
    Color c = img.color;
    // The colour-tint feedback of a button: darker while pressed, faded when not interactable.
    if (auto* b = o.getComponent<Button>(); b && b->enabled()) {
        // Tested before the press, so a button that is not interactable looks faded even while it
        // is held.
        if (!b->interactable) c = times(c, 0.78f, 0.78f, 0.78f, 0.5f);
        else if (b->isPressed()) c = times(c, 0.78f, 0.78f, 0.78f, 1.f);
    }
    c.a *= alpha;
    // 0.002 of 255 is about half a step of an 8-bit alpha, too little to show.
    if (c.a <= 0.002f) return;
    uint32_t rgba = packColor(c);
    // Alpha is the top byte of the packed colour. Testing it after packing asks about the value
    // that is really drawn, not the float before rounding.
    bool opaqueColour = (rgba >> 24) == 255;
    Affine2 m = o.rect().worldMatrix();
    Rect local = o.rect().rect();
    if (!img.sprite) return addPlainQuad(m, local, rgba, opaqueColour);
    TexRef t = spriteTexture(img.sprite.name);
    const SpriteRegion* r = atlas_ ? atlas_->find(img.sprite.name) : nullptr;
    if (r && r->sliced()) return addSliced(m, local, *r, t, rgba);
    if (r && img.preserveAspect && r->w > 0 && r->h > 0 && local.width > 0 && local.height > 0) {
        // Fits the sprite inside the rectangle around the same centre. A 50 x 50 sprite in a 200 x
        // 100 rectangle has aspect 1 against 2, so the width becomes 100 and x moves right by 50.
        float aspect = static_cast<float>(r->w) / static_cast<float>(r->h);
        Vec2 c0 = local.center();
        if (local.width / local.height > aspect) local.width = local.height * aspect;
        else local.height = local.width / aspect;
        local.x = c0.x - local.width / 2;
        local.y = c0.y - local.height / 2;
    }
    // Told before any trimming or half-texel inset, so it carries the full rectangle and texture
    // coordinates whichever case below draws the image.
    tell(m, local, t.id, t.u0, t.v0, t.u1, t.v1, rgba);
    // A region one texel wide or high is left to the cases below: half a texel off both sides
    // would leave its texture coordinates no extent.
    if (opaqueColour && r && r->opaque && r->w > 1 && r->h > 1) {
        // Half a texel in, filtering never mixes in the transparent padding around the region, so
        // the quad is opaque to its edges and may be drawn without blending; it hides what it covers.
        const auto& page = atlas_->pages()[static_cast<size_t>(r->page)].image;
        float hu = 0.5f / static_cast<float>(page.width), hv = 0.5f / static_cast<float>(page.height);
        Vec2 whole[4] = {m.apply({local.x, local.y}), m.apply({local.x, local.y + local.height}),
                         m.apply({local.x + local.width, local.y + local.height}), m.apply({local.x + local.width, local.y})};
        addLocalQuad(m, t.id, local, t.u0 + hu, t.v0 + hv, t.u1 - hu, t.v1 - hv, rgba, true, addHider(whole, 1));
        return;
    }
    if (!r || r->w <= 0 || r->h <= 0) return addLocalQuad(m, t.id, local, t.u0, t.v0, t.u1, t.v1, rgba);
    float rw = static_cast<float>(r->w), rh = static_cast<float>(r->h);
    auto place = [&](float x, float y) {
        // Turns y over, as region pixels count down and local units up. For a 40 x 20 region on an
        // 80 x 40 rectangle at the origin, pixel (10, 5) lands at (20, 30).
        return m.apply({local.x + x / rw * local.width, local.y + (1 - y / rh) * local.height});
    };
    // Stays -1 when the colour is translucent or no opaque rectangle survives the inset. The image
    // is blended as a whole here, but its opaque parts can still hide what lies beneath.
    int hider = -1;
    if (opaqueColour && opaqueCorners(*r, place, hiderCorners_) > 0)
        hider = addHider(hiderCorners_.data(), static_cast<int>(hiderCorners_.size() / 4));
    const auto& page = atlas_->pages()[static_cast<size_t>(r->page)].image;
    // The mesh is tried before the trim, so a region that has both is drawn by its polygons.
    if (r->hasMesh) {
        eachMeshPolygon(*atlas_, *r, static_cast<float>(page.width), static_cast<float>(page.height), place,
                        [&](const SpriteRegion::Polygon& p, const Vec2* c, const float* uv) {
                            addPolygon(t.id, c, uv, p.n, rgba, false, hider);
                        });
        return;
    }
    if (r->trimmed()) {
        // Narrows t's coordinates along with the rectangle; moving one without the other would
        // stretch the picture.
        Rect f = trimmedPart(*r, page, t.u0, t.v0, t.u1, t.v1);
        Rect inner{local.x + f.x * local.width, local.y + f.y * local.height, f.width * local.width, f.height * local.height};
        addLocalQuad(m, t.id, inner, t.u0, t.v0, t.u1, t.v1, rgba, false, hider);
        return;
    }
    addLocalQuad(m, t.id, local, t.u0, t.v0, t.u1, t.v1, rgba, false, hider);
}

void Renderer::addSliced(const Affine2& m, Rect l, const SpriteRegion& r, const TexRef& t, uint32_t rgba) {
    const auto& img = atlas_->pages()[static_cast<size_t>(r.page)].image;
    float W = static_cast<float>(img.width), H = static_cast<float>(img.height);
    // Sprite pixels are canvas units; borders shrink together when the rectangle is smaller than they are.
    float bl = static_cast<float>(r.border[0]), bb = static_cast<float>(r.border[1]);
    float br = static_cast<float>(r.border[2]), bt = static_cast<float>(r.border[3]);
    // Borders 20 and 20 in a rectangle 30 wide give kx 0.75, so each is drawn 15 wide and the
    // middle column has no width. Each axis shrinks on its own.
    float kx = (bl + br) > std::abs(l.width) && bl + br > 0 ? std::abs(l.width) / (bl + br) : 1.f;
    float ky = (bb + bt) > std::abs(l.height) && bb + bt > 0 ? std::abs(l.height) / (bb + bt) : 1.f;
    float xs[4] = {l.x, l.x + bl * kx, l.x + l.width - br * kx, l.x + l.width};
    float ys[4] = {l.y, l.y + bb * ky, l.y + l.height - bt * ky, l.y + l.height};
    // The texture keeps its full borders even when kx or ky shrinks the drawn ones, so a tight
    // panel squeezes its corner art instead of cutting it off.
    float us[4] = {t.u0, t.u0 + bl / W, t.u1 - br / W, t.u1};
    float vs[4] = {t.v1, t.v1 - bb / H, t.v0 + bt / H, t.v0};  // bottom to top
    // Region pixels (from its top-left) to world units, each cell stretched on its own.
    float rw = static_cast<float>(r.w), rh = static_cast<float>(r.h);
    // Size of the stretching middle in region pixels. When it is zero or less, each pixel falls in
    // one of the border cases of `place`, so the division there is not reached.
    float midW = rw - bl - br, midH = rh - bb - bt;
    auto place = [&](float x, float y) {
        // Borders keep their scale and the middle takes the rest. With a region 30 wide, borders
        // of 10 and a rectangle 100 wide at 0, pixel 5 goes to 5, pixel 15 to 10 + 5/10 * 80 = 50,
        // and pixel 25 to 95.
        float lx = x <= bl ? l.x + x * kx : x >= rw - br ? xs[3] - (rw - x) * kx : xs[1] + (x - bl) / midW * (xs[2] - xs[1]);
        float ly = y <= bt ? ys[3] - y * ky : y >= rh - bb ? l.y + (rh - y) * ky : ys[2] - (y - bt) / midH * (ys[2] - ys[1]);
        return m.apply({lx, ly});
    };
    bool solid = (rgba >> 24) == 255;
    // Without a middle or with a rectangle of no positive size, the plain cells below are used
    // even though the region has a mesh.
    bool meshed = r.hasMesh && midW > 0 && midH > 0 && l.width > 0 && l.height > 0;
    int hider = -1;
    if (solid && midW > 0 && midH > 0 && opaqueCorners(r, place, hiderCorners_) > 0)
        hider = addHider(hiderCorners_.data(), static_cast<int>(hiderCorners_.size() / 4));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (cell.width <= 0 || cell.height <= 0) continue;
            // Each visible cell is told in both cases; the quad is added only when the mesh will
            // not draw it. vs runs bottom to top, so vs[j + 1] is the cell's upper edge.
            tell(m, cell, t.id, us[i], vs[j + 1], us[i + 1], vs[j], rgba);
            if (!meshed) addLocalQuad(m, t.id, cell, us[i], vs[j + 1], us[i + 1], vs[j], rgba, false, hider);
        }
    if (!meshed) return;
    // Each cell as its mesh polygon. (Drawing the cells inside the opaque part without blending
    // split each panel into three batches and cost the GL more memory, for no frame rate measured.)
    eachMeshPolygon(*atlas_, r, W, H, place, [&](const SpriteRegion::Polygon& p, const Vec2* c, const float* uv) {
        // A cell squeezed to nothing (its borders wider than the rectangle) is left out, as above.
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        // Measured on the placed corners, so the test is on the polygon's bounds in world units
        // and not on its size in the texture.
        for (int i = 1; i < p.n; ++i) x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x), y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
        if (x1 <= x0 || y1 <= y0) return;
        addPolygon(t.id, c, uv, p.n, rgba, false, hider);
    });
}

void Renderer::drawText(const Object& o, const TextBase& t, float alpha) {
    Color c = t.color;
    c.a *= alpha;
    // Converts local units to screen pixels by the x scale alone, so glyphs are rasterised near
    // the size they are shown at.
    drawTextIn(o.rect().worldMatrix(), o.rect().rect(), box_.scale * std::abs(o.rect().lossyScale().x), t.shown(), t.fontSize,
               c, t.alignment);
}

void Renderer::drawTextIn(const Affine2& m, Rect r, float pixelsPerUnit, const std::string& text, float fs, Color c,
                          int alignment) {
    if (!glyphs_ || text.empty() || fs <= 0 || c.a <= 0.002f) return;
    uint32_t rgba = packColor(c);
    const TrueTypeFont& font = *glyphs_->font();
    TextureId tex = glyphTexture();
    // W is read once, while H is read again below whenever the glyph atlas has grown during the
    // text.
    float W = static_cast<float>(glyphs_->width()), H = static_cast<float>(glyphs_->height());

    cps_ = decodeUtf8(text);
    // Lines are index ranges [a, b) into cps_, so cps_ must stay unchanged until the last line is
    // laid out.
    std::vector<std::pair<size_t, size_t>> lines = wrapLines(font, cps_, fs, r.width);

    float lineH = font.lineHeight() * fs, asc = font.ascent() * fs, desc = font.descent() * fs;
    float blockH = lineH * static_cast<float>(lines.size());
    // Alignment counts row by row from the top left: 5 gives row 1 and column 2, the middle right.
    // Values outside 0 to 8 are clamped to the nearest end.
    int col = std::clamp(alignment, 0, 8) % 3, row = std::clamp(alignment, 0, 8) / 3;
    // The top of the text block. For a rectangle 100 high at y 0 and a block of 40 it is 100, 70
    // or 40 for the top, middle and bottom rows.
    float top = row == 0 ? r.y + r.height : row == 1 ? r.y + r.height / 2 + blockH / 2 : r.y + blockH;
    for (size_t li = 0; li < lines.size(); ++li) {
        auto [a, b] = lines[li];
        while (b > a && cps_[b - 1] == ' ') --b;  // trailing spaces do not shift centred text
        // Measured after the trailing spaces are dropped, with the same range the loop below
        // draws.
        float lw = font.lineWidth(cps_.data() + a, b - a, fs);
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - lw) / 2 : r.x + r.width - lw;
        // Centres the ascent-to-descent span in the line, with descent negative below the
        // baseline. With lineH 12, asc 8 and desc -2, one unit of gap goes above and the baseline
        // sits 9 below the line's top.
        float baseline = top - static_cast<float>(li) * lineH - (lineH - (asc - desc)) / 2 - asc;
        for (size_t k = a; k < b; ++k) {
            uint32_t cp = cps_[k];
            // get may add the glyph and make the atlas taller, so the height is compared before
            // any coordinate is divided by H.
            const GlyphAtlas::Glyph g = glyphs_->get(cp, fs * pixelsPerUnit);
            if (static_cast<float>(glyphs_->height()) != H) {  // grown: a texture anew, taller
                tex = glyphTexture();
                H = static_cast<float>(glyphs_->height());
            }
            if (g.w > 0 && g.h > 0) {
                // A glyph rasterised at 40 pixels for a font size of 20 gives 0.5, so its box
                // comes out in local units whatever size it was rasterised at.
                float k1 = fs / g.pixelSize;  // local units per glyph pixel
                // y0 counts downward from the baseline to the glyph's top, so the bottom edge lies
                // y0 + h below it.
                Rect q{x + g.x0 * k1, baseline - (g.y0 + g.h) * k1, g.w * k1, g.h * k1};
                tell(m, q, tex, g.x / W, g.y / H, (g.x + g.w) / W, (g.y + g.h) / H, rgba);
                addLocalQuad(m, tex, q, g.x / W, g.y / H, (g.x + g.w) / W, (g.y + g.h) / H, rgba);
            }
            // Outside the test above, because a space has no bitmap but still moves the pen.
            x += font.advance(cp) * fs;
        }
    }
}

void Renderer::drawSkeleton(const Object& o, const SkeletonView& v, float alpha) {
    if (!v.valid()) return;
    // Fills a member buffer that is used again for the next skeleton, so the quads are good only
    // until the next drawList into it.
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
        // The listener hears the whole untrimmed quad, and only on a real frame, not while
        // collecting.
        if (listener_ && !collect_) {
            Vec2 full[4] = {m.apply(bl), m.apply(tl), m.apply(tr), m.apply(br)};
            listener_->sprite(t.id, full, t.u0, t.v0, t.u1, t.v1, packColor(c));
        }
        // Blends the four corners: s runs left to right and u bottom to top, so at(0, 0) is bl and
        // at(1, 1) is tr. It serves a skewed quad as well as a rectangle.
        auto at = [&](float s, float u) { return (bl + (br - bl) * s) * (1 - u) + (tl + (tr - tl) * s) * u; };
        if (r && r->hasMesh && r->w > 0 && r->h > 0) {
            const auto& page = atlas_->pages()[static_cast<size_t>(r->page)].image;
            float rw = static_cast<float>(r->w), rh = static_cast<float>(r->h);
            auto place = [&](float x, float y) { return m.apply(at(x / rw, 1 - y / rh)); };
            uint32_t rgba = packColor(c);
            int hider = -1;
            // The same test as for images: a tinted or faded part hides nothing once its packed
            // alpha is below 255.
            if ((rgba >> 24) == 255 && opaqueCorners(*r, place, hiderCorners_) > 0)
                hider = addHider(hiderCorners_.data(), static_cast<int>(hiderCorners_.size() / 4));
            eachMeshPolygon(*atlas_, *r, static_cast<float>(page.width), static_cast<float>(page.height), place,
                            [&](const SpriteRegion::Polygon& p, const Vec2* pc, const float* uv) {
                                addPolygon(t.id, pc, uv, p.n, rgba, false, hider);
                            });
            continue;
        }
        if (r && r->trimmed() && r->w > 0 && r->h > 0) {
            Rect f = trimmedPart(*r, atlas_->pages()[static_cast<size_t>(r->page)].image, t.u0, t.v0, t.u1, t.v1);
            // `at` reads the corners by reference, so the four new ones are worked out before any
            // old one is replaced.
            Vec2 nbl = at(f.x, f.y), nbr = at(f.x + f.width, f.y), ntr = at(f.x + f.width, f.y + f.height),
                 ntl = at(f.x, f.y + f.height);
            bl = nbl, br = nbr, tr = ntr, tl = ntl;
        }
        // Reordered to bottom-left, top-left, top-right, bottom-right, to match the texture
        // coordinates handed over with them.
        Vec2 w[4] = {m.apply(bl), m.apply(tl), m.apply(tr), m.apply(br)};
        addQuad(t.id, w, t.u0, t.v0, t.u1, t.v1, packColor(c));
    }
}

// Clips the children to the object's rectangle: by scissor when it lies along the axes, otherwise
// by stencil. True means one entry was pushed and the caller owes one popMask; false means nothing
// is visible and nothing was changed.
bool Renderer::pushMask(const Object& o) {
    auto wc = o.rect().worldCorners();
    Vec2 c[4] = {wc[0].xy(), wc[1].xy(), wc[2].xy(), wc[3].xy()};
    // An edge counts as along an axis when its ends differ by less than 0.001 world units in x or
    // y, which lets rounding in the matrices through.
    auto axis = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 1e-3f || std::abs(a.y - b.y) < 1e-3f; };
    // Starts as a copy of the current clip, so a nested mask keeps the scissor and stencils of
    // those around it.
    Clip next = clips_.back();
    if (axis(c[0], c[1]) && axis(c[1], c[2])) {
        Rect w = quadBounds(c);
        Vec2 a = box_.worldToPixel(w.min()), b = box_.worldToPixel(w.max());
        // Going to pixels can swap or turn the axes, so the smaller and larger values are sorted
        // out again.
        Vec2 p0{std::min(a.x, b.x), std::min(a.y, b.y)}, p1{std::max(a.x, b.x), std::max(a.y, b.y)};
        PixelRect px;
        px.x = static_cast<int>(std::lround(p0.x));
        px.y = static_cast<int>(std::lround(p0.y));
        // Edges are rounded and the size taken from them: 10.4 to 20.6 gives 10 to 21, a width of
        // 11. Rectangles that share an edge then share its pixel too.
        px.w = static_cast<int>(std::lround(p1.x)) - px.x;
        px.h = static_cast<int>(std::lround(p1.y)) - px.y;
        if (next.scissor) {
            // Cut to the scissor already in force. The right and bottom limits are taken before x
            // and y move, as they depend on the old values.
            int x1 = std::min(px.x + px.w, next.rect.x + next.rect.w), y1 = std::min(px.y + px.h, next.rect.y + next.rect.h);
            px.x = std::max(px.x, next.rect.x);
            px.y = std::max(px.y, next.rect.y);
            px.w = x1 - px.x;
            px.h = y1 - px.y;
        }
        if (px.w <= 0 || px.h <= 0) return false;
        // Quads gathered so far belong to the old clip and must go out before it changes.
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
    // A stencil adds to what is there: the scissor in `next` stays, and the quad is kept so that
    // popMask can draw it again to undo it.
    next.stencils.push_back(q);
    clips_.push_back(std::move(next));
    stencilCommand(Command::PushStencil, q);
    return true;
}

void Renderer::popMask() {
    // The children's quads must be sent while their clip still holds.
    flush();
    Clip top = std::move(clips_.back());
    clips_.pop_back();
    // A push adds either one stencil or a scissor, so a higher stencil count tells which kind is
    // being undone. A scissor is undone by applying the parent's clip again.
    if (top.stencils.size() > clips_.back().stencils.size()) {
        stencilCommand(Command::PopStencil, top.stencils.back());
    } else {
        applyClip();
    }
}

}  // namespace jl
