// The scheduler: routines and their waits, delayed and repeating calls.
#include "engine/engine.h"

#include <algorithm>

namespace jl {

// ---------------------------------------------------------------- routines

namespace detail {
// These give routine code the clock and frame counter of the current engine without it having to
// hold an Engine.
double routineNow() { return Engine::current().time(); }
long long routineFrame() { return Engine::current().frameCount(); }
}  // namespace detail

// The handle is cleared before destroy() because destroying the frame runs the destructors of its
// locals. If one of them gets back here, it finds no handle and the frame is not destroyed twice.
void RoutineState::destroyFrame() {
    if (handle) {
        auto h = handle;
        handle = {};
        h.destroy();
    }
}

Routine::~Routine() {
    if (state_) {
        // The local copy keeps the state alive until destroyFrame() returns, whatever the frame's
        // own destructors release.
        auto keep = state_;
        keep->destroyFrame();
    }
}

// Runs the routine's first step at once, before returning, so the handle may already refer to a
// finished routine. On an inactive or destroyed owner the frame is destroyed unrun and the handle
// is empty.
RoutineHandle Engine::startRoutineOn(Component& c, Routine r) {
    auto s = r.release();
    if (!s) return {};
    if (!c.object_ || !c.object_->activeInHierarchy() || c.isDestroyed()) {
        Log::error(format("Coroutine couldn't be started because the the game object '{0}' is inactive!",
                          c.object_ ? c.object_->name() : std::string("?")));
        s->destroyFrame();
        return {};
    }
    s->owner = &c;
    s->ownerToken = c.token();
    // Both lists are filled before the first step, so a step that stops all routines of its
    // component finds this one too.
    c.routines_.push_back(s);
    routines_.push_back(s);
    RoutineHandle h(s);
    resumeRoutine(s);
    return h;
}

// Runs one step, up to the next suspension. The wait is reset first, so the step has to set a new
// one: a routine left at None is never due again.
void Engine::resumeRoutine(const std::shared_ptr<RoutineState>& s) {
    s->running = true;
    s->wait = RoutineState::Wait::None;
    s->handle.resume();
    s->running = false;
    bool finished = !s->handle || s->handle.done();
    if (s->error) {
        try {
            std::rethrow_exception(s->error);
        } catch (...) {
            // The bare throw raises the exception being handled here once more, inside guarded(),
            // which then treats it like a failure of its own callback. The owner is passed as null
            // once its token has expired, since the pointer would dangle.
            guarded("routine", s->ownerToken.expired() ? nullptr : s->owner, [] { throw; });
        }
        s->error = nullptr;
        finished = true;
    }
    if (finished || s->stopped) {
        s->done = true;
        s->destroyFrame();
    }
}

void Engine::stopRoutine(const RoutineHandle& h) {
    auto s = h.state().lock();
    if (!s || s->done) return;
    s->done = s->stopped = true;
    // A routine that stops itself is still executing, and its frame must not be destroyed under
    // it. It is only marked here, and resumeRoutine() destroys the frame once the step returns.
    if (!s->running) s->destroyFrame();
}

void Engine::cancelRoutinesOf(Component& c) {
    if (c.routines_.empty()) return;
    // The list is moved out first because destroying a frame can run code that starts or stops
    // routines on this component, which would change the list during the loop.
    auto list = std::move(c.routines_);
    c.routines_.clear();
    for (auto& w : list)
        if (auto s = w.lock()) {
            if (s->done) continue;
            s->done = s->stopped = true;
            if (!s->running) s->destroyFrame();
        }
}

void Engine::runRoutines() {
    // The count is fixed up front: routines started during this pass are appended, have already
    // run their first step, and are first looked at in the next pass.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        // A copy of the pointer, not a reference into the vector, since a resumed step may start a
        // routine and make the vector reallocate.
        auto s = routines_[i];
        if (s->done) continue;
        if (s->ownerToken.expired()) {
            s->done = s->stopped = true;
            s->destroyFrame();
            continue;
        }
        bool due = false;
        switch (s->wait) {
            case RoutineState::Wait::None: due = false; break;
            // Needs a later frame as well as the time, so a zero-second wait set in frame 10
            // resumes in frame 11 at the earliest. kEps absorbs rounding in the summed time.
            case RoutineState::Wait::Seconds: due = frame_ > s->waitFrame && time_ >= s->resumeAt - kEps; break;
            case RoutineState::Wait::Frame: due = frame_ > s->waitFrame; break;
            case RoutineState::Wait::Until:
                if (frame_ > s->waitFrame) {
                    // A condition that throws ends its routine; otherwise it would fail again on
                    // every frame.
                    bool faulted = !guarded("routine condition", s->owner, [&] { due = s->until(); });
                    if (faulted) {
                        s->done = true;
                        s->destroyFrame();
                        continue;
                    }
                }
                break;
            case RoutineState::Wait::Routine: {
                auto o = s->other.lock();
                // An expired state counts as finished. If the other routine sits later in the list
                // and ends in this pass, the waiter notices in the next one.
                due = frame_ > s->waitFrame && (!o || o->done);
                break;
            }
        }
        if (due) resumeRoutine(s);
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& s) { return s->done; }), routines_.end());
}

// ---------------------------------------------------------------- delayed calls

void Engine::addInvocation(Invocation inv) { invocations_.push_back(std::make_shared<Invocation>(std::move(inv))); }

// Calls are only flagged here and removed at the end of runInvocations(), so a callback can cancel
// calls without shifting the list being walked.
void Engine::cancelInvocations(const Component& c, const std::string& name) {
    for (auto& i : invocations_)
        if (i->owner == &c && (name.empty() || i->name == name)) i->cancelled = true;
}

// A one-shot call is flagged before its function runs, so from inside that function it no longer
// counts as pending.
bool Engine::hasInvocation(const Component& c, const std::string& name) const {
    for (auto& i : invocations_)
        if (!i->cancelled && i->owner == &c && !i->ownerToken.expired() && (name.empty() || i->name == name)) return true;
    return false;
}

void Engine::runInvocations() {
    size_t n = invocations_.size();
    for (size_t k = 0; k < n; ++k) {
        auto inv = invocations_[k];
        if (inv->cancelled) continue;
        if (inv->ownerToken.expired()) {
            inv->cancelled = true;
            continue;
        }
        if (time_ < inv->due - kEps) continue;
        // Rescheduling comes before the call, so the callback can cancel its own repetition. A
        // negative period marks a one-shot. A late repeat catches up one call per pass: due at 1.0
        // with period 0.5 and time 2.3, it runs once and is due at 1.5, which the next pass finds
        // overdue. A zero period runs about once per pass.
        if (inv->period < 0) inv->cancelled = true;
        else inv->due += std::max(inv->period, 1e-9f);
        guarded("delayed call", inv->owner, inv->fn);
    }
    invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(), [](auto& i) { return i->cancelled; }),
                       invocations_.end());
}

}  // namespace jl
