// The engine's core: the current engine, fault containment, lifecycle calls and the frame loop.
// The object tree, scene loading, the scheduler, input dispatch and the type registry are in the
// engine_*.cpp files beside it.
#include "engine/engine.h"

#include "engine/settings_store.h"
#include "engine/ui.h"

namespace jl {

namespace {
// The engine that current() returns; not owned. Each engine remembers the one it displaced.
Engine* g_current = nullptr;
}  // namespace

struct EngineAccess {};

Engine::Engine()
    : kept_(std::make_unique<Scene>()),
      store_(std::make_unique<MemoryStore>()),
      host_(std::make_shared<RecordingHost>()),
      web_(std::make_shared<FakeWebRequests>()),
      fonts_(std::make_shared<SimpleFontMetrics>()) {
    kept_->name = "DontDestroyOnLoad";
    kept_->kept = true;
    previous_ = g_current;
    g_current = this;
}

Engine::~Engine() {
    // Tear down like a quit: every object gets its disabled and destroyed calls.
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->roots.size(); ++i) destroyNow(*s->roots[i]);
    // Teardown callbacks run while this engine's services and extensions still exist, which is why
    // those containers are cleared only afterwards.
    for (size_t i = 0; i < kept_->roots.size(); ++i) destroyNow(*kept_->roots[i]);
    for (auto& r : routines_) {
        r->done = true;
        r->destroyFrame();
    }
    routines_.clear();
    invocations_.clear();
    scenes_.clear();
    kept_->roots.clear();
    extensions_.clear();
    // An engine that is no longer the current one leaves the pointer alone, so a newer engine
    // stays in force.
    if (g_current == this) g_current = previous_;
}

