#include "platform/common/frame.h"

#include <algorithm>

#include "engine/engine.h"
#include "render/renderer.h"

namespace jl {

bool runFrame(Engine& engine, Renderer& renderer, FrameIo& io, float realSeconds, float timeScale) {
    if (!io.pollInput()) return false;
    engine.tick(std::clamp(realSeconds, 0.f, kLongestFrame) * timeScale);
    drawFrame(engine, renderer, io);
    return true;
}

void drawFrame(const Engine& engine, Renderer& renderer, FrameIo& io) {
    int w = 0, h = 0;
    io.drawableSize(&w, &h);
    if (w > 0 && h > 0) {  // a minimised window, a canvas not laid out yet
        if (renderer.framesDrawn() == 0) {
            // The first frame waits for the slowest of its pages, not for them all in turn.
            renderer.decodePagesFor(engine, w, h);
            io.pagesReady();
        }
        renderer.draw(engine, w, h);
    }
    io.present();
}

}  // namespace jl
