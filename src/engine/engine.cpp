#include "engine/engine.h"

#include "engine/modal_panel.h"

#include <algorithm>
#include <cctype>

#include "engine/object_path.h"
#include "engine/settings_store.h"
#include "engine/ui.h"

namespace jl {

namespace {
Engine* g_current = nullptr;
constexpr double kEps = 1e-6;
}  // namespace

struct EngineAccess {};

namespace detail {
double routineNow() { return Engine::current().time(); }
long long routineFrame() { return Engine::current().frameCount(); }
}  // namespace detail

void RoutineState::destroyFrame() {
    if (handle) {
        auto h = handle;
        handle = {};
        h.destroy();
    }
}

Routine::~Routine() {
    if (state_) {
        auto keep = state_;
        keep->destroyFrame();
    }
}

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
    if (g_current == this) g_current = previous_;
}

Engine& Engine::current() {
    if (!g_current) throw NullReference("no engine is running");
    return *g_current;
}
Engine* Engine::currentOrNull() { return g_current; }

// ---------------------------------------------------------------- fault containment

bool Engine::guarded(const char* what, const Component* c, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const NullReference& e) {
        std::string where = c ? std::string(c->typeName()) + " on " +
                                    (c->gameObject() ? c->gameObject()->path() : std::string("?"))
                              : std::string("callback");
        Log::error(format("NullReferenceException: {0} ({1}, {2})", e.what(), where, what));
    } catch (const std::exception& e) {
        std::string where = c ? std::string(c->typeName()) + " on " +
                                    (c->gameObject() ? c->gameObject()->path() : std::string("?"))
                              : std::string("callback");
        Log::error(format("Exception: {0} ({1}, {2})", e.what(), where, what));
    }
    return false;
}

// ---------------------------------------------------------------- lifecycle

namespace {
// Counts lifecycle changes in every engine (a component may be refreshed through another engine
// than its own): while it stands still, no component can have become ready to start.
unsigned long long g_lifecycleChanges = 0;
}  // namespace

void Engine::refresh(Component& c) {
    ++g_lifecycleChanges;
    if (c.destroyed_ || !c.object_) return;
    Object& o = *c.object_;
    if (!o.activeInHierarchy()) cancelRoutinesOf(c);
    if (!c.created_ && !c.tearingDown_ && o.activeInHierarchy()) {
        c.created_ = true;
        guarded("created", &c, [&] { c.onCreated(); });
    }
    bool should = c.created_ && c.isActiveAndEnabled();
    if (should && !c.enabledNotified_) {
        c.enabledNotified_ = true;
        guarded("enabled", &c, [&] { c.onEnabled(); });
    } else if (!should && c.enabledNotified_) {
        c.enabledNotified_ = false;
        guarded("disabled", &c, [&] { c.onDisabled(); });
    }
}

// ---------------------------------------------------------------- objects

void Engine::attachRoot(std::unique_ptr<Object> o, Scene* scene) {
    if (!scene) {
        if (scenes_.empty()) {
            auto s = std::make_unique<Scene>();
            s->name = "Untitled";
            scenes_.push_back(std::move(s));
        }
        scene = active_ ? active_ : scenes_.back().get();
        if (!active_) active_ = scene;
    }
    o->parent_ = nullptr;
    o->scene_ = scene;
    o->rect_.setParentRect(nullptr);
    scene->roots.push_back(std::move(o));
}

std::unique_ptr<Object> Engine::detach(Object& o) {
    std::vector<std::unique_ptr<Object>>* list = nullptr;
    if (o.parent_) list = &o.parent_->children_;
    else if (o.scene_) list = &o.scene_->roots;
    std::unique_ptr<Object> out;
    if (list) {
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].get() == &o) {
                out = std::move((*list)[i]);
                list->erase(list->begin() + static_cast<long>(i));
                break;
            }
    }
    o.parent_ = nullptr;
    o.scene_ = nullptr;
    return out;
}

