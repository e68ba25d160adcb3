// Atlas pages that the browser decodes straight into WebGL textures (the page's script fetches each
// PNG and decodes it with createImageBitmap), so the pixels never pass through the wasm heap:
// decoding the sprite page with stb in wasm takes over 30 MB at its peak, and the heap never gives
// that back. The pages the first scene draws are there before the game starts; the rest follow.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "render/render_backend.h"
#include "render/sprite_atlas.h"

namespace jl {

// Adds every page (a JSON in `dir` naming its image) that the page's list has; the pages keep their
// sizes and no pixels. *images gets each page's image name, in page order.
bool loadBrowserAtlas(const std::string& dir, SpriteAtlas* atlas, std::vector<std::string>* images,
                      std::vector<std::string>* errors);

// Passes every call through, and fills each texture made without pixels with the next of the
// decoded images (the renderer makes the page textures first, in page order).
class BrowserTextureBackend : public RenderBackend {
public:
    BrowserTextureBackend(RenderBackend& inner, std::vector<std::string> images)
        : inner_(inner), images_(images.begin(), images.end()) {}
    TextureId createTexture(int width, int height, const uint8_t* rgba) override;
    void updateTexture(TextureId t, int y, int rows, int width, const uint8_t* rgba) override {
        inner_.updateTexture(t, y, rows, width, rgba);
    }
    void destroyTexture(TextureId t) override { inner_.destroyTexture(t); }
    void beginFrame(int dw, int dh, PixelRect viewport, const float xform[4], bool turned, Color clear) override {
        inner_.beginFrame(dw, dh, viewport, xform, turned, clear);
    }
    void setScissor(const PixelRect* r) override { inner_.setScissor(r); }
    void pushStencil(const RenderVertex quad[4]) override { inner_.pushStencil(quad); }
    void popStencil(const RenderVertex quad[4]) override { inner_.popStencil(quad); }
    void drawQuads(TextureId t, const RenderVertex* v, int quadCount) override { inner_.drawQuads(t, v, quadCount); }
    void drawOpaqueQuads(TextureId t, const RenderVertex* v, int quadCount) override { inner_.drawOpaqueQuads(t, v, quadCount); }
    void drawSolidQuads(const RenderVertex* v, int quadCount, bool opaque) override { inner_.drawSolidQuads(v, quadCount, opaque); }
    void setFrameVertices(const RenderVertex* v, int quadCount) override { inner_.setFrameVertices(v, quadCount); }
    TextureId createAlphaTexture(int width, int height, const uint8_t* alpha) override {
        return inner_.createAlphaTexture(width, height, alpha);
    }
    void updateAlphaTexture(TextureId t, int y, int rows, int width, const uint8_t* alpha) override {
        inner_.updateAlphaTexture(t, y, rows, width, alpha);
    }
    void endFrame() override { inner_.endFrame(); }

private:
    RenderBackend& inner_;
    std::deque<std::string> images_;
};

}  // namespace jl
