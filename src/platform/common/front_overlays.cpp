/*
 * Hangs the mute button and a single message panel on the renderer's overlay hook, reading the
 * fields afresh at each draw, so a changed flag or text shows in the next frame.
 */
#include "platform/common/front_overlays.h"

#include <algorithm>

#include "render/renderer.h"

namespace jl {

void FrontOverlays::drawOn(Renderer& renderer) {
    renderer.overlay = [this](Renderer& r) { draw(r); };
}

Rect FrontOverlays::muteButtonRect(const Rect& c) {
    // The 48 floor takes over once the canvas is less than about 369 high (48 / 0.13).
    float s = std::max(48.f, c.height * 0.13f), margin = s * 0.25f;  // 48 CSS px on a phone 390 px tall
    return {c.x + c.width - s - margin, c.y + c.height - s - margin, s, s};
}

Rect FrontOverlays::muteButtonRect(const Renderer& renderer) const { return muteButtonRect(renderer.letterbox().canvas); }

void FrontOverlays::draw(Renderer& r) const {
    const Rect& c = r.letterbox().canvas;
    if (muteButton)
        r.overlaySprite(muted ? "icon_sound_off" : "icon_sound_on", muteButtonRect(c), Color{1, 1, 1, muted ? 0.6f : 0.9f});
    // The notice comes first and the loop stops at the first text, so it hides the advert panel
    // until emptied.
    for (const std::string* text : {&noticeText, &panelText}) {
        if (text->empty()) continue;
        r.overlayRect(c, Color{0, 0, 0, 0.6f});
        Rect panel{c.x + c.width * 0.2f, c.y + c.height * 0.3f, c.width * 0.6f, c.height * 0.4f};
        r.overlaySprite("panel", panel, Color{1, 1, 1, 1});
        r.overlayText(panel, *text, c.height * 0.06f, Color{0.3f, 0.2f, 0.35f, 1}, 4);
        break;
    }
}

}  // namespace jl
