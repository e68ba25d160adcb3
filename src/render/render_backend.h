// The thin layer between the renderer and the GPU. The renderer batches quads and clip changes into
// these calls; the GL ES 2 backend turns each draw into one draw call, and the recording backend
// keeps them for tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace jl {

// A vertex in world (canvas) units, a texture coordinate and a colour packed R, G, B, A from the low byte.
struct RenderVertex {
    float x, y, u, v;
    uint32_t rgba;
};
inline uint32_t packColor(Color c) {
    auto ch = [](float f) -> uint32_t { return static_cast<uint32_t>((f <= 0 ? 0 : f >= 1 ? 1 : f) * 255.f + 0.5f); };
    return ch(c.r) | ch(c.g) << 8 | ch(c.b) << 16 | ch(c.a) << 24;
}

// The lowest and the highest corner of a quad (bottom-left, top-left, top-right, bottom-right:
// anything with x and y) when its edges are axis-aligned; false for a turned or sheared one.
template <class Corner>
bool axisAlignedCorners(const Corner c[4], Vec2* lo, Vec2* hi) {
    if (c[0].x != c[1].x || c[2].x != c[3].x || c[0].y != c[3].y || c[1].y != c[2].y) return false;
    *lo = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[1].y)};
    *hi = {std::max(c[0].x, c[2].x), std::max(c[0].y, c[1].y)};
    return true;
}

using TextureId = int;  // 0 is no texture

// A rectangle of drawable pixels, origin at the bottom-left as GL counts them.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // RGBA8, rows top to bottom; linear filtering, clamped edges. Null pixels: filled later by
    // updateTexture.
    virtual TextureId createTexture(int width, int height, const uint8_t* rgba) = 0;
    // Replaces rows [y, y + rows) of a texture made `width` wide.
    virtual void updateTexture(TextureId t, int y, int rows, int width, const uint8_t* rgba) = 0;
    virtual void destroyTexture(TextureId t) = 0;
    // A white texture with an alpha of one byte a pixel (the glyphs): a backend may keep it at a
    // quarter of the memory. By default it becomes an RGBA one.
    // Null alpha: its rows are given by updateAlphaTexture before they are drawn.
    virtual TextureId createAlphaTexture(int width, int height, const uint8_t* alpha) {
        std::vector<uint8_t> none;
        if (!alpha) none.assign(static_cast<size_t>(width) * height, 0), alpha = none.data();
        std::vector<uint8_t> rgba = whiteWithAlpha(alpha, static_cast<size_t>(width) * height);
        return createTexture(width, height, rgba.data());
    }
    virtual void updateAlphaTexture(TextureId t, int y, int rows, int width, const uint8_t* alpha) {
        std::vector<uint8_t> rgba = whiteWithAlpha(alpha, static_cast<size_t>(width) * rows);
        updateTexture(t, y, rows, width, rgba.data());
    }
    static std::vector<uint8_t> whiteWithAlpha(const uint8_t* alpha, size_t pixels) {
        std::vector<uint8_t> rgba(pixels * 4, 255);
        for (size_t i = 0; i < pixels; ++i) rgba[i * 4 + 3] = alpha[i];
        return rgba;
    }
    // Clears the whole drawable, then draws into `viewport`; `xform` maps world units to clip space:
    // clip = world * (xform[0], xform[1]) + (xform[2], xform[3]), with world's x and y swapped first
    // when `turned` (the canvas drawn a quarter turn, Letterbox::turned).
    virtual void beginFrame(int drawableWidth, int drawableHeight, PixelRect viewport, const float xform[4],
                            bool turned, Color clear) = 0;
    virtual void setScissor(const PixelRect* r) = 0;  // null: no scissor
    // Clips later draws to the inside of a (rotated) quad as well, until the matching pop.
    virtual void pushStencil(const RenderVertex quad[4]) = 0;
    virtual void popStencil(const RenderVertex quad[4]) = 0;
    // Quads of 4 vertices each (bottom-left, top-left, top-right, bottom-right), in one draw call.
    virtual void drawQuads(TextureId t, const RenderVertex* vertices, int quadCount) = 0;
    // Quads whose every pixel is opaque: a backend may draw them without blending, which spares
    // software GL reading back what lies under a background. Blending them gives the same picture.
    virtual void drawOpaqueQuads(TextureId t, const RenderVertex* vertices, int quadCount) {
        drawQuads(t, vertices, quadCount);
    }
    // Quads of one colour each, no texture: a backend may skip the texel fetch. `opaque` as above.
    virtual void drawSolidQuads(const RenderVertex* vertices, int quadCount, bool opaque) {
        if (opaque) drawOpaqueQuads(0, vertices, quadCount);
        else drawQuads(0, vertices, quadCount);
    }
    // Every vertex the draws until the next call point into (null: none). A backend may upload
    // them once here and draw ranges of them, instead of one upload a draw.
    virtual void setFrameVertices(const RenderVertex* vertices, int quadCount) {
        (void)vertices;
        (void)quadCount;
    }
    // The frame's opaque draws leave no pixel of the viewport for the clear to show (told before
    // the frame's first draw): a backend may leave the clear out.
    virtual void frameIsCovered() {}
    virtual void endFrame() = 0;
};