Engine& Engine::current() {
    if (!g_current) throw NullReference("no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

// ---------------------------------------------------------------- fault containment

bool Engine::guarded(const char* what, const Component* c, const std::function<void()>& fn) {
    auto where = [c] {
        return c ? std::string(c->typeName()) + " on " + (c->gameObject() ? c->gameObject()->path() : std::string("?"))
                 : std::string("callback");
    };
    try {
        fn();
        return true;
    } catch (const NullReference& e) {
        Log::error(format("NullReferenceException: {0} ({1}, {2})", e.what(), where(), what));
    } catch (const std::exception& e) {
        Log::error(format("Exception: {0} ({1}, {2})", e.what(), where(), what));
    } catch (...) {
        // Not a std::exception (a thrown number or string): contained like the others, not a crash.
        Log::error(format("Exception: an unknown exception ({0}, {1})", where(), what));
    }
    return false;
}

// ---------------------------------------------------------------- lifecycle

namespace {
// Counts lifecycle changes in every engine (a component may be refreshed through another engine
// than its own): while it stands still, no component can have become ready to start.
unsigned long long g_lifecycleChanges = 0;
}  // namespace

// Compares the state already notified with the state the object now implies, and makes the calls
// that close the gap: created once, then enabled or disabled on each change. Each flag is set
// before its callback, so a refresh triggered from inside it does not repeat the call.
void Engine::refresh(Component& c) {
    ++g_lifecycleChanges;
    if (c.destroyed_ || !c.object_) return;
    Object& o = *c.object_;
    // Depends on the object alone: disabling just the component does not cancel its routines here.
    if (!o.activeInHierarchy()) cancelRoutinesOf(c);
    if (!c.created_ && !c.tearingDown_ && o.activeInHierarchy()) {
        c.created_ = true;
        guarded("created", &c, [&] { c.onCreated(); });
    }
    // Worked out after onCreated, because that callback may itself have disabled the component or
    // its object.
    bool should = c.created_ && c.isActiveAndEnabled();
    if (should && !c.enabledNotified_) {
        c.enabledNotified_ = true;
        guarded("enabled", &c, [&] { c.onEnabled(); });
    } else if (!should && c.enabledNotified_) {
        c.enabledNotified_ = false;
        guarded("disabled", &c, [&] { c.onDisabled(); });
    }
}

// ---------------------------------------------------------------- frame

void Engine::tick() { beginFrame(step_, true); }
void Engine::tick(float dt) { beginFrame(dt, false); }

void Engine::runSeconds(double seconds) {
    // The slack keeps rounding in the summed time from costing an extra frame.
    double until = time_ + seconds - kEps;
    while (time_ < until) tick();
}

void Engine::beginFrame(float dt, bool fixed) {
    inFrame_ = true;
    ++frame_;
    dt_ = dt;
    // Multiplying avoids the rounding that repeated addition would build up. It also means a fixed
    // frame sets time from the frame count alone, whatever earlier variable frames added.
    if (fixed) time_ = static_cast<double>(frame_) * static_cast<double>(step_);
    else time_ += dt;
    runStarts();
    runInput();
    runUpdates();
    runRoutines();
    runInvocations();
    for (size_t i = 0; i < hooks_[static_cast<int>(Hook::Tweens)].size(); ++i) hooks_[static_cast<int>(Hook::Tweens)][i]();
    endOfFrame();
    inFrame_ = false;
}

// Lists parents before their children. With forStart it picks created components that have not
// started, otherwise only started ones, so no component is updated before its start.
void Engine::collectTreeOrder(std::vector<Component*>& out, bool forStart) {
    out.clear();
    // Below an active object a child is active when it is shown and not destroyed: no walk up per object.
    auto visit = [&](auto& self, const Object& o) -> void {
        for (auto& c : o.components_)
            if (c->enabled_ && c->created_ && !c->tearingDown_ && (forStart ? !c->started_ : c->started_))
                out.push_back(c.get());
        for (size_t i = 0; i < o.children_.size(); ++i)
            if (const Object& child = *o.children_[i]; child.activeSelf_ && !child.destroyed_) self(self, child);
    };
    forEachRoot([&](Object& r) {
        if (r.activeInHierarchy()) visit(visit, r);
        return true;
    });
}

void Engine::runStarts() {
    // Skips the tree walk while no lifecycle change has happened since the last gathering.
    if (startsSeen_ == g_lifecycleChanges) return;
    // Recorded before the callbacks run, so a change made by an onStart is noticed on the next
    // frame.
    startsSeen_ = g_lifecycleChanges;
    collectTreeOrder(scratch_, true);
    if (scratch_.empty()) return;
    auto list = scratch_;
    for (Component* c : list) {
        // Checked again because an earlier callback in this list may have disabled a later
        // component.
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        guarded("start", c, [&] { c->onStart(); });
    }
}

void Engine::runUpdates() {
    collectTreeOrder(scratch_, false);
    // Moved out so that a gathering during the callbacks cannot alter the list being walked; it is
    // handed back at the end to reuse its storage.
    auto list = std::move(scratch_);
    for (Component* c : list) {
        if (!c->isActiveAndEnabled()) continue;
        try {
            c->onUpdate();
        } catch (...) {
            // Rethrows the active exception inside guarded for the usual logging. The normal path
            // thus needs no std::function, and a logged fault does not stop the remaining updates.
            guarded("update", c, [] { throw; });
        }
    }
    scratch_ = std::move(list);
}

void Engine::endOfFrame() {
    // Objects queued for destruction go before a pending load is applied.
    applyDestroys();
    if (pendingLoad_ >= 0) {
        // A plain load has no pendingAsync_ and applies at once; an asynchronous one waits for
        // both its ready frame and permission to activate.
        if (!pendingAsync_ || (frame_ >= asyncReadyFrame_ && pendingAsync_->allowSceneActivation)) {
            applyPendingLoad();
        } else if (pendingAsync_) {
            pendingAsync_->progress = 0.9f;
        }
    }
    for (size_t i = 0; i < hooks_[static_cast<int>(Hook::EndOfFrame)].size(); ++i) hooks_[static_cast<int>(Hook::EndOfFrame)][i]();
    // Runs last so that it covers a scene just loaded and whatever the hooks changed.
    layoutAll();
}

// ---------------------------------------------------------------- services

SettingsStore& Engine::store() { return *store_; }
void Engine::setStore(std::unique_ptr<SettingsStore> s) {
    // Null is ignored, so store() has an object to return.
    if (s) store_ = std::move(s);
}

}  // namespace jl
