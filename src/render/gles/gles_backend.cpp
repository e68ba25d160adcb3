/*
 * Draws the renderer's quads with four small GL programs, choosing for each draw the one that does
 * the least work per pixel. beginFrame resets the GL state, the uniforms and the frame's clear;
 * the draw calls then settle the clear, pick a program and texture and issue indexed triangles
 * over the vertices handed to setFrameVertices. Program, blend, texture and attribute position are
 * mirrored in members so that redundant GL calls are skipped, which holds only while changes to
 * them go through the methods here. Masks nest as levels in the stencil buffer, so pushes and pops
 * must pair up.
 */
#include "render/gles/gles_backend.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <string>
#include <utility>

#include "engine/log.h"

namespace jl {

namespace {

// The most quads one draw call can index with 16 bits: 16384 * 4 vertices = 65536, so the highest
// index is 65535.
constexpr int kMaxQuads = 16384;

// One source for every program, cut down by what it draws with: TEXTURE (a texel), COLOUR (the
// vertex colour) and ALPHA (only the texel's alpha: the glyphs are white with that alpha). A quad
// all in white takes the texture alone: no colour to interpolate and multiply, on software GL a
// good share of a sprite's fill. Plain colours and stencil writes fetch no texel.
const char* kVertexShader = R"(
attribute vec2 a_pos;
uniform vec4 u_xform;
uniform float u_turn;  // 1: the canvas is drawn a quarter turn (world x and y swapped)
#ifdef TEXTURE
attribute vec2 a_uv;
varying vec2 v_uv;
#endif
#ifdef COLOUR
attribute vec4 a_col;
varying vec4 v_col;
#endif
void main() {
    gl_Position = vec4(mix(a_pos, a_pos.yx, u_turn) * u_xform.xy + u_xform.zw, 0.0, 1.0);
#ifdef TEXTURE
    v_uv = a_uv;
#endif
#ifdef COLOUR
    v_col = a_col;
#endif
}
)";

// ALPHA is tested first because that program defines TEXTURE and COLOUR as well. An alpha-only
// texture samples its rgb as 0, so the colour must come from the vertex; multiplying the whole
// texel in would draw black glyphs.
const char* kFragmentShader = R"(
precision mediump float;
#ifdef TEXTURE
uniform sampler2D u_tex;
varying vec2 v_uv;
#endif
#ifdef COLOUR
varying vec4 v_col;
#endif
void main() {
#if defined(ALPHA)
    gl_FragColor = vec4(v_col.rgb, v_col.a * texture2D(u_tex, v_uv).a);
#elif defined(TEXTURE) && defined(COLOUR)
    gl_FragColor = texture2D(u_tex, v_uv) * v_col;
#elif defined(TEXTURE)
    gl_FragColor = texture2D(u_tex, v_uv);
#else
    gl_FragColor = v_col;
#endif
}
)";

// A shader's compile or a program's link: on failure its log is an error and the object goes.
template <class GetIv, class GetLog, class Delete>
GLuint checked(GLuint id, GLenum status, GetIv getIv, GetLog getLog, Delete remove, const char* failure) {
    // The getters are passed in because GL has separate but identically shaped calls for shaders
    // and programs. A longer log is cut to 1023 characters and its terminator.
    GLint ok = 0;
    getIv(id, status, &ok);
    if (ok) return id;
    char log[1024] = {};
    getLog(id, sizeof log, nullptr, log);
    Log::error(jl::format("{0}: {1}", failure, std::string(log)));
    remove(id);
    return 0;
}

// GL joins the two strings into one source, so the #defines come ahead of the #ifdefs that test
// them. The null lengths mean that both strings end at their terminator.
GLuint compile(GLenum kind, const char* defines, const char* src) {
    GLuint s = glCreateShader(kind);
    const char* parts[] = {defines, src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    return checked(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader, "shader does not compile");
}

// Returns 0 on failure with nothing left allocated.
GLuint link(const char* defines) {
    GLuint vs = compile(GL_VERTEX_SHADER, defines, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, defines, kFragmentShader);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Locations take effect at the link, so they are bound before it. Being the same in every
    // program, they let one pointAttributes call serve all four, and a program switch needs no new
    // pointers. Binding a name the program lacks, such as a_uv in the solid one, is harmless.
    glBindAttribLocation(p, 0, "a_pos");
    glBindAttribLocation(p, 1, "a_uv");
    glBindAttribLocation(p, 2, "a_col");
    glLinkProgram(p);
    // The attached shaders are only marked for deletion here and go with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return checked(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram, "shader program does not link");
}

}  // namespace

