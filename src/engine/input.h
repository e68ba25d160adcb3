// Keyboard and pointer input as the frame loop applies it (step 3). Front-ends and the driver queue
// raw events; components read key states and receive pointer events through the handler interfaces.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <string_view>

#include "engine/math.h"
#include "engine/object.h"

namespace jl {

enum class Key {
    None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Space, Return, Escape, Backspace, Tab, Left, Right, Up, Down,
    Count
};
Key keyFromName(std::string_view name);  // "Z", "Space", "Return", "0"; Key::None when unknown
const char* keyName(Key k);

class Input {
public:
    // Went down in this frame / is held (from the down frame to the frame before the up frame) /
    // went up in this frame.
    bool getKeyDown(Key k) const { return state(k).down; }
    bool getKey(Key k) const { return state(k).held; }
    bool getKeyUp(Key k) const { return state(k).up; }

    Vec2 pointerPosition() const { return pointerPos_; }
    bool pointerPressed() const { return pressed_; }
    Object* pressedObject() const { return press_.get(); }
    // Called as each pointer-down is delivered, with what it went down on (null: nothing), before
    // its handlers run: a tap quicker than a frame, or one whose click loads another scene, is
    // still seen (the front-ends' tap sound).
    std::function<void(Object* pressed)> onPress;
    // Pointer-downs delivered so far: a reader that keeps the last count sees every touch, a tap
    // quicker than a frame included, without taking the front-ends' press hook.
    long long pressCount() const { return presses_; }

    // Queued by front-ends; applied at the next frame's input step, in order.
    void queueKeyDown(Key k);
    void queueKeyUp(Key k);
    // A down at a world point: delivered to the topmost handler object under it, or, when target is
    // given, to target or its nearest ancestor that has a handler.
    void queuePointerDown(Vec2 worldPos, Object* target = nullptr);
    void queuePointerMove(Vec2 worldPos);
    void queuePointerUp(Vec2 worldPos);
    // A mouse wheel at a world point, in notches (dy > 0 scrolls on: down a list, towards its end).
    // It goes to the nearest scroll handler at or above the topmost handler object under the point.
    void queueWheel(Vec2 worldPos, float dy);

    // How far (world units) a pointer pressed on something that does not drag must move before the
    // drag is handed to the nearest ancestor that does (a button in a scroll view): the button's
    // press is then cancelled and it gives no click. Below it a finger's wobble still clicks.
    float dragThreshold = 10;

private:
    friend class Engine;
    struct KeyState { bool down = false, held = false, up = false; };
    struct Event {
        enum Kind { KeyDown, KeyUp, PDown, PMove, PUp, Wheel } kind;
        Key key = Key::None;
        Vec2 pos;
        Ref<Object> target;
        float amount = 0;  // a wheel's notches
    };
    const KeyState& state(Key k) const { return keys_[static_cast<size_t>(k)]; }
    std::array<KeyState, static_cast<size_t>(Key::Count)> keys_{};
    std::deque<Event> queue_;
    Vec2 pointerPos_;
    bool pressed_ = false;
    bool dragging_ = false;
    Vec2 pressPos_;
    Ref<Object> press_;
    Ref<Object> drag_;        // what takes the drag: press_ itself, or the ancestor it is handed to
    bool handedOver_ = false;  // press_ was cancelled and drag_ (an ancestor) drags
    long long presses_ = 0;
};

}  // namespace jl
