// Draws the engine's object tree in tree order (the roots of the scenes in load order, then the kept
// objects; depth first): images, alpha groups, masks, text labels and skeleton views.
//
// Quads are batched by texture. A quad may join an earlier batch of its texture when nothing drawn
// since that batch overlaps it, so labels over sprites do not cost a draw call each. Masks clip with
// the scissor when axis-aligned and with the stencil otherwise; each clip change ends the batches.
// The frame is recorded first and handed to the backend at its end, all its vertices at once.
//
// Fill is what software GL pays for, so a sprite the atlas build measured is drawn as its mesh (the
// polygons outside which it is transparent), and what lies under the opaque rectangles of a later
// sprite is cut out of the quads drawn before it (into rectangles, or convex polygons for turned
// quads and mesh fans), at pixel boundaries inside the opaque part, so the picture stays the same.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/engine.h"
#include "render/glyph_atlas.h"
#include "render/render_backend.h"
#include "render/sprite_atlas.h"
#include "skeleton/skeleton.h"

namespace jl {

class TextBase;
class Image;
class SkeletonView;

// The canvas (reference resolution) fitted into a drawable with bars on two sides. On a drawable
// taller than wide a wide canvas is turned a quarter turn (its top towards the drawable's right, as a
// phone held upright and turned to the left shows it), so it fills an upright phone; drawing and
// pointers both map through here, so they turn together.
struct Letterbox {
    Rect canvas;          // the world rectangle shown
    int drawableWidth = 0, drawableHeight = 0;
    PixelRect viewport;   // where the canvas lands, GL pixels (origin bottom-left)
    float scale = 1;      // drawable pixels per world unit
    bool turned = false;  // = false // the canvas drawn a quarter turn (a wide canvas on a tall drawable)

    static Letterbox fit(Rect canvas, int drawableWidth, int drawableHeight);
    // A drawable pixel position (origin top-left, y down, as windows report them) to world units.
    Vec2 pixelToWorld(Vec2 px) const;
    // World units to GL drawable pixels (origin bottom-left), and back.
    Vec2 worldToPixel(Vec2 w) const;
    Vec2 glPixelToWorld(Vec2 px) const;
    // World to clip space: clip = (turned ? (y, x) : (x, y)) * (out[0], out[1]) + (out[2], out[3]).
    void clipTransform(float out[4]) const;
};

// The world rectangle of the scene's root canvas: the largest active root object (by area) in tree
// order; 1920 x 1080 about the origin when there is none.
Rect findCanvasRect(const Engine& e);

class Renderer {
public:
    explicit Renderer(RenderBackend& backend);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void setAtlas(std::shared_ptr<const SpriteAtlas> atlas);
    // An atlas the renderer may change: it decodes a deferred page (SpriteAtlas::deferPixels) when
    // the page is first drawn and frees its pixels once it is on the GPU.
    void setAtlas(std::shared_ptr<SpriteAtlas> atlas);
    // Puts every atlas page on the GPU now (before SpriteAtlas::releasePixels).
    void uploadAll();
    // One page, such as one just added to the atlas set here.
    void uploadPage(int page) { pageTexture(page); }
    // Decodes side by side the deferred pages a frame of `e` would draw (found by laying the frame
    // out without drawing it), so that the frame waits for the slowest of them, not for them all.
    void decodePagesFor(const Engine& e, int drawableWidth, int drawableHeight);
    void setFont(std::shared_ptr<const TrueTypeFont> font);
    Color clearColor{0, 0, 0, 1};

    // Drawn over the scene at the end of every frame (a front-end's own controls), in world units,
    // with the overlay calls below.
    std::function<void(Renderer&)> overlay;
    // A sprite of the atlas (nine-sliced when it is; a white rectangle, without a warning, when the
    // atlas lacks it), a rectangle of one colour, a text laid out as a label's (alignment 0-8: from
    // the top-left to the bottom-right).
    void overlaySprite(const std::string& name, Rect world, Color c);
    void overlayRect(Rect world, Color c);
    void overlayText(Rect world, const std::string& text, float fontSize, Color c, int alignment);

