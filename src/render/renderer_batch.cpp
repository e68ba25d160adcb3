// The renderer's batching: quads join a batch of their texture unless something drawn since overlaps
// them, batches become the frame's commands, and the frame goes to the backend at its end.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/renderer.h"
#include "render/renderer_detail.h"
#include "render/shaded_pixels.h"

namespace jl {

namespace {

constexpr int kMaxBatchQuads = 16384;  // 16-bit indices
constexpr int kBatchLookBack = 8;
// Opaque quads smaller than this share of the canvas stay blended: they would save little fill and
// could split a batch of sprites.
constexpr float kOpaqueMinShare = 0.125f;

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
Rect unite(const Rect& a, const Rect& b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void Renderer::addLocalQuad(const Affine2& m, TextureId tex, Rect l, float u0, float v0, float u1, float v1, uint32_t rgba,
                            bool opaque) {
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    addQuad(tex, c, u0, v0, u1, v1, rgba, opaque);
}

void Renderer::addPlainQuad(const Affine2& m, Rect l, uint32_t rgba, bool opaque) {
    tell(m, l, 0, 0, 0, 0, 0, rgba);
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    Rect qb = quadBounds(c);
    // A large one (a dim over the screen, a backdrop) would cost software GL a texel fetch for
    // every pixel it covers; a small one costs little and keeps the batch of the sprites around it.
    if (qb.width * qb.height >= kOpaqueMinShare * box_.canvas.width * box_.canvas.height)
        return addQuad(0, c, 0, 0, 0, 0, rgba, opaque);
    TexRef w = whiteTexture();
    addQuad(w.id, c, w.u0, w.v0, w.u1, w.v1, rgba, opaque);
}

void Renderer::addQuad(TextureId tex, const Vec2 c[4], float u0, float v0, float u1, float v1, uint32_t rgba, bool opaque) {
    Rect qb = quadBounds(c);
    ++stats_.quads;
    opaque = opaque && qb.width * qb.height >= kOpaqueMinShare * box_.canvas.width * box_.canvas.height;
    // An opaque quad over the whole canvas hides all drawn before it (nothing shows outside the
    // canvas): those go, and the frame starts with the backdrop. Only before any clip command.
    if (opaque && clips_.size() == 1 && commands_.empty() && coversCanvas(c)) {
        for (auto& b : batches_) spare_.push_back(std::move(b));
        batches_.clear();
    }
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

bool Renderer::coversCanvas(const Vec2 c[4]) const {
    Vec2 lo, hi;
    const Rect& k = box_.canvas;
    return axisAlignedCorners(c, &lo, &hi) && lo.x <= k.x && lo.y <= k.y && hi.x >= k.x + k.width && hi.y >= k.y + k.height;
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
    if (collect_) {  // laid out only
        commands_.clear();
        frameVertices_.clear();
    }
    if (commands_.empty()) return;
    if (glyphs_ && glyphTexture_) {
        auto [y, rows] = glyphs_->takeDirty();
        if (rows > 0) {
            int n = glyphs_->width();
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
    // The pixels filled, inside the viewport and the scissor of the moment (a stencil's cut is
    // not taken off: it clips what the stencil test fetches, not what is rasterised).
    PixelRect clip = box_.viewport;
    for (const Command& c : commands_) {
        if (c.kind == Command::Scissor) {
            clip = box_.viewport;
            if (c.clips) {
                int x1 = std::min(clip.x + clip.w, c.rect.x + c.rect.w), y1 = std::min(clip.y + clip.h, c.rect.y + c.rect.h);
                clip.x = std::max(clip.x, c.rect.x), clip.y = std::max(clip.y, c.rect.y);
                clip.w = std::max(0, x1 - clip.x), clip.h = std::max(0, y1 - clip.y);
            }
        } else if (c.kind == Command::Draw) {
            for (int q = 0; q < c.quads; ++q)
                stats_.pixels += pixelsOf(frameVertices_.data() + static_cast<size_t>(c.first + q) * 4, clip);
        }
    }
    commands_.clear();
    frameVertices_.clear();
}

double Renderer::pixelsOf(const RenderVertex* v, const PixelRect& clip) const {
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = box_.worldToPixel({v[i].x, v[i].y});
        xs[i] = p.x, ys[i] = p.y;
    }
    return convexAreaInside(xs, ys, 4, static_cast<float>(clip.x), static_cast<float>(clip.y),
                            static_cast<float>(clip.x + clip.w), static_cast<float>(clip.y + clip.h));
}

void Renderer::tell(const Affine2& m, Rect l, TextureId tex, float u0, float v0, float u1, float v1, uint32_t rgba) {
    if (!listener_ || collect_) return;
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    listener_->sprite(tex, c, u0, v0, u1, v1, rgba);
}

void Renderer::applyClip() {
    const Clip& c = clips_.back();
    if (listener_ && !collect_) listener_->scissor(c.scissor ? &c.rect : nullptr);
    Command cmd;
    cmd.kind = Command::Scissor;
    cmd.clips = c.scissor;
    cmd.rect = c.rect;
    commands_.push_back(cmd);
    ++stats_.clipChanges;
}

void Renderer::stencilCommand(Command::Kind kind, const std::array<RenderVertex, 4>& quad) {
    if (listener_ && !collect_) {
        Vec2 c[4];
        for (size_t i = 0; i < 4; ++i) c[i] = {quad[i].x, quad[i].y};
        listener_->stencil(kind == Command::PushStencil, c);
    }
    Command cmd;
    cmd.kind = kind;
    cmd.first = static_cast<int>(frameVertices_.size() / 4);
    cmd.quads = 1;
    frameVertices_.insert(frameVertices_.end(), quad.begin(), quad.end());
    commands_.push_back(cmd);
    ++stats_.drawCalls;
}

}  // namespace jl
