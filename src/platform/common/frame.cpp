#include "platform/common/frame.h"

#include <algorithm>

#include "engine/engine.h"
#include "render/renderer.h"

namespace jl {

bool runFrame(Engine& engine, Renderer& renderer, FrameIo& io, float realSeconds, float timeScale) {
    if (!io.pollInput()) return false;
    engine.tick(std::clamp(realSeconds, 0.f, kLongestFrame) * timeScale);
    int w = 0, h = 0;
    io.drawableSize(&w, &h);
    if (w > 0 && h > 0) renderer.draw(engine, w, h);  // a minimised window, a canvas not laid out yet
    io.present();
    return true;
}

}  // namespace jl