    // One frame of the engine's tree into a drawable of this many pixels.
    void draw(const Engine& e, int drawableWidth, int drawableHeight);
    // What a frame draws, sprite by sprite, as a plain 2D API would draw it: each image, nine-slice
    // cell, glyph, skeleton slot and plain rectangle as one quad of its whole region (world units,
    // corners bottom-left, top-left, top-right, bottom-right; v0 the top), before any trimming or
    // leaving out; and the clip changes in tree order. For benches: the game sets none.
    class SpriteListener {
    public:
        virtual ~SpriteListener() = default;
        // texture 0: a plain colour
        virtual void sprite(TextureId texture, const Vec2 corners[4], float u0, float v0, float u1, float v1,
                            uint32_t rgba) = 0;
        virtual void scissor(const PixelRect* r) = 0;  // null: none
        virtual void stencil(bool push, const Vec2 corners[4]) = 0;
    };
    void setSpriteListener(SpriteListener* l) { listener_ = l; }
    // The textures a listener is told of: a page's (0 until it is on the GPU), the glyphs', the
    // renderer's own white one.
    TextureId pageTextureId(int page) const {
        return static_cast<size_t>(page) < pageTextures_.size() ? pageTextures_[static_cast<size_t>(page)] : 0;
    }
    TextureId glyphTextureId() const { return glyphTexture_; }
    TextureId whiteTextureId() const { return whiteTexture_; }
    const SpriteAtlas* atlas() const { return atlas_.get(); }

    struct Stats {
        int drawCalls = 0;  // quad batches plus stencil writes
        int quads = 0;
        int batches = 0;
        int clipChanges = 0;
        double pixels = 0;  // drawable pixels the frame's draws fill (inside the viewport and scissors)
        double hiddenPixels = 0;  // ... that were left out because later opaque ones cover them
    };
    const Stats& stats() const { return stats_; }
    // Frames handed to the backend so far (a frame only laid out, or of no size, does not count).
    long long framesDrawn() const { return framesDrawn_; }
    const Letterbox& letterbox() const { return box_; }
    const GlyphAtlas* glyphs() const { return glyphs_.get(); }
    // Sprite names drawn as plain rectangles because the atlas lacks them (each warned once).
    const std::unordered_set<std::string>& missingSprites() const { return missing_; }

private:
    struct Batch {
        TextureId texture;
        bool opaque = false;
        std::vector<RenderVertex> vertices;
        std::vector<int> hiders;  // a quad's sprite's opaque rectangles (hiders_), -1: none
        Rect bounds;  // union of its quads
        std::vector<Rect> quadBounds;
    };
    struct Clip {
        bool scissor = false;
        PixelRect rect;
        std::vector<std::array<RenderVertex, 4>> stencils;
    };
    // What the frame asks of the backend, in order; draws and stencil quads index frameVertices_.
    struct Command {
        enum Kind { Draw, Scissor, PushStencil, PopStencil } kind = Draw;
        TextureId texture = 0;  // Draw: 0 is a plain colour, drawn without a texture
        bool opaque = false;
        bool clips = false;  // Scissor: on or off
        PixelRect rect;
        int first = 0, quads = 0;
    };
    struct TexRef {
        TextureId id = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // v0 = top
    };