// Keeps every call: tests read the draw order, the batches and the clip state of each draw.
class RecordingBackend : public RenderBackend {
public:
    struct Draw {
        TextureId texture;
        std::vector<RenderVertex> vertices;
        bool scissored;
        PixelRect scissor;
        int stencilDepth;
        bool opaque = false;
        int quadCount() const { return static_cast<int>(vertices.size() / 4); }
    };
    struct Texture {
        int width, height;
        std::vector<uint8_t> pixels;
        bool alive = true;
    };

    TextureId createTexture(int width, int height, const uint8_t* rgba) override {
        size_t n = static_cast<size_t>(width) * height * 4;
        textures.push_back({width, height, rgba ? std::vector<uint8_t>(rgba, rgba + n) : std::vector<uint8_t>(n, 0)});
        return static_cast<TextureId>(textures.size());
    }
    void updateTexture(TextureId t, int y, int rows, int width, const uint8_t* rgba) override {
        auto& tex = textures.at(static_cast<size_t>(t - 1));
        std::copy(rgba, rgba + static_cast<size_t>(rows) * width * 4, tex.pixels.begin() + static_cast<size_t>(y) * width * 4);
        ++updates;
    }
    void destroyTexture(TextureId t) override { textures.at(static_cast<size_t>(t - 1)).alive = false; }
    void beginFrame(int dw, int dh, PixelRect vp, const float xf[4], bool turn, Color c) override {
        draws.clear();
        turned = turn;
        stencilPushes = 0;
        drawableWidth = dw;
        drawableHeight = dh;
        viewport = vp;
        for (int i = 0; i < 4; ++i) xform[i] = xf[i];
        clear = c;
        scissored = false;
        stencilDepth = 0;
        covered = false;
    }
    void setScissor(const PixelRect* r) override {
        scissored = r != nullptr;
        if (r) scissor = *r;
    }
    void pushStencil(const RenderVertex*) override {
        ++stencilDepth;
        ++stencilPushes;
    }
    void popStencil(const RenderVertex*) override { --stencilDepth; }
    void drawQuads(TextureId t, const RenderVertex* v, int n) override {
        draws.push_back({t, std::vector<RenderVertex>(v, v + static_cast<size_t>(n) * 4), scissored, scissor, stencilDepth});
    }
    void drawOpaqueQuads(TextureId t, const RenderVertex* v, int n) override {
        drawQuads(t, v, n);
        draws.back().opaque = true;
    }
    void frameIsCovered() override { covered = true; }
    void endFrame() override { ++frames; }

    std::vector<Texture> textures;
    std::vector<Draw> draws;  // of the last frame
    int drawableWidth = 0, drawableHeight = 0;
    PixelRect viewport;
    float xform[4] = {};
    bool turned = false;
    Color clear;
    bool scissored = false;
    bool covered = false;  // frameIsCovered was told this frame
    PixelRect scissor;
    int stencilDepth = 0, stencilPushes = 0, updates = 0, frames = 0;
};

}  // namespace jl