std::string GlesBackend::rendererName() {
    // glGetString returns null on an error, such as no current context; that reads as an empty
    // name and so gets the default profile.
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r ? r : "";
}

GlesBackend::Profile GlesBackend::profileFor(const std::string& glRenderer) {
    Profile p;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (glRenderer.find(soft) != std::string::npos) {
            p.name = "software rasteriser";
            p.leaveOutCoveredClear = true;
        }
    return p;
}

// All four programs link or none is kept: one failure deletes those already made and returns
// before any buffer or texture exists. ok() can therefore judge by textured_ alone, and the draw
// calls do nothing.
GlesBackend::GlesBackend() {
    profile_ = profileFor(rendererName());
    // In the order of programs().
    const char* defines[] = {"#define COLOUR\n", "#define TEXTURE\n#define COLOUR\n#define ALPHA\n", "#define TEXTURE\n",
                             "#define TEXTURE\n#define COLOUR\n"};
    auto all = programs();
    for (size_t i = 0; i < all.size(); ++i) {
        GLuint id = link(defines[i]);
        if (!id) {
            for (Program* q : all)
                if (q->id) glDeleteProgram(q->id), *q = {};
            return;
        }
        *all[i] = {id, glGetUniformLocation(id, "u_xform"), glGetUniformLocation(id, "u_turn"), glGetUniformLocation(id, "u_tex")};
    }

    // Each quad's corners, given in order around it, become the triangles 0-1-2 and 0-2-3. Quad 1
    // gets 4, 5, 6, 4, 6, 7. The pattern never changes, so one static buffer serves every draw.
    std::vector<uint16_t> idx(static_cast<size_t>(kMaxQuads) * 6);
    for (int q = 0; q < kMaxQuads; ++q) {
        auto b = static_cast<uint16_t>(q * 4);
        uint16_t* i = &idx[static_cast<size_t>(q) * 6];
        i[0] = b, i[1] = static_cast<uint16_t>(b + 1), i[2] = static_cast<uint16_t>(b + 2);
        i[3] = b, i[4] = static_cast<uint16_t>(b + 2), i[5] = static_cast<uint16_t>(b + 3);
    }
    glGenBuffers(1, &ibo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &looseVbo_);
    // Stands in for texture 0 in drawTextured, so untextured quads can take the same path: white
    // times the vertex colour is the colour.
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = static_cast<unsigned>(createTexture(1, 1, white));
}