Object* Engine::createObject(std::string name, Object* parent) {
    auto o = std::make_unique<Object>(std::move(name));
    Object* raw = o.get();
    if (parent) {
        raw->parent_ = parent;
        raw->rect_.setParentRect(&parent->rect_);
        parent->children_.push_back(std::move(o));
    } else {
        attachRoot(std::move(o), active_);
    }
    return raw;
}

void Engine::destroy(Object* o) {
    if (!o || o->destroyPending_ || o->destroyed_ || !o->alive()) return;
    o->destroyPending_ = true;
    destroyQueue_.push_back(o);
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyPending_ || c->destroyed_ || !c->alive()) return;
    c->destroyPending_ = true;
    destroyComponentQueue_.push_back(c);
}

void Engine::destroyNow(Component& c) {
    if (c.destroyed_) return;
    c.tearingDown_ = true;
    if (c.enabledNotified_) {
        c.enabledNotified_ = false;
        guarded("disabled", &c, [&] { c.onDisabled(); });
    }
    cancelRoutinesOf(c);
    cancelInvocations(c, {});
    if (c.created_) guarded("destroyed", &c, [&] { c.onDestroyed(); });
    c.destroyed_ = true;
    c.expireToken();
}

void Engine::destroyNow(Object& root) {
    if (root.destroyed_) return;
    std::vector<Object*> all;
    root.walk([&](const Object& o) {
        all.push_back(const_cast<Object*>(&o));
        return true;
    });
    for (auto* o : all) {
        o->destroyPending_ = true;
        for (auto& c : o->components_) c->tearingDown_ = true;
    }
    for (auto* o : all)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            auto& c = *o->components_[i];
            if (c.enabledNotified_) {
                c.enabledNotified_ = false;
                guarded("disabled", &c, [&] { c.onDisabled(); });
            }
        }
    for (auto* o : all) {
        for (size_t i = 0; i < o->components_.size(); ++i) destroyNow(*o->components_[i]);
        o->destroyed_ = true;
        o->expireToken();
    }
    auto owned = detach(root);  // freed here
}

void Engine::applyDestroys() {
    for (int guard = 0; guard < 64 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty()); ++guard) {
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) {
                Object* o = c->object_;
                destroyNow(*c);
                auto& list = o->components_;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].get() == c) {
                        list.erase(list.begin() + static_cast<long>(i));
                        break;
                    }
            }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (Object* o = r.get()) destroyNow(*o);
    }
}

Object* Engine::instantiate(const Object& original, Object* parent) {
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    std::function<std::unique_ptr<Object>(const Object&)> copyTree = [&](const Object& src) {
        auto o = std::make_unique<Object>(src.name_);
        o->activeSelf_ = src.activeSelf_;
        o->rect_ = src.rect_;
        o->rect_.setParentRect(nullptr);
        map.objects[&src] = o.get();
        for (auto& c : src.components_) {
            if (c->destroyed_) continue;
            const ComponentType* t = type(c->typeName());
            if (!t || !t->create) {
                Log::error(format("Cannot copy component {0} of {1}: its type is not registered", c->typeName(), src.path()));
                continue;
            }
            auto copy = t->create();
            copy->object_ = o.get();
            copy->enabled_ = c->enabled_;
            map.components[c.get()] = copy.get();
            pairs.emplace_back(c.get(), copy.get());
            o->components_.push_back(std::move(copy));
        }
        for (auto& ch : src.children_) {
            if (ch->destroyed_) continue;
            auto cc = copyTree(*ch);
            cc->parent_ = o.get();
            cc->rect_.setParentRect(&o->rect_);
            o->children_.push_back(std::move(cc));
        }
        return o;
    };
    auto copy = copyTree(original);
    for (auto& [from, to] : pairs) {
        const ComponentType* t = type(from->typeName());
        if (t && t->copy) t->copy(*from, *to, map);
    }
    Object* raw = copy.get();
    if (parent) {
        raw->parent_ = parent;
        raw->rect_.setParentRect(&parent->rect_);
        parent->children_.push_back(std::move(copy));
    } else {
        attachRoot(std::move(copy), active_);
    }
    raw->refreshSubtree();
    return raw;
}

