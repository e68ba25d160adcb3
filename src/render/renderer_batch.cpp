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
// Opaque rectangles smaller than this share of the canvas hide nothing.
constexpr float kHiderMinShare = 0.002f;
// A quad cut into more pieces than this by what hides it is drawn whole.
constexpr int kMaxPieces = 32;

// What a draw may fill: the viewport, within the scissor when there is one.
PixelRect scissorClip(const PixelRect& viewport, const PixelRect* scissor) {
    PixelRect clip = viewport;
    if (scissor) {
        int x1 = std::min(clip.x + clip.w, scissor->x + scissor->w), y1 = std::min(clip.y + clip.h, scissor->y + scissor->h);
        clip.x = std::max(clip.x, scissor->x), clip.y = std::max(clip.y, scissor->y);
        clip.w = std::max(0, x1 - clip.x), clip.h = std::max(0, y1 - clip.y);
    }
    return clip;
}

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
                            bool opaque, int hider) {
    Vec2 c[4] = {m.apply({l.x, l.y}), m.apply({l.x, l.y + l.height}), m.apply({l.x + l.width, l.y + l.height}),
                 m.apply({l.x + l.width, l.y})};
    addQuad(tex, c, u0, v0, u1, v1, rgba, opaque, hider);
}

void Renderer::addPolygon(TextureId tex, const Vec2* c, const float* uv, int n, uint32_t rgba, bool opaque, int hider) {
    // A fan from the first corner, two triangles a quad (the last one's second empty when the
    // count is odd): neighbouring triangles share both corners of their edge, so no pixel falls
    // between them or is drawn twice.
    for (int k = 1; k + 1 < n; k += 2) {
        int last = std::min(k + 2, n - 1);
        Vec2 q[4] = {c[0], c[k], c[k + 1], c[last]};
        float quv[8] = {uv[0], uv[1], uv[2 * k], uv[2 * k + 1], uv[2 * k + 2], uv[2 * k + 3], uv[2 * last], uv[2 * last + 1]};
        addQuadUv(tex, q, quv, rgba, opaque, hider);
    }
}