GlesBackend::~GlesBackend() {
    for (const Program* q : programs())
        if (q->id) glDeleteProgram(q->id);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (looseVbo_) glDeleteBuffers(1, &looseVbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (white_) glDeleteTextures(1, &white_);
}

// A new texture, bound, filtered linearly and clamped at its edges, with `format` pixels.
static GLuint newTexture(int w, int h, GLenum format, const uint8_t* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows of one-byte pixels are tightly packed. At the default alignment of 4, a texture 5 wide
    // would be read 8 bytes per row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, format == GL_ALPHA ? 1 : 4);
    // The default minifying filter wants mipmaps, and without them the texture would be incomplete
    // and sample as black. ES 2 also requires clamping for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return t;
}

TextureId GlesBackend::createTexture(int w, int h, const uint8_t* rgba) {
    // newTexture binds behind bindTexture's back, so the mirror is set here; otherwise a later
    // bind of the previous texture would be skipped.
    boundTexture_ = newTexture(w, h, GL_RGBA, rgba);
    return static_cast<TextureId>(boundTexture_);
}

TextureId GlesBackend::createAlphaTexture(int w, int h, const uint8_t* alpha) {
    GLuint t = newTexture(w, h, GL_ALPHA, alpha);
    boundTexture_ = t;
    // Indexed by GL texture name. The flag makes drawTextured choose the alpha program.
    if (alphaTextures_.size() <= t) alphaTextures_.resize(t + 1, false);
    alphaTextures_[t] = true;
    return static_cast<TextureId>(t);
}

void GlesBackend::updateAlphaTexture(TextureId t, int y, int rows, int width, const uint8_t* alpha) {
    GlTimer timer{glSeconds_};
    bindTexture(static_cast<unsigned>(t));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Replaces whole rows from x = 0; `alpha` points at the first pixel of row y, not at the start
    // of the full image.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool GlesBackend::isAlpha(unsigned t) const { return t < alphaTextures_.size() && alphaTextures_[t]; }

void GlesBackend::updateTexture(TextureId t, int y, int rows, int width, const uint8_t* rgba) {
    GlTimer timer{glSeconds_};
    bindTexture(static_cast<unsigned>(t));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlesBackend::destroyTexture(TextureId t) {
    auto id = static_cast<GLuint>(t);
    glDeleteTextures(1, &id);
    // GL unbinds a deleted texture and may hand its name out again. A stale mirror would skip
    // binding the new texture, and a stale alpha flag would draw it with the glyph program.
    if (boundTexture_ == id) boundTexture_ = 0;
    if (isAlpha(id)) alphaTextures_[id] = false;
}

void GlesBackend::clearOnly(int dw, int dh, Color c) {
    glViewport(0, 0, dw, dh);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(c.r, c.g, c.b, c.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlesBackend::beginFrame(int dw, int dh, PixelRect vp, const float xf[4], bool turned, Color clear) {
    GlTimer timer{glSeconds_};
    drawableW_ = dw;
    drawableH_ = dh;
    glViewport(0, 0, dw, dh);
    // glClear obeys the scissor but not the viewport, so the scissor left by the last frame has to
    // go before the clear.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glStencilMask(0xFF);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    // Software GL clears only when the first draw does not cover the drawable anyway.
    clearPending_ = true;
    if (!profile_.leaveOutCoveredClear) clearNow();
    flushAfterDraw_ = profile_.earlyFlush;
    viewportIsDrawable_ = vp == PixelRect{0, 0, dw, dh};
    for (int i = 0; i < 4; ++i) xform_[i] = xf[i];
    turned_ = turned;
    glViewport(vp.x, vp.y, vp.w, vp.h);
    glEnable(GL_BLEND);
    blend_ = true;
    // Alpha has its own factors so that the target's coverage adds up: half-transparent over
    // opaque gives 0.5 + 1 * 0.5 = 1, where GL_SRC_ALPHA would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const Program* q : programs()) {  // the textured one last: most draws use it
        glUseProgram(q->id);
        glUniform4f(q->xform, xf[0], xf[1], xf[2], xf[3]);
        glUniform1f(q->turn, turned ? 1.f : 0.f);
        if (q->tex >= 0) glUniform1i(q->tex, 0);
    }
    // True only because programs() ends with textured_, the last one put in use by the loop.
    current_ = textured_.id;
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    base_ = -1;
    stencilDepth_ = 0;
}

// Does the pending clear at most once per frame. It must run before anything that limits glClear,
// such as a scissor or a colour mask; endFrame calls it for frames in which nothing else did.
void GlesBackend::clearNow() {
    if (!clearPending_) return;
    clearPending_ = false;
    glClear(GL_COLOR_BUFFER_BIT);
    if (profile_.earlyFlush) glFlush();
}

// True only if a single axis-aligned quad spans clip space from -1 to 1 both ways. With a scale of
// 2/1024 and an offset of -1, x from 0 to 1024 maps to -1..1 and covers, while 1023 reaches only
// 0.998. Two halves that cover together are not recognised, which merely costs a clear.
bool GlesBackend::covers(const RenderVertex* v, int quads) const {
    if (!viewportIsDrawable_) return false;  // the bars around the canvas take the clear colour
    for (int q = 0; q < quads; ++q) {
        Vec2 lo, hi;
        if (!axisAlignedCorners(v + static_cast<ptrdiff_t>(q) * 4, &lo, &hi)) continue;
        // The same swap as the shader's u_turn. The min and max below allow for a negative scale,
        // which turns lo and hi around.
        if (turned_) std::swap(lo.x, lo.y), std::swap(hi.x, hi.y);
        float x0 = lo.x * xform_[0] + xform_[2], x1 = hi.x * xform_[0] + xform_[2];
        float y0 = lo.y * xform_[1] + xform_[3], y1 = hi.y * xform_[1] + xform_[3];
        if (std::min(x0, x1) <= -1 && std::max(x0, x1) >= 1 && std::min(y0, y1) <= -1 && std::max(y0, y1) >= 1) return true;
    }
    return false;
}

void GlesBackend::frameIsCovered() {
    // Takes the caller's word that opaque pixels will fill the canvas; no quad is checked. With
    // bars around the canvas the clear stays, since they show its colour.
    if (clearPending_ && profile_.leaveOutCoveredClear && viewportIsDrawable_) clearPending_ = false;
}

void GlesBackend::clearUnlessCovered(const RenderVertex* v, int quads, bool blend) {
    if (!clearPending_) return;
    // A blended quad mixes with what lies under it, so it needs the clear however large it is.
    if (!blend && covers(v, quads)) {
        clearPending_ = false;
        return;
    }
    clearNow();
}

void GlesBackend::setFrameVertices(const RenderVertex* v, int quads) {
    // Only the pointer is kept: the array must stay in place and unchanged while the frame draws,
    // because drawRangeOnly recognises the frame's quads by their address.
    frame_ = quads > 0 ? v : nullptr;
    frameQuads_ = frame_ ? quads : 0;
    base_ = -1;
    if (!frame_ || !ok()) return;
    GlTimer timer{glSeconds_};
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A fresh store each frame lets the driver keep drawing from the previous one (no stall).
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads) * 4 * static_cast<GLsizeiptr>(sizeof(RenderVertex)), v,
                 GL_STREAM_DRAW);
}

void GlesBackend::pointAttributes(size_t byteOffset) {
    // The offsets follow RenderVertex: position at 0, texture coordinates at 8, four colour bytes
    // at 16, normalised so that 255 reads as 1. The pointers refer to the buffer bound at this
    // moment, so the right one must be bound first.
    auto at = [&](size_t o) { return reinterpret_cast<void*>(byteOffset + o); };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), at(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(RenderVertex), at(8));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(RenderVertex), at(16));
}