void Engine::keepAcrossLoads(Object* o) {
    if (!o) return;
    if (o->parent_) {
        Log::warning(format("keepAcrossLoads only works for root objects; '{0}' is not one", o->path()));
        return;
    }
    if (o->scene_ == kept_.get()) return;
    auto owned = detach(*o);
    if (!owned) return;
    attachRoot(std::move(owned), kept_.get());
}

Object* Engine::findActiveObject(std::string_view name) const {
    Object* found = nullptr;
    forEachRoot([&](Object& r) {
        r.walk([&](const Object& o) {
            if (found || !o.activeInHierarchy()) return false;
            if (o.name() == name) found = const_cast<Object*>(&o);
            return !found;
        });
        return !found;
    });
    return found;
}

Object* Engine::findByPath(std::string_view text) const {
    auto path = parseObjectPath(text);
    if (!path || path->anchor != ObjectPath::Anchor::Root) return nullptr;
    Object* cur = nullptr;
    forEachRoot([&](Object& r) {
        if (!r.isDestroyed() && r.name() == path->names[0]) cur = &r;
        return !cur;
    });
    for (size_t k = 1; cur && k < path->names.size(); ++k) {
        const std::string& part = path->names[k];
        Object* next = nullptr;
        for (int i = 0; i < cur->childCount(); ++i)
            if (cur->child(i)->name() == part && !cur->child(i)->isDestroyed()) {
                next = cur->child(i);
                break;
            }
        // A child's index when no child has that name; longer digit runs are no index of a child.
        if (!next && part.size() <= 9 && std::all_of(part.begin(), part.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
            next = cur->child(std::stoi(part));
        cur = next;
    }
    return cur;
}

// ---------------------------------------------------------------- scenes

int Engine::registerScene(std::string name, SceneBuilder builder) {
    for (size_t i = 0; i < registry_.size(); ++i)
        if (registry_[i].first == name) {
            registry_[i].second = std::move(builder);
            return static_cast<int>(i);
        }
    registry_.emplace_back(std::move(name), std::move(builder));
    return static_cast<int>(registry_.size() - 1);
}

int Engine::sceneIndex(const std::string& name) const {
    for (size_t i = 0; i < registry_.size(); ++i)
        if (registry_[i].first == name) return static_cast<int>(i);
    return -1;
}

const std::string& Engine::sceneName(int index) const {
    static const std::string empty;
    if (index < 0 || index >= sceneCount()) return empty;
    return registry_[static_cast<size_t>(index)].first;
}

bool Engine::loadScene(const std::string& name) {
    int idx = sceneIndex(name);
    if (idx < 0) {
        Log::error(format("Scene '{0}' couldn't be loaded because it is not in the build's scene list", name));
        return false;
    }
    return loadScene(idx);
}

bool Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        Log::error(format("Scene with build index {0} couldn't be loaded: the build has {1} scenes", buildIndex, sceneCount()));
        return false;
    }
    pendingLoad_ = buildIndex;
    if (pendingAsync_) pendingAsync_->progress = 0;  // superseded; it never completes
    pendingAsync_ = nullptr;
    return true;
}

std::shared_ptr<AsyncLoad> Engine::loadSceneAsync(const std::string& name) {
    int idx = sceneIndex(name);
    if (idx < 0) {
        Log::error(format("Scene '{0}' couldn't be loaded because it is not in the build's scene list", name));
        return nullptr;
    }
    return loadSceneAsync(idx);
}

