/*
 * Reduces raw pointer events to one press at a time and hands the result to the game's input. down
 * claims the pointer, move and up heed only that one, and up or cancel frees it for the next.
 */
#include "platform/common/pointer_filter.h"

#include "engine/input.h"

namespace jl {

std::vector<PointerFilter::Out> PointerFilter::down(Vec2 windowPos, Vec2 world, int pointer) {
    if (pointer_ >= 0) return {};  // one pointer at a time
    pointer_ = pointer;
    dragging_ = false;
    pressWindow_ = windowPos;
    lastWorld_ = world;
    return {{Out::Down, world}};
}

std::vector<PointerFilter::Out> PointerFilter::move(Vec2 windowPos, Vec2 world, int pointer) {
    if (pointer != pointer_) return {};
    // Kept even for a wobble that is held back, so cancel ends the press at the latest point.
    lastWorld_ = world;
    // A hand that wobbles while tapping is still a tap.
    if (!dragging_ && (windowPos - pressWindow_).length() < kDragThreshold) return {};
    // Stays set until the release, so a drag that returns to its start still reports moves.
    dragging_ = true;
    return {{Out::Move, world}};
}

std::vector<PointerFilter::Out> PointerFilter::up(Vec2 world, int pointer) {
    // The first test keeps an id of -1 from matching the idle state.
    if (pointer_ < 0 || pointer != pointer_) return {};
    pointer_ = -1;
    std::vector<Out> out;
    if (dragging_) out.push_back({Out::Move, world});  // the drag ends where the pointer lifted
    out.push_back({Out::Up, world});
    dragging_ = false;
    return out;
}

std::vector<PointerFilter::Out> PointerFilter::cancel(int pointer) { return up(lastWorld_, pointer); }

void queuePointer(Input& input, const std::vector<PointerFilter::Out>& events, const std::function<bool(Vec2 world)>& frontTakes) {
    for (auto& e : events) {
        if (e.kind == PointerFilter::Out::Down) {
            // Only a Down is offered to frontTakes; an empty function lets each one through.
            if (frontTakes && frontTakes(e.world)) continue;
            input.queuePointerDown(e.world);
        } else if (e.kind == PointerFilter::Out::Move) {
            input.queuePointerMove(e.world);
        } else {
            input.queuePointerUp(e.world);
        }
    }
}

}  // namespace jl