void GlesBackend::bindTexture(unsigned t) {
    if (t == boundTexture_) return;
    glBindTexture(GL_TEXTURE_2D, t);
    boundTexture_ = t;
}

void GlesBackend::use(unsigned program, bool blend) {
    if (program != current_) {
        glUseProgram(program);
        current_ = program;
    }
    if (blend != blend_) {
        if (blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        blend_ = blend;
    }
}

void GlesBackend::drawRange(const RenderVertex* v, int n) {
    drawRangeOnly(v, n);
    if (flushAfterDraw_) {
        glFlush();
        flushAfterDraw_ = false;
    }
}

// Quads inside the frame's array are drawn from the buffer already uploaded; others are uploaded
// on the spot.
void GlesBackend::drawRangeOnly(const RenderVertex* v, int n) {
    if (frame_ && v >= frame_ && v + static_cast<ptrdiff_t>(n) * 4 <= frame_ + static_cast<ptrdiff_t>(frameQuads_) * 4) {
        int first = static_cast<int>((v - frame_) / 4);
        for (int done = 0; done < n; done += kMaxQuads) {
            int q = first + done, count = std::min(kMaxQuads, n - done);
            // The 16-bit indices reach kMaxQuads quads past where the attributes point.
            if (base_ < 0 || q < base_ || q + count > base_ + kMaxQuads) {
                // ES 2 has no base vertex for a draw, so the attributes move instead. With base_
                // 0, quads 100 to 109 need no move, just an index offset of 100 * 6 * 2 = 1200
                // bytes; a draw of 20000 quads from 0 moves the base to 16384 for its last 3616.
                base_ = q;
                pointAttributes(static_cast<size_t>(base_) * 4 * sizeof(RenderVertex));
            }
            glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT,
                           reinterpret_cast<void*>(static_cast<size_t>(q - base_) * 6 * sizeof(uint16_t)));
        }
        return;
    }
    // Vertices of no frame (a caller outside the renderer): their own upload, beside the frame's.
    glBindBuffer(GL_ARRAY_BUFFER, looseVbo_);
    for (int done = 0; done < n; done += kMaxQuads) {
        int count = std::min(kMaxQuads, n - done);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 4 * static_cast<GLsizeiptr>(sizeof(RenderVertex)),
                     v + static_cast<size_t>(done) * 4, GL_STREAM_DRAW);
        pointAttributes(0);
        glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, nullptr);
    }
    // The attributes now point into the loose buffer, so the next frame draw must set them again;
    // base_ = -1 forces that.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    base_ = -1;
}