std::shared_ptr<AsyncLoad> Engine::loadSceneAsync(int buildIndex) {
    if (!loadScene(buildIndex)) return nullptr;
    pendingAsync_ = std::make_shared<AsyncLoad>();
    // At the end of the frame after the one it was asked in (between frames: the next one).
    asyncReadyFrame_ = (inFrame_ ? frame_ : frame_ + 1) + 1;
    return pendingAsync_;
}

bool Engine::buildScene(int index) {
    auto s = std::make_unique<Scene>();
    s->name = registry_[static_cast<size_t>(index)].first;
    s->buildIndex = index;
    s->staging = true;
    Scene* raw = s.get();
    scenes_.push_back(std::move(s));
    active_ = raw;
    bool ok = false;
    try {
        ok = registry_[static_cast<size_t>(index)].second(*this, *raw);
    } catch (const std::exception& e) {
        Log::error(format("Scene '{0}' failed to build: {1}", raw->name, e.what()));
        ok = false;
    }
    if (!ok) {
        // A scene that failed to build is left empty rather than half made.
        raw->roots.clear();
    }
    raw->staging = false;
    // A root may move itself to the kept objects (or destroy itself) while it is activated, so the
    // list is taken first.
    std::vector<Ref<Object>> roots;
    for (auto& r : raw->roots) roots.emplace_back(r.get());
    for (auto& r : roots)
        if (Object* o = r.get()) o->refreshSubtree();
    applyDestroys();
    return ok;
}

void Engine::applyPendingLoad() {
    int idx = pendingLoad_;
    pendingLoad_ = -1;
    auto async = std::move(pendingAsync_);
    pendingAsync_ = nullptr;
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->roots.size(); ++i) destroyNow(*s->roots[i]);
    for (auto& s : scenes_)
        while (!s->roots.empty()) destroyNow(*s->roots.front());
    scenes_.clear();
    active_ = nullptr;
    applyDestroys();
    buildScene(idx);
    if (async) {
        async->progress = 1;
        async->isDone = true;
    }
}

bool Engine::loadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        Log::error(format("Scene with build index {0} couldn't be loaded: the build has {1} scenes", buildIndex, sceneCount()));
        return false;
    }
    pendingLoad_ = buildIndex;
    pendingAsync_ = nullptr;
    applyPendingLoad();
    return true;
}

// ---------------------------------------------------------------- frame

void Engine::tick() { beginFrame(step_, true); }
void Engine::tick(float dt) { beginFrame(dt, false); }

void Engine::runSeconds(double seconds) {
    double until = time_ + seconds - kEps;
    while (time_ < until) tick();
}

void Engine::beginFrame(float dt, bool fixed) {
    inFrame_ = true;
    ++frame_;
    dt_ = dt;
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
    if (startsSeen_ == g_lifecycleChanges) return;
    startsSeen_ = g_lifecycleChanges;
    collectTreeOrder(scratch_, true);
    if (scratch_.empty()) return;
    auto list = scratch_;
    for (Component* c : list) {
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        guarded("start", c, [&] { c->onStart(); });
    }
}

void Engine::runUpdates() {
    collectTreeOrder(scratch_, false);
    auto list = std::move(scratch_);
    for (Component* c : list) {
        if (!c->isActiveAndEnabled()) continue;
        try {
            c->onUpdate();
        } catch (...) {
            guarded("update", c, [] { throw; });
        }
    }
    scratch_ = std::move(list);
}

void Engine::endOfFrame() {
    applyDestroys();
    if (pendingLoad_ >= 0) {
        if (!pendingAsync_ || (frame_ >= asyncReadyFrame_ && pendingAsync_->allowSceneActivation)) {
            applyPendingLoad();
        } else if (pendingAsync_) {
            pendingAsync_->progress = 0.9f;
        }
    }
    for (size_t i = 0; i < hooks_[static_cast<int>(Hook::EndOfFrame)].size(); ++i) hooks_[static_cast<int>(Hook::EndOfFrame)][i]();
    layoutAll();
}

