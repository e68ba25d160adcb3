/*
 * Turns the renderer's sprite, scissor and stencil callbacks into JSON commands, kept in call
 * order. The callbacks share the current clip, the set of textures seen and a running pixel total,
 * so a scissor affects the area counted for the sprites reported after it. write() then finds or
 * makes a file for the textures seen and saves everything as frame.json. It reads the letterbox,
 * atlas and clear colour at that moment, so call it before the renderer's state moves on from the
 * recorded frame.
 */
#include "frame_dump.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "render/image.h"
#include "render/shaded_pixels.h"

namespace jl {

nlohmann::json FrameDump::vertex(Vec2 world, float u, float v, uint32_t rgba) const {
    const Letterbox& b = renderer_.letterbox();
    Vec2 p = b.worldToPixel(world);
    // Flips y from bottom-up to top-down: at a drawable height of 720, a p.y of 700 becomes 20.
    return nlohmann::json{p.x, static_cast<float>(b.drawableHeight) - p.y, u, v, rgba};
}

void FrameDump::sprite(TextureId texture, const Vec2 c[4], float u0, float v0, float u1, float v1, uint32_t rgba) {
    // Bottom-left takes v1: v0 is the region's top.
    nlohmann::json q = {vertex(c[0], u0, v1, rgba), vertex(c[1], u0, v0, rgba), vertex(c[2], u1, v0, rgba),
                        vertex(c[3], u1, v1, rgba)};
    commands_.push_back({{"sprite", texture}, {"vertices", q}});
    textures_[texture] = true;
    const Letterbox& b = renderer_.letterbox();
    // Both rectangles are bottom-up like worldToPixel's result, so the area needs no flip.
    PixelRect k = clipped_ ? clip_ : b.viewport;
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = b.worldToPixel(c[i]);
        xs[i] = p.x, ys[i] = p.y;
    }
    // Overlapping sprites each add their full clipped area, so the total can exceed the screen's
    // pixels.
    pixels_ += convexAreaInside(xs, ys, 4, static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.x + k.w),
                                static_cast<float>(k.y + k.h));
}

void FrameDump::scissor(const PixelRect* r) {
    clipped_ = r != nullptr;
    if (!r) {
        commands_.push_back({{"scissor", nullptr}});
        return;
    }
    clip_ = *r;
    // The flipped top edge is the old upper edge: height 720, y 100 and h 200 give 420.
    int top = renderer_.letterbox().drawableHeight - r->y - r->h;
    commands_.push_back({{"scissor", {r->x, top, r->w, r->h}}});
}

void FrameDump::stencil(bool push, const Vec2 c[4]) {
    nlohmann::json q = nlohmann::json::array();
    // Texture coordinates and colour are fillers that keep the sprite vertex layout.
    for (int i = 0; i < 4; ++i) q.push_back(vertex(c[i], 0, 0, 0xFFFFFFFFu));
    commands_.push_back({{push ? "pushStencil" : "popStencil", q}});
}

bool FrameDump::write(const std::string& dir, std::string* error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const SpriteAtlas* atlas = renderer_.atlas();
    nlohmann::json textures = nlohmann::json::object();
    for (auto& [id, used] : textures_) {
        // Texture 0 gets no file, though sprite commands may still name it.
        if (id == 0) continue;
        std::string file;
        ImageRgba img;
        if (atlas)
            for (size_t i = 0; i < atlas->pages().size(); ++i) {
                if (renderer_.pageTextureId(static_cast<int>(i)) != id) continue;
                // An absolute path lets frame.json be read from another working directory.
                if (!atlas->pages()[i].imagePath.empty()) file = fs::absolute(atlas->pages()[i].imagePath, ec).string();
                else img = atlas->pages()[i].image;
            }
        if (file.empty()) {
            if (id == renderer_.glyphTextureId() && renderer_.glyphs()) {
                const GlyphAtlas& g = *renderer_.glyphs();
                img.width = g.width();
                img.height = g.height();
                img.pixels = RenderBackend::whiteWithAlpha(g.alpha().data(), g.alpha().size());
            } else if (img.empty()) {  // the renderer's own white texture
                img.width = img.height = 1;
                img.pixels.assign(4, 255);
            }
            file = (fs::path(dir) / ("texture" + std::to_string(id) + ".png")).string();
            if (!writePng(file, img, error)) return false;
        }
        textures[std::to_string(id)] = file;
    }
    const Letterbox& b = renderer_.letterbox();
    const Color& k = renderer_.clearColor;
    nlohmann::json j = {{"width", b.drawableWidth}, {"height", b.drawableHeight},
                        {"viewport", {b.viewport.x, b.drawableHeight - b.viewport.y - b.viewport.h, b.viewport.w, b.viewport.h}},
                        {"clear", {k.r, k.g, k.b, k.a}}, {"textures", textures}, {"commands", commands_}};
    std::ofstream out(fs::path(dir) / "frame.json");
    out << j.dump();
    // A failed open is caught here too, since it leaves the stream in a failed state.
    if (!out) {
        if (error) *error = "cannot write " + (fs::path(dir) / "frame.json").string();
        return false;
    }
    return true;
}

}  // namespace jl