void GlesBackend::setScissor(const PixelRect* r) {
    GlTimer timer{glSeconds_};
    clearNow();  // the clear is the whole drawable's
    if (!r) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    // GL rejects a negative size and would keep the previous rectangle; zero lets nothing through,
    // as an empty clip should.
    glScissor(r->x, r->y, std::max(0, r->w), std::max(0, r->h));
}

void GlesBackend::drawTextured(TextureId t, const RenderVertex* v, int n, bool blend) {
    if (!ok() || n <= 0) return;
    GlTimer timer{glSeconds_};
    auto id = static_cast<unsigned>(t ? t : static_cast<TextureId>(white_));
    clearUnlessCovered(v, n, blend);
    unsigned program = alpha_.id;
    if (!isAlpha(id)) {
        const RenderVertex* end = v + static_cast<ptrdiff_t>(n) * 4;
        // One tinted or translucent vertex is enough to need the colour program, as the plain one
        // ignores vertex colours altogether.
        bool white = std::all_of(v, end, [](const RenderVertex& x) { return x.rgba == 0xffffffffu; });
        program = white ? plain_.id : textured_.id;
    }
    use(program, blend);
    bindTexture(id);
    drawRange(v, n);
}

void GlesBackend::drawQuads(TextureId t, const RenderVertex* v, int n) { drawTextured(t, v, n, true); }

void GlesBackend::drawOpaqueQuads(TextureId t, const RenderVertex* v, int n) { drawTextured(t, v, n, false); }

void GlesBackend::drawSolidQuads(const RenderVertex* v, int n, bool opaque) {
    if (!ok() || n <= 0) return;
    GlTimer timer{glSeconds_};
    clearUnlessCovered(v, n, !opaque);
    use(solid_.id, !opaque);
    drawRange(v, n);
}

// Touches only the stencil. The frame's clear must be done beforehand, since the colour mask would
// also stop glClear from writing; pushStencil sees to that. Passing opaque as false keeps the
// invisible quad from counting as cover.
void GlesBackend::stencilQuad(const RenderVertex quad[4]) {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawSolidQuads(quad, 1, false);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GlesBackend::pushStencil(const RenderVertex quad[4]) {
    clearNow();
    if (!stencilCleared_) {
        // Every stencil write is undone by its pop, so the stencil needs clearing only once, and
        // only where masks are rotated: untouched, software GL never makes its pages resident.
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        // The clear must reach the whole stencil, as it is not repeated; a scissor in force would
        // leave the rest undefined.
        glDisable(GL_SCISSOR_TEST);
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        stencilCleared_ = true;
    }
    // Raise the level inside the quad where every outer mask already let it through.
    glEnable(GL_STENCIL_TEST);
    // The first mask raises 0 to 1 inside its quad and later draws pass where the level is 1. A
    // second raises only those pixels to 2, so what passes is the intersection of both.
    glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    stencilQuad(quad);
    ++stencilDepth_;
    glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Takes the pixels at the current level down by one, 2 back to 1 for an inner mask. It needs the
// quad and scissor of the matching push: pixels missed here would keep their level into later
// masks and frames.
void GlesBackend::popStencil(const RenderVertex quad[4]) {
    glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    stencilQuad(quad);
    stencilDepth_ = std::max(0, stencilDepth_ - 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, stencilDepth_, 0xFF);
    if (stencilDepth_ == 0) glDisable(GL_STENCIL_TEST);
}

// Reads the size given to the last beginFrame.
ImageRgba GlesBackend::readPixels() const {
    ImageRgba img;
    img.width = drawableW_;
    img.height = drawableH_;
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
    if (img.empty()) return img;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    std::vector<uint8_t> rows(img.pixels.size());
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = static_cast<size_t>(img.width) * 4;
    // GL returns the bottom row first, so the rows are turned over: at height 3, row 0 of the
    // image is row 2 of what was read.
    for (int y = 0; y < img.height; ++y)
        std::copy_n(&rows[static_cast<size_t>(img.height - 1 - y) * stride], stride, &img.pixels[static_cast<size_t>(y) * stride]);
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;  // the window is opaque
    return img;
}

}  // namespace jl