int Renderer::addHider(const Vec2* c, int rects) {
    // Small ones hide too little to pay for cutting what lies under them.
    const float minArea = kHiderMinShare * box_.canvas.width * box_.canvas.height;
    int first = static_cast<int>(hideRects_.size());
    for (int i = 0; i < rects; ++i) {
        Vec2 lo, hi;
        if (!axisAlignedCorners(c + static_cast<ptrdiff_t>(i) * 4, &lo, &hi)) continue;
        if ((hi.x - lo.x) * (hi.y - lo.y) < minArea) continue;
        hideRects_.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
    int count = static_cast<int>(hideRects_.size()) - first;
    if (count == 0) return -1;
    hiders_.push_back({first, count});
    return static_cast<int>(hiders_.size()) - 1;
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

void Renderer::addQuad(TextureId tex, const Vec2 c[4], float u0, float v0, float u1, float v1, uint32_t rgba, bool opaque,
                       int hider) {
    // v0 is the top of the region: bottom-left takes v1.
    const float uv[8] = {u0, v1, u0, v0, u1, v0, u1, v1};
    addQuadUv(tex, c, uv, rgba, opaque, hider);
}

void Renderer::addQuadUv(TextureId tex, const Vec2 c[4], const float uv[8], uint32_t rgba, bool opaque, int hider) {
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
        b.hiders.clear();
        b.quadBounds.clear();
        b.bounds = qb;
        target = static_cast<int>(batches_.size()) - 1;
    }
    Batch& b = batches_[static_cast<size_t>(target)];
    for (int i = 0; i < 4; ++i) b.vertices.push_back({c[i].x, c[i].y, uv[2 * i], uv[2 * i + 1], rgba});
    b.hiders.push_back(hider);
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
        frameHiders_.insert(frameHiders_.end(), b.hiders.begin(), b.hiders.end());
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
    if (!commands_.empty()) cutHidden();
    frameHiders_.clear();
    hideRects_.clear();
    hiders_.clear();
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
            clip = scissorClip(box_.viewport, c.clips ? &c.rect : nullptr);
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
    float x0 = std::min({xs[0], xs[1], xs[2], xs[3]}), x1 = std::max({xs[0], xs[1], xs[2], xs[3]});
    float y0 = std::min({ys[0], ys[1], ys[2], ys[3]}), y1 = std::max({ys[0], ys[1], ys[2], ys[3]});
    if (x0 >= static_cast<float>(clip.x) && y0 >= static_cast<float>(clip.y) && x1 <= static_cast<float>(clip.x + clip.w) &&
        y1 <= static_cast<float>(clip.y + clip.h)) {
        // Inside the clip, as most are: its own area.
        double twice = 0;
        for (int i = 0; i < 4; ++i)
            twice += static_cast<double>(xs[i]) * ys[(i + 1) % 4] - static_cast<double>(xs[(i + 1) % 4]) * ys[i];
        return std::abs(twice) / 2;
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
    frameHiders_.push_back(-1);
    commands_.push_back(cmd);
    ++stats_.drawCalls;
}

namespace {

// A piece of an axis-aligned quad, world units.
struct Piece {
    float x0, y0, x1, y1;
};

// Whether a quad's corners, in any order, are those of an axis-aligned rectangle.
bool isRectangle(const RenderVertex* v) {
    float xa = v[0].x, ya = v[0].y, xb = xa, yb = ya;
    for (int i = 1; i < 4; ++i) {
        if (v[i].x != xa) xb = v[i].x;
        if (v[i].y != ya) yb = v[i].y;
    }
    bool seen[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool right = v[i].x == xb && xb != xa, top = v[i].y == yb && yb != ya;
        if ((v[i].x != xa && v[i].x != xb) || (v[i].y != ya && v[i].y != yb)) return false;
        seen[(right ? 1 : 0) + (top ? 2 : 0)] = true;
    }
    return seen[0] && seen[1] && seen[2] && seen[3];
}

// The pieces of `p` outside `r` (none when r covers it; p itself when they do not meet).
int subtract(const Piece& p, const Rect& r, Piece* out) {
    float ix0 = std::max(p.x0, r.x), iy0 = std::max(p.y0, r.y);
    float ix1 = std::min(p.x1, r.x + r.width), iy1 = std::min(p.y1, r.y + r.height);
    if (ix0 >= ix1 || iy0 >= iy1) {
        out[0] = p;
        return 1;
    }
    int n = 0;
    if (p.y0 < iy0) out[n++] = {p.x0, p.y0, p.x1, iy0};
    if (iy1 < p.y1) out[n++] = {p.x0, iy1, p.x1, p.y1};
    if (p.x0 < ix0) out[n++] = {p.x0, iy0, ix0, iy1};
    if (ix1 < p.x1) out[n++] = {ix1, iy0, p.x1, iy1};
    return n;
}

// A convex polygon, world units.
struct Poly {
    static constexpr int kMax = 12;
    Vec2 p[kMax];
    int n = 0;
};

// The part of a convex polygon where a * x + b * y <= c.
Poly clipHalf(const Poly& in, float a, float b, float c) {
    Poly out;
    for (int i = 0; i < in.n && out.n < Poly::kMax - 1; ++i) {
        const Vec2 &p = in.p[i], &q = in.p[(i + 1) % in.n];
        float fp = a * p.x + b * p.y - c, fq = a * q.x + b * q.y - c;
        if (fp <= 0) out.p[out.n++] = p;
        if ((fp < 0 && fq > 0) || (fp > 0 && fq < 0)) {
            float t = fp / (fp - fq);
            // On an axis-aligned line the crossing lies exactly on it.
            Vec2 x{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
            if (a != 0 && b == 0) x.x = c / a;
            if (b != 0 && a == 0) x.y = c / b;
            out.p[out.n++] = x;
        }
    }
    return out;
}

double polyArea(const Poly& p) {
    double twice = 0;
    for (int i = 0; i < p.n; ++i) {
        const Vec2 &a = p.p[i], &b = p.p[(i + 1) % p.n];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::abs(twice) / 2;
}

// The parts of a convex polygon outside `r` (below, above, then left and right of it).
int subtractPoly(const Poly& p, const Rect& r, Poly* out) {
    float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    Poly parts[4] = {clipHalf(p, 0, 1, y0), clipHalf(p, 0, -1, -y1), {}, {}};
    Poly band = clipHalf(clipHalf(p, 0, -1, -y0), 0, 1, y1);
    parts[2] = clipHalf(band, 1, 0, x0);
    parts[3] = clipHalf(band, -1, 0, -x1);
    int n = 0;
    for (auto& part : parts)
        if (part.n >= 3 && polyArea(part) > 1e-6) out[n++] = part;
    return n;
}

}  // namespace

void Renderer::cutHidden() {
    if (hiders_.empty()) return;
    const size_t quads = frameVertices_.size() / 4;
    // Each hider takes effect where its sprite's first quad is drawn: batching keeps the order of
    // quads that overlap, so what is drawn before that quad and overlaps the rectangles was drawn
    // before the sprite, and nothing drawn after the sprite comes before it.
    CutScratch& k = cut_;  // kept from frame to frame: the cut allocates nothing once warm
    std::vector<int>& firstOf = k.firstOf;
    std::vector<PixelRect>& clipOf = k.clipOf;
    std::vector<char>& stencilled = k.stencilled;
    firstOf.assign(hiders_.size(), -1);
    clipOf.assign(commands_.size(), PixelRect{});
    stencilled.assign(commands_.size(), 0);
    PixelRect clip = box_.viewport;
    int depth = 0;
    for (size_t ci = 0; ci < commands_.size(); ++ci) {
        const Command& c = commands_[ci];
        if (c.kind == Command::Scissor) {
            clip = scissorClip(box_.viewport, c.clips ? &c.rect : nullptr);
        } else if (c.kind == Command::PushStencil) {
            ++depth;
        } else if (c.kind == Command::PopStencil) {
            --depth;
        } else {
            for (int q = c.first; q < c.first + c.quads; ++q) {
                int h = frameHiders_[static_cast<size_t>(q)];
                if (h >= 0 && firstOf[static_cast<size_t>(h)] < 0) firstOf[static_cast<size_t>(h)] = q;
            }
        }
        clipOf[ci] = clip;
        stencilled[ci] = depth > 0;
    }
    // Whether the frame's first draw covers the canvas with an opaque quad (the backend then leaves
    // out its clear): cutting that quad leaves what it covered to later opaque pixels, so it still is.
    for (const Command& c : commands_) {
        if (c.kind != Command::Draw) continue;
        if (c.opaque)
            for (int q = c.first; q < c.first + c.quads; ++q) {
                const RenderVertex* v = &frameVertices_[static_cast<size_t>(q) * 4];
                Vec2 corners[4] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}, {v[3].x, v[3].y}};
                if (coversCanvas(corners)) {
                    backend_.frameIsCovered();
                    break;
                }
            }
        break;
    }

    // From the last draw back: each quad loses what the hiders seen so far cover, then adds its own.
    std::vector<Rect>& hiding = k.hiding;  // world units, on drawable pixel boundaries inside the opaque part
    std::vector<int>& kept = k.kept;       // -1: as it was; else the count of its pieces in `pieces`
    std::vector<int>& pieceStart = k.pieceStart;
    std::vector<RenderVertex>& pieces = k.pieces;
    hiding.clear();
    kept.assign(quads, -1);
    pieceStart.assign(quads, 0);
    pieces.clear();
    Piece work[2][kMaxPieces + 4];
    Poly polys[2][kMaxPieces + 4];
    for (size_t ci = commands_.size(); ci-- > 0;) {
        const Command& c = commands_[ci];
        if (c.kind != Command::Draw) continue;
        for (int q = c.first + c.quads - 1; q >= c.first; --q) {
            const RenderVertex* v = &frameVertices_[static_cast<size_t>(q) * 4];
            float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
            for (int i = 1; i < 4; ++i) x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x), y0 = std::min(y0, v[i].y), y1 = std::max(y1, v[i].y);
            bool rect = isRectangle(v) && x1 > x0 && y1 > y0;
            int n = 1, cur = 0;
            work[0][0] = {x0, y0, x1, y1};
            bool touched = false, whole = false;
            // A quad of another shape is cut as polygons.
            Poly* pw[2] = {polys[0], polys[1]};
            if (!rect) {
                pw[0][0].n = 0;
                for (int i = 0; i < 4; ++i)
                    if (pw[0][0].n == 0 || v[i].x != pw[0][0].p[pw[0][0].n - 1].x || v[i].y != pw[0][0].p[pw[0][0].n - 1].y)
                        pw[0][0].p[pw[0][0].n++] = {v[i].x, v[i].y};
                if (pw[0][0].n > 1 && pw[0][0].p[0].x == pw[0][0].p[pw[0][0].n - 1].x && pw[0][0].p[0].y == pw[0][0].p[pw[0][0].n - 1].y)
                    --pw[0][0].n;
            }
            // The largest hiders first: when the pieces would grow too many, the cut so far stands.
            for (const Rect& r : hiding) {
                if (r.x >= x1 || r.x + r.width <= x0 || r.y >= y1 || r.y + r.height <= y0) continue;
                if (r.x <= x0 && r.y <= y0 && r.x + r.width >= x1 && r.y + r.height >= y1) {
                    whole = true;
                    break;
                }
                int m = 0;
                if (rect) {
                    for (int i = 0; i < n && m <= kMaxPieces; ++i) m += subtract(work[cur][i], r, &work[1 - cur][m]);
                } else {
                    if (pw[0][0].n < 3) break;
                    for (int i = 0; i < n && m <= kMaxPieces; ++i) m += subtractPoly(pw[cur][i], r, &pw[1 - cur][m]);
                }
                if (m > kMaxPieces) continue;
                touched = true;
                cur = 1 - cur;
                n = m;
                if (n == 0) break;
            }
            size_t qi = static_cast<size_t>(q);
            if (whole || (touched && n == 0)) {
                kept[qi] = 0;
            } else if (touched && !rect) {
                // Texture coordinates are affine in the position (a quad is a sprite, a part of
                // one, or a mesh polygon's fan, each through an affine map): from its larger
                // triangle; corners it kept keep theirs.
                const RenderVertex *a = v, *b = v + 1, *d = v + 2;
                auto twice = [](const RenderVertex* p, const RenderVertex* q, const RenderVertex* r) {
                    return (q->x - p->x) * (r->y - p->y) - (q->y - p->y) * (r->x - p->x);
                };
                if (std::abs(twice(v, v + 2, v + 3)) > std::abs(twice(v, v + 1, v + 2))) b = v + 2, d = v + 3;
                float det = twice(a, b, d);
                auto at = [&](Vec2 p) {
                    for (int i = 0; i < 4; ++i)
                        if (v[i].x == p.x && v[i].y == p.y) return v[i];
                    float s = ((p.x - a->x) * (d->y - a->y) - (p.y - a->y) * (d->x - a->x)) / det;
                    float t = ((b->x - a->x) * (p.y - a->y) - (b->y - a->y) * (p.x - a->x)) / det;
                    return RenderVertex{p.x, p.y, a->u + s * (b->u - a->u) + t * (d->u - a->u),
                                        a->v + s * (b->v - a->v) + t * (d->v - a->v), v[0].rgba};
                };
                pieceStart[qi] = static_cast<int>(pieces.size() / 4);
                int made = 0;
                for (int i = 0; i < n; ++i) {
                    const Poly& p = pw[cur][i];
                    for (int j = 1; j + 1 < p.n; j += 2) {  // a fan, as addPolygon makes them
                        int last = std::min(j + 2, p.n - 1);
                        pieces.push_back(at(p.p[0]));
                        pieces.push_back(at(p.p[j]));
                        pieces.push_back(at(p.p[j + 1]));
                        pieces.push_back(at(p.p[last]));
                        ++made;
                    }
                }
                kept[qi] = made;
            } else if (touched) {
                // Texture coordinates from the corners (the quad is a rectangle with an affine map).
                const RenderVertex *c00 = v, *c10 = v, *c01 = v, *c11 = v;
                for (int i = 0; i < 4; ++i) {
                    const RenderVertex* p = v + i;
                    bool right = p->x == x1, top = p->y == y1;
                    (right ? (top ? c11 : c10) : (top ? c01 : c00)) = p;
                }
                auto at = [&](float x, float y) {
                    float s = (x - x0) / (x1 - x0), t = (y - y0) / (y1 - y0);
                    float u = (1 - s) * (1 - t) * c00->u + s * (1 - t) * c10->u + (1 - s) * t * c01->u + s * t * c11->u;
                    float w = (1 - s) * (1 - t) * c00->v + s * (1 - t) * c10->v + (1 - s) * t * c01->v + s * t * c11->v;
                    return RenderVertex{x, y, u, w, v[0].rgba};
                };
                pieceStart[qi] = static_cast<int>(pieces.size() / 4);
                kept[qi] = n;
                for (int i = 0; i < n; ++i) {
                    const Piece& p = work[cur][i];
                    pieces.push_back(at(p.x0, p.y0));
                    pieces.push_back(at(p.x0, p.y1));
                    pieces.push_back(at(p.x1, p.y1));
                    pieces.push_back(at(p.x1, p.y0));
                }
            }
            int h = frameHiders_[qi];
            if (h < 0 || firstOf[static_cast<size_t>(h)] != q || stencilled[ci]) continue;
            const PixelRect& clip = clipOf[ci];
            auto [first, count] = hiders_[static_cast<size_t>(h)];
            for (int i = first; i < first + count; ++i) {
                const Rect& r = hideRects_[static_cast<size_t>(i)];
                // Drawable pixels whose centres lie inside the rectangle, within the clip: cut at
                // their edges, no pixel centre is near a cut.
                Vec2 a = box_.worldToPixel(r.min()), b = box_.worldToPixel(r.max());
                float px0 = std::max(std::ceil(std::min(a.x, b.x) - 0.5f), static_cast<float>(clip.x));
                float py0 = std::max(std::ceil(std::min(a.y, b.y) - 0.5f), static_cast<float>(clip.y));
                float px1 = std::min(std::floor(std::max(a.x, b.x) + 0.5f), static_cast<float>(clip.x + clip.w));
                float py1 = std::min(std::floor(std::max(a.y, b.y) + 0.5f), static_cast<float>(clip.y + clip.h));
                if (px1 - px0 < 1 || py1 - py0 < 1) continue;
                Vec2 wa = box_.glPixelToWorld({px0, py0}), wb = box_.glPixelToWorld({px1, py1});
                Rect w{std::min(wa.x, wb.x), std::min(wa.y, wb.y), std::abs(wb.x - wa.x), std::abs(wb.y - wa.y)};
                auto at = std::find_if(hiding.begin(), hiding.end(), [&](const Rect& o) { return o.width * o.height < w.width * w.height; });
                hiding.insert(at, w);
            }
        }
    }

    // The frame anew, in order, without what is hidden; draws left with nothing go.
    cutVertices_.clear();
    size_t out = 0;
    for (size_t ci = 0; ci < commands_.size(); ++ci) {
        Command c = commands_[ci];
        int first = static_cast<int>(cutVertices_.size() / 4), count = 0;
        for (int q = c.first; q < c.first + c.quads; ++q) {
            size_t qi = static_cast<size_t>(q);
            const RenderVertex* v = &frameVertices_[qi * 4];
            if (c.kind != Command::Draw || kept[qi] < 0) {
                cutVertices_.insert(cutVertices_.end(), v, v + 4);
                ++count;
                continue;
            }
            // None (hidden whole) may leave `pieces` empty: no element to point at.
            const RenderVertex* p = pieces.data() + static_cast<size_t>(pieceStart[qi]) * 4 * (kept[qi] > 0);
            cutVertices_.insert(cutVertices_.end(), p, p + static_cast<ptrdiff_t>(kept[qi]) * 4);
            count += kept[qi];
            stats_.hiddenPixels += pixelsOf(v, clipOf[ci]);
            for (int i = 0; i < kept[qi]; ++i) stats_.hiddenPixels -= pixelsOf(p + static_cast<ptrdiff_t>(i) * 4, clipOf[ci]);
        }
        c.first = first;
        c.quads = count;
        if (c.kind == Command::Draw && count == 0) {
            --stats_.drawCalls;
            --stats_.batches;
            continue;
        }
        commands_[out++] = c;
    }
    commands_.resize(out);
    frameVertices_.swap(cutVertices_);
}

}  // namespace jl