// ---------------------------------------------------------------- routines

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
    c.routines_.push_back(s);
    routines_.push_back(s);
    RoutineHandle h(s);
    resumeRoutine(s);
    return h;
}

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
    if (!s->running) s->destroyFrame();
}

void Engine::cancelRoutinesOf(Component& c) {
    if (c.routines_.empty()) return;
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
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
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
            case RoutineState::Wait::Seconds: due = frame_ > s->waitFrame && time_ >= s->resumeAt - kEps; break;
            case RoutineState::Wait::Frame: due = frame_ > s->waitFrame; break;
            case RoutineState::Wait::Until:
                if (frame_ > s->waitFrame) {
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

void Engine::cancelInvocations(const Component& c, const std::string& name) {
    for (auto& i : invocations_)
        if (i->owner == &c && (name.empty() || i->name == name)) i->cancelled = true;
}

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
        if (inv->period < 0) inv->cancelled = true;
        else inv->due += std::max(inv->period, 1e-9f);
        guarded("delayed call", inv->owner, inv->fn);
    }
    invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(), [](auto& i) { return i->cancelled; }),
                       invocations_.end());
}

// ---------------------------------------------------------------- input and messages

void Engine::postMessage(std::string objectName, std::string method, std::string arg) {
    messages_.push_back({std::move(objectName), std::move(method), std::move(arg), nullptr});
}

void Engine::postMainThread(std::function<void()> fn) { messages_.push_back({{}, {}, {}, std::move(fn)}); }

namespace {
// Whether s is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}
// A name from outside as a log line shows it: at most 64 bytes, control characters and bytes of
// text that is not UTF-8 as \xNN.
std::string shownName(std::string_view s) {
    constexpr size_t kShown = 64;
    static constexpr char hex[] = "0123456789abcdef";
    bool utf8 = isUtf8(s);
    size_t n = std::min(s.size(), kShown);
    if (utf8)
        while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // whole characters
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (n < s.size()) out += "…";
    return out;
}
}  // namespace

bool Engine::sendMessageNow(const std::string& objectName, const std::string& method, const std::string& arg) {
    // The host reaches only its own callbacks; whatever else arrives is logged and dropped untouched.
    auto refuse = [&](const std::string& why) {
        Log::warning(format("Refused the host message {0} to '{1}': {2}", shownName(method), shownName(objectName), why));
        return false;
    };
    if (arg.size() > kMaxMessageText) return refuse(format("its text is longer than {0} bytes", kMaxMessageText));
    if (!isUtf8(arg)) return refuse("its text is not UTF-8");
    Object* o = findActiveObject(objectName);
    if (!o) return refuse("no active object has that name");
    if (!dispatcher_) return refuse("nothing takes messages");
    bool ok = false;
    bool ran = guarded("message", nullptr, [&] { ok = dispatcher_(*o, method, arg); });
    if (!ran) return false;  // the fault is logged already
    return ok ? true : refuse("it is not a host callback of that object");
}

void Engine::runInput() {
    for (auto& k : input_.keys_) k.down = k.up = false;
    auto events = std::move(input_.queue_);
    input_.queue_.clear();
    for (auto& e : events) {
        auto& ks = input_.keys_[static_cast<size_t>(e.key)];
        switch (e.kind) {
            case Input::Event::KeyDown:
                if (!ks.held) ks.down = true;
                ks.held = true;
                break;
            case Input::Event::KeyUp:
                if (ks.held || ks.down) ks.up = true;
                ks.held = false;
                break;
            default: dispatchPointer(e); break;
        }
    }
    if (!messages_.empty()) {
        auto msgs = std::move(messages_);
        messages_.clear();
        for (auto& m : msgs) {
            if (m.fn) guarded("main-thread call", nullptr, m.fn);
            else sendMessageNow(m.object, m.method, m.arg);
        }
    }
}

