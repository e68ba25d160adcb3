// One frame's sprites as a plain 2D API would draw them (Renderer::SpriteListener), written for the
// peer bench: frame.json holds the clear colour, the viewport, the textures by id (an atlas page's
// file, or a PNG written beside it) and, in tree order, each sprite as one blended quad in drawable
// pixels from the top-left with its texture coordinates and colour, and each scissor and stencil.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "render/renderer.h"

namespace jl {

class FrameDump : public Renderer::SpriteListener {
public:
    explicit FrameDump(const Renderer& r) : renderer_(r) {}
    void sprite(TextureId texture, const Vec2 corners[4], float u0, float v0, float u1, float v1, uint32_t rgba) override;
    void scissor(const PixelRect* r) override;
    void stencil(bool push, const Vec2 corners[4]) override;
    // Writes what the frame told it to `dir`; false with *error.
    bool write(const std::string& dir, std::string* error) const;
    const nlohmann::json& commands() const { return commands_; }
    // The pixels its sprites fill, each one whole quad, inside the viewport and the scissors.
    double pixels() const { return pixels_; }

private:
    nlohmann::json vertex(Vec2 world, float u, float v, uint32_t rgba) const;
    const Renderer& renderer_;
    nlohmann::json commands_ = nlohmann::json::array();
    std::map<TextureId, bool> textures_;
    PixelRect clip_;
    bool clipped_ = false;
    double pixels_ = 0;
};

}  // namespace jl
