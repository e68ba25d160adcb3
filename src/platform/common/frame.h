// One frame of a front-end that draws, in the engine's order: the platform's input (queued for the
// tick's input step), the tick of the real frame time, the drawing, the present. Playing, scripts
// and benches all draw through drawFrame, so the first frame's work is the same on every path.
#pragma once

namespace jl {

class Engine;
class Renderer;

class FrameIo {
public:
    virtual ~FrameIo() = default;
    virtual bool pollInput() = 0;  // false: the player closed the game
    virtual void drawableSize(int* width, int* height) = 0;
    virtual void present() = 0;
    // Once, before the first frame is drawn, after its atlas pages went up (they decode side by
    // side): a front-end may hand back what the decoding left over.
    virtual void pagesReady() {}
};

// A stall (a hidden tab, dragging the window, a breakpoint) is one long frame, not a jump in the game.
inline constexpr float kLongestFrame = 0.1f;

// False, without a tick, once pollInput says the game was closed. timeScale: game seconds per real one.
bool runFrame(Engine& engine, Renderer& renderer, FrameIo& io, float realSeconds, float timeScale = 1);

// The drawing half of a frame (the tick done elsewhere, as the driver does its own): the first
// frame's pages side by side, the draw, the present.
void drawFrame(const Engine& engine, Renderer& renderer, FrameIo& io);

}  // namespace jl