    void drawObject(const Object& o, float alpha);
    void drawImage(const Object& o, const Image& img, float alpha);
    void drawText(const Object& o, const TextBase& t, float alpha);
    void drawTextIn(const Affine2& m, Rect r, float pixelsPerUnit, const std::string& text, float fontSize, Color c,
                    int alignment);
    void drawSkeleton(const Object& o, const SkeletonView& v, float alpha);
    void addQuad(TextureId tex, const Vec2 corners[4], float u0, float v0, float u1, float v1, uint32_t rgba,
                 bool opaque = false, int hider = -1);
    // With a texture coordinate for each corner (u, v pairs).
    void addQuadUv(TextureId tex, const Vec2 corners[4], const float uv[8], uint32_t rgba, bool opaque, int hider);
    void addLocalQuad(const Affine2& m, TextureId tex, Rect local, float u0, float v0, float u1, float v1, uint32_t rgba,
                      bool opaque = false, int hider = -1);
    // A convex polygon as a fan of quads (world corners, texture coordinates as u, v pairs).
    void addPolygon(TextureId tex, const Vec2* corners, const float* uv, int n, uint32_t rgba, bool opaque, int hider);
    // The opaque rectangles of a sprite (world corners, four a rectangle) that hide what was drawn
    // before it: the hider its quads carry, or -1 when none of them is axis-aligned and large.
    int addHider(const Vec2* corners, int rects);
    // A rectangle of one colour: large ones go without a texture, small ones take the batch's white patch.
    void addPlainQuad(const Affine2& m, Rect local, uint32_t rgba, bool opaque);
    void addSliced(const Affine2& m, Rect local, const SpriteRegion& r, const TexRef& t, uint32_t rgba);
    void tell(const Affine2& m, Rect local, TextureId tex, float u0, float v0, float u1, float v1, uint32_t rgba);
    double pixelsOf(const RenderVertex* quad, const PixelRect& clip) const;
    bool pushMask(const Object& o);
    void popMask();
    TexRef spriteTexture(const std::string& name);
    TexRef whiteTexture();
    TextureId pageTexture(int page);
    void uploadBand(int page, TextureId* t, int y, int rows, const uint8_t* rgba);  // *t made at the first
    void failPage(int page, TextureId t);   // t (if made) goes
    void adoptPage(int page, TextureId t);  // a page's texture, made
    TextureId glyphTexture();
    void dropGlyphTexture();
    bool coversCanvas(const Vec2 corners[4]) const;  // an axis-aligned quad over all of the canvas
    void flush();     // the open batches into the frame's commands
    void cutHidden();  // leaves out of the frame's quads what later opaque rectangles hide
    void submit();    // the frame's commands to the backend
    void applyClip();
    void stencilCommand(Command::Kind kind, const std::array<RenderVertex, 4>& quad);

    RenderBackend& backend_;
    std::shared_ptr<const SpriteAtlas> atlas_;
    std::shared_ptr<SpriteAtlas> ownAtlas_;  // the same atlas when the renderer may decode its pages
    std::vector<TextureId> pageTextures_;
    std::vector<bool> pageFailed_;
    std::vector<int>* collect_ = nullptr;  // while a frame is laid out undrawn: the deferred pages it asks for
    std::unique_ptr<GlyphAtlas> glyphs_;
    TextureId glyphTexture_ = 0;
    TextureId whiteTexture_ = 0;
    std::vector<Batch> batches_;
    std::vector<Batch> spare_;
    std::vector<Clip> clips_;
    Letterbox box_;
    Stats stats_;
    long long framesDrawn_ = 0;
    std::unordered_set<std::string> missing_;
    std::vector<uint32_t> cps_;
    std::vector<DrawQuad> skeletonQuads_;
    std::vector<std::pair<TextureId, TexRef>> whites_;
    std::vector<Command> commands_;
    std::vector<RenderVertex> frameVertices_;
    std::vector<int> frameHiders_;  // each frame quad's hider (-1: none)
    // Sprites' opaque rectangles (world units): a hider is a range of them.
    std::vector<Rect> hideRects_;
    std::vector<std::pair<int, int>> hiders_;
    std::vector<RenderVertex> cutVertices_;
    struct CutScratch {
        std::vector<int> firstOf, kept, pieceStart;
        std::vector<PixelRect> clipOf;
        std::vector<char> stencilled;
        std::vector<Rect> hiding;
        std::vector<RenderVertex> pieces;
    } cut_;
    std::vector<Vec2> hiderCorners_;
    SpriteListener* listener_ = nullptr;
};

}  // namespace jl
