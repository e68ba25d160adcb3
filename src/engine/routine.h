// Timed routines: C++20 coroutines started on a component and resumed by the frame loop (step 5).
//
//   Routine Fader::fade() {
//       co_await WaitSeconds(0.5f);          // game time; resumes in the first frame at least 0.5 s on
//       co_await WaitFrame();                // the next frame
//       co_await WaitUntil([&] { return done; });  // checked once a frame; no wait if it already holds
//       co_await WaitRoutine(other);         // until another routine (a named handle) has ended
//   }
//   startRoutine(fade());
//
// A routine runs at once up to its first wait. It ends when it returns, when its component's object
// stops being active in the hierarchy, or when the component is destroyed; disabling the component
// alone does not end it. A wait never resumes in the frame in which it began. A fault inside a step
// (NullReference or any std::exception) is logged and ends the routine; routines waiting for it go on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/coro.h"

namespace jl {

class Component;

struct RoutineState {
    enum class Wait { None, Seconds, Frame, Until, Routine };
    co::coroutine_handle<> handle;
    Component* owner = nullptr;     // valid while ownerToken is alive
    std::weak_ptr<void> ownerToken;
    Wait wait = Wait::None;
    double resumeAt = 0;            // Seconds
    long long waitFrame = 0;        // the frame in which the wait began
    std::function<bool()> until;    // Until
    std::weak_ptr<RoutineState> other;  // Routine
    bool running = false;           // inside resume()
    bool done = false;              // returned, failed or stopped
    bool stopped = false;
    std::exception_ptr error;
    void destroyFrame();
};

class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : s_(std::move(s)) {}
    bool valid() const { return !s_.expired(); }
    // True once the routine returned, failed or was stopped (and for an empty handle).
    bool isDone() const {
        auto s = s_.lock();
        return !s || s->done;
    }
    std::weak_ptr<RoutineState> state() const { return s_; }
    bool operator==(const RoutineHandle& o) const { return s_.lock() == o.s_.lock(); }

private:
    std::weak_ptr<RoutineState> s_;
};

class Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();
        Routine get_return_object() {
            state->handle = co::coroutine_handle<promise_type>::from_promise(*this);
            return Routine(state);
        }
        co::suspend_always initial_suspend() noexcept { return {}; }
        co::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }
    };
    Routine(Routine&& o) noexcept : state_(std::move(o.state_)) {}
    Routine& operator=(Routine&&) = delete;
    Routine(const Routine&) = delete;
    ~Routine();  // a routine never started is destroyed with its frame
    std::shared_ptr<RoutineState> release() { return std::move(state_); }

private:
    explicit Routine(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    std::shared_ptr<RoutineState> state_;
};

namespace detail {
double routineNow();
long long routineFrame();
}  // namespace detail

// g++ 12 destroys a temporary with non-trivial members that appears in a co_await expression twice
// (a braced aggregate awaitable, a lambda capturing a shared pointer, a handle returned by a call).
// The awaitables below have constructors and refuse such temporaries at compile time.
struct WaitSeconds {
    explicit WaitSeconds(float s) : seconds(s) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(co::coroutine_handle<P> h) const {
        auto& s = *h.promise().state;
        s.wait = RoutineState::Wait::Seconds;
        s.resumeAt = detail::routineNow() + seconds;
        s.waitFrame = detail::routineFrame();
    }
    void await_resume() const noexcept {}
};

struct WaitFrame {
    WaitFrame() {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(co::coroutine_handle<P> h) const {
        auto& s = *h.promise().state;
        s.wait = RoutineState::Wait::Frame;
        s.waitFrame = detail::routineFrame();
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    // Takes a named condition, or a temporary whose destruction is trivial (a lambda capturing only
    // references or pointers): g++ 12 destroys a temporary with non-trivial members that appears in a
    // co_await expression twice, so such a temporary is refused at compile time.
    template <class F>
    explicit WaitUntil(F&& c) : condition(std::forward<F>(c)) {
        static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_reference_t<F>>,
                      "name the condition in a local variable first (g++ 12 co_await temporary bug)");
    }
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <class P>
    void await_suspend(co::coroutine_handle<P> h) {
        auto& s = *h.promise().state;
        s.wait = RoutineState::Wait::Until;
        s.until = std::move(condition);
        s.waitFrame = detail::routineFrame();
    }
    void await_resume() const noexcept {}
};

struct WaitRoutine {
    // A named handle only, for the same g++ 12 reason as WaitUntil.
    template <class H>
    explicit WaitRoutine(H&& r) : routine(r) {
        static_assert(std::is_lvalue_reference_v<H>, "keep the routine's handle in a local variable first");
    }
    RoutineHandle routine;
    bool await_ready() const { return routine.isDone(); }
    template <class P>
    void await_suspend(co::coroutine_handle<P> h) {
        auto& s = *h.promise().state;
        s.wait = RoutineState::Wait::Routine;
        s.other = routine.state();
        s.waitFrame = detail::routineFrame();
    }
    void await_resume() const noexcept {}
};

}  // namespace jl
