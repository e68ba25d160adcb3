// The front-ends' pointer handling: window (or page) positions to world points, a drag threshold
// before the first move, and one pointer at a time (the first finger, or the mouse). The page's
// script hands its pointer events straight to this one.
#pragma once

#include <functional>
#include <vector>

#include "engine/math.h"

namespace jl {

class Input;

class PointerFilter {
public:
    static constexpr float kDragThreshold = 6;  // window (page) pixels
    // Each returns the events to queue, in order (world positions).
    struct Out {
        enum Kind { Down, Move, Up } kind;
        Vec2 world;
    };
    std::vector<Out> down(Vec2 windowPos, Vec2 world, int pointer);
    std::vector<Out> move(Vec2 windowPos, Vec2 world, int pointer);
    std::vector<Out> up(Vec2 world, int pointer);
    // The pointer went away without a release (a cancelled touch, the page hidden): the press ends
    // where it last was, as a release there would.
    std::vector<Out> cancel(int pointer);
    bool pressed() const { return pointer_ >= 0; }
    int pointer() const { return pointer_; }  // the one pressed, -1 when none

private:
    int pointer_ = -1;
    bool dragging_ = false;
    Vec2 pressWindow_, lastWorld_;
};

// Queues the filter's events as the game's input; a down that the front-end's own controls take
// (frontTakes: the advert panel, the mute button) goes no further.
void queuePointer(Input& input, const std::vector<PointerFilter::Out>& events, const std::function<bool(Vec2 world)>& frontTakes);

}  // namespace jl
