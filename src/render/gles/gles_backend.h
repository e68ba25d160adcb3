// The renderer's backend on OpenGL ES 2 (and WebGL 1: the shaders are GLSL ES 1.00 and only the
// common subset of both is used). The frame's vertices go up in one buffer; each draw is one draw
// call over a range of it, plain colours through a program without a texture.
// Needs a current GL context for its whole life.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "render/image.h"
#include "render/render_backend.h"

namespace jl {

class GlesBackend : public RenderBackend {
public:
    GlesBackend();  // compiles the shaders; ok() tells whether that worked
    ~GlesBackend() override;
    GlesBackend(const GlesBackend&) = delete;
    GlesBackend& operator=(const GlesBackend&) = delete;
    bool ok() const { return textured_.id != 0; }
    // What the back-end does differently on one kind of GL, named and chosen in one place
    // (profileFor) from GL_RENDERER.
    struct Profile {
        const char* name = "gpu";
        // A clear that the frame's first draw covers with opaque pixels is left out: a software
        // rasteriser fills every pixel it is asked to; a GPU clears for next to nothing and a
        // tiler would rather start its tiles from a clear than load them.
        bool leaveOutCoveredClear = false;
        // The clear and the first draw are flushed at once, so that a software rasteriser's threads
        // fill the backdrop while the main thread records the rest. Off everywhere: on llvmpipe on
        // this shared machine it lost 2 to 15 % against flushing at the swap, at every load
        // measured (bench/README.md); `--gl-flush early` still asks for it.
        bool earlyFlush = false;
    };
    static Profile profileFor(const std::string& glRenderer);
    const Profile& profile() const { return profile_; }
    void setEarlyFlush(bool on) { profile_.earlyFlush = on; }
    bool earlyFlush() const { return profile_.earlyFlush; }
    // GL_RENDERER of the context, such as "llvmpipe (LLVM 15.0.6, 256 bits)".
    static std::string rendererName();

    TextureId createTexture(int width, int height, const uint8_t* rgba) override;
    void updateTexture(TextureId t, int y, int rows, int width, const uint8_t* rgba) override;
    void destroyTexture(TextureId t) override;
    TextureId createAlphaTexture(int width, int height, const uint8_t* alpha) override;
    void updateAlphaTexture(TextureId t, int y, int rows, int width, const uint8_t* alpha) override;
    void beginFrame(int dw, int dh, PixelRect viewport, const float xform[4], bool turned, Color clear) override;
    void setScissor(const PixelRect* r) override;
    void pushStencil(const RenderVertex quad[4]) override;
    void popStencil(const RenderVertex quad[4]) override;
    void drawQuads(TextureId t, const RenderVertex* vertices, int quadCount) override;
    void drawOpaqueQuads(TextureId t, const RenderVertex* vertices, int quadCount) override;
    void drawSolidQuads(const RenderVertex* vertices, int quadCount, bool opaque) override;
    void setFrameVertices(const RenderVertex* vertices, int quadCount) override;
    void frameIsCovered() override;
    void endFrame() override { clearNow(); }

    // The drawable's pixels as drawn so far (rows top to bottom).
    ImageRgba readPixels() const;
    // A frame that only clears (the benchmarks' reference loop).
    void clearOnly(int dw, int dh, Color clear);
    // Time spent inside the GL calls of the renderer's backend calls since construction, so that a
    // benchmark can tell the game's own CPU time from the driver's.
    double glSeconds() const { return glSeconds_; }

private:
    struct GlTimer {
        double& sum;
        std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
        ~GlTimer() { sum += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
    };
    void stencilQuad(const RenderVertex quad[4]);
    void clearNow();  // the frame's clear, if it is still to be done
    // Whether an opaque draw's quads leave nothing of the drawable for the clear to show.
    bool covers(const RenderVertex* v, int quads) const;
    void clearUnlessCovered(const RenderVertex* v, int quads, bool blend);
    void drawRange(const RenderVertex* v, int quads);  // and the early flush after the frame's first
    void drawRangeOnly(const RenderVertex* v, int quads);
    // A texture's quads (0: the white one), blended or not.
    void drawTextured(TextureId t, const RenderVertex* v, int quads, bool blend);
    void pointAttributes(size_t byteOffset);
    void bindTexture(unsigned t);
    void use(unsigned program, bool blend);  // skips what is already so
    bool isAlpha(unsigned t) const;
    double glSeconds_ = 0;
    struct Program {
        unsigned id = 0;
        int xform = -1, turn = -1, tex = -1;  // uniform locations (-1: none)
    };
    // Texture times colour; the texture alone (quads all in white); a glyph texture's alpha times
    // the colour; the colour alone.
    Program textured_, plain_, alpha_, solid_;
    std::array<Program*, 4> programs() { return {&solid_, &alpha_, &plain_, &textured_}; }
    unsigned vbo_ = 0, looseVbo_ = 0, ibo_ = 0, white_ = 0;
    std::vector<bool> alphaTextures_;
    unsigned current_ = 0, boundTexture_ = 0;
    bool blend_ = true;
    const RenderVertex* frame_ = nullptr;
    int frameQuads_ = 0;
    int base_ = -1;  // the quad the attributes point at; -1: not pointed into the frame's buffer
    int stencilDepth_ = 0;
    bool stencilCleared_ = false;
    Profile profile_;
    bool flushAfterDraw_ = false;  // the frame's first draw is still to come
    bool clearPending_ = false, viewportIsDrawable_ = false;
    float xform_[4] = {};
    bool turned_ = false;
    int drawableW_ = 0, drawableH_ = 0;
};

}  // namespace jl