Object* Engine::handlerObject(Object* o) const {
    for (; o; o = o->parent_)
        if (hasPointerHandler(*o)) return o;
    return nullptr;
}

namespace {
std::vector<ModalPanel*>& openModalPanels() {  // active and enabled, in any engine
    static std::vector<ModalPanel*> open;
    return open;
}
void closeModalPanel(ModalPanel* m) {
    auto& l = openModalPanels();
    l.erase(std::remove(l.begin(), l.end(), m), l.end());
}
}  // namespace

ModalPanel::~ModalPanel() { closeModalPanel(this); }
void ModalPanel::onEnabled() {
    closeModalPanel(this);
    openModalPanels().push_back(this);
}
void ModalPanel::onDisabled() { closeModalPanel(this); }

bool modalPanelOpen(const Engine& e) {
    for (ModalPanel* m : openModalPanels()) {
        if (!m->isActiveAndEnabled()) continue;
        Object* root = m->gameObject();
        while (root->parent()) root = root->parent();
        bool here = false;  // one of this engine's loaded scenes, kept objects aside
        e.forEachRoot([&](Object& r) {
            here = &r == root && r.scene() != e.keptScene();
            return !here;
        });
        if (here) return true;
    }
    return false;
}

namespace {
// The topmost object under the point that takes pointers, in draw order: children are searched
// last to first and before their parent, so the first one found is the one drawn on top.
Object* topmostAt(Object& o, Vec2 world) {
    if (!o.activeInHierarchy()) return nullptr;
    bool handles = hasPointerHandler(o);
    bool clips = enabledOfKind(o, kMask) != nullptr;
    bool inside = (handles || clips) && rectContainsWorldPoint(o.rect(), world);
    if (clips && !inside) return nullptr;  // a mask clips what is under it, for pointers as for drawing
    for (int i = o.childCount() - 1; i >= 0; --i)
        if (Object* hit = topmostAt(*o.child(i), world)) return hit;
    return handles && inside ? &o : nullptr;
}
}  // namespace

Object* Engine::hitTest(Vec2 world) const {
    bool modal = modalPanelOpen(*this);
    if (!modal)
        for (size_t i = kept_->roots.size(); i-- > 0;)
            if (Object* hit = topmostAt(*kept_->roots[i], world)) return hit;
    for (size_t s = scenes_.size(); s-- > 0;)
        for (size_t i = scenes_[s]->roots.size(); i-- > 0;)
            if (Object* hit = topmostAt(*scenes_[s]->roots[i], world)) return hit;
    return nullptr;
}

namespace {
template <class I, class F>
void deliver(Object* target, F&& call) {
    if (!target || target->isDestroyed()) return;
    std::vector<Component*> list;
    for (auto& c : target->components()) list.push_back(c.get());
    for (Component* c : list) {
        if (!c->enabled() || c->isDestroyed()) continue;
        if (auto* h = dynamic_cast<I*>(c)) Engine::guarded("pointer handler", c, [&] { call(*h); });
    }
}

bool takesDrag(const Object& o) { return enabledOfKind(o, kBeginDrag | kDrag | kEndDrag) != nullptr; }

Object* scrollHandlerAt(Object* o) {
    for (; o; o = o->parent())
        if (enabledOfKind(*o, kScroll)) return o;
    return nullptr;
}
}  // namespace

