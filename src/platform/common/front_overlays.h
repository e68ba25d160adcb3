// What the window and the page draw over the game: their mute button in the canvas's top-right
// corner, the stand-in host's advert panel (a dimmed screen with a panel and its text) and, in the
// same panel, a notice of the front-end's own (saves that were lost to damage).
#pragma once

#include <string>

#include "engine/rect_transform.h"

namespace jl {

class Renderer;

struct FrontOverlays {
    bool muteButton = false;
    bool muted = false;
    std::string panelText;  // empty: no panel
    std::string noticeText;  // the front-end's own notice for the parent, in the same panel; empty: none

    // Draws these over every frame of `renderer` from now on (they must outlive its frames).
    void drawOn(Renderer& renderer);
    void draw(Renderer& renderer) const;
    // The mute button's world rectangle in `canvas` (of the renderer's last frame, for a tap).
    static Rect muteButtonRect(const Rect& canvas);
    Rect muteButtonRect(const Renderer& renderer) const;
};

}  // namespace jl