void Engine::dispatchPointer(const Input::Event& e) {
    auto& in = input_;
    PointerEvent ev;
    if (e.kind == Input::Event::Wheel) {
        // A wheel moves no pointer: a drag in progress keeps its deltas.
        ev.position = e.pos;
        ev.scrollDelta = {0, e.amount};
        deliver<ScrollHandler>(scrollHandlerAt(hitTest(e.pos)), [&](ScrollHandler& h) { h.onScroll(ev); });
        return;
    }
    ev.delta = e.pos - in.pointerPos_;
    ev.position = e.pos;
    in.pointerPos_ = e.pos;
    switch (e.kind) {
        case Input::Event::PDown: {
            Object* t = e.target ? handlerObject(e.target.get()) : hitTest(e.pos);
            in.pressed_ = true;
            in.dragging_ = false;
            in.handedOver_ = false;
            in.pressPos_ = e.pos;
            in.press_ = t;
            Object* d = t;
            while (d && !takesDrag(*d)) d = d->parent();
            in.drag_ = d ? d : t;
            ++in.presses_;
            if (in.onPress) guarded("pointer press", nullptr, [&] { in.onPress(t); });
            ev.pressPosition = e.pos;
            ev.pointerPress = t;
            deliver<PointerDownHandler>(t, [&](PointerDownHandler& h) { h.onPointerDown(ev); });
            break;
        }
        case Input::Event::PMove: {
            if (!in.pressed_) break;
            Object* t = in.press_.get();
            ev.pressPosition = in.pressPos_;
            ev.pointerPress = t;
            if (!in.dragging_) {
                if (in.drag_ && in.drag_.get() != t) {
                    // Pressed on something that does not drag, inside something that does.
                    if ((e.pos - in.pressPos_).length() < in.dragThreshold) break;
                    ev.dragging = true;
                    deliver<PointerUpHandler>(t, [&](PointerUpHandler& h) { h.onPointerUp(ev); });
                    in.handedOver_ = true;
                }
                in.dragging_ = true;
                ev.dragging = true;
                deliver<BeginDragHandler>(in.drag_.get(), [&](BeginDragHandler& h) { h.onBeginDrag(ev); });
            }
            ev.dragging = true;
            deliver<DragHandler>(in.drag_.get(), [&](DragHandler& h) { h.onDrag(ev); });
            break;
        }
        case Input::Event::PUp: {
            if (!in.pressed_) break;
            Object* t = in.press_.get();
            ev.pressPosition = in.pressPos_;
            ev.pointerPress = t;
            ev.dragging = in.dragging_;
            bool dragged = in.dragging_;
            in.pressed_ = false;
            in.dragging_ = false;
            if (!in.handedOver_) deliver<PointerUpHandler>(t, [&](PointerUpHandler& h) { h.onPointerUp(ev); });
            if (dragged) deliver<EndDragHandler>(in.drag_.get(), [&](EndDragHandler& h) { h.onEndDrag(ev); });
            else deliver<PointerClickHandler>(in.press_.get(), [&](PointerClickHandler& h) { h.onPointerClick(ev); });
            in.press_ = nullptr;
            in.drag_ = nullptr;
            in.handedOver_ = false;
            break;
        }
        default: break;
    }
}

// ---------------------------------------------------------------- services and types

SettingsStore& Engine::store() { return *store_; }
void Engine::setStore(std::unique_ptr<SettingsStore> s) {
    if (s) store_ = std::move(s);
}

namespace {
std::vector<std::function<void()>>& staticResets() {
    static std::vector<std::function<void()>> r;
    return r;
}
}  // namespace

void onResetStatics(std::function<void()> reset) { staticResets().push_back(std::move(reset)); }
void resetStatics() {
    for (auto& r : staticResets()) r();
}

namespace {
std::map<std::string, ComponentType>& typeRegistry() {
    static std::map<std::string, ComponentType> types;
    return types;
}
}  // namespace

void Engine::registerType(ComponentType t) {
    std::string name = t.name;
    typeRegistry()[name] = std::move(t);
}

const ComponentType* Engine::type(const std::string& name) {
    auto& types = typeRegistry();
    auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
}

std::vector<std::string> Engine::typeNames() {
    std::vector<std::string> out;
    for (auto& [n, t] : typeRegistry()) out.push_back(n);
    return out;
}

}  // namespace jl
