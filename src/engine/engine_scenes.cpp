// Scene loading: the build list, loads now, at the end of the frame or a frame later (async).
#include "engine/engine.h"

#include <atomic>

namespace jl {

// The first serial is 1, so 0 is free to mean no scene. The counter is atomic, so two threads
// cannot draw the same number.
uint64_t nextSceneSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// ---------------------------------------------------------------- scenes

int Engine::registerScene(std::string name, SceneBuilder builder) {
    // Registering a known name again swaps its builder and keeps its build index, so indices
    // handed out earlier stay valid.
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

// An unknown index gives a reference to a static empty string. Any other reference points into
// registry_, so registering a new scene may invalidate it; copy the name to keep it.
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

// Only records the request; the old scene stays until applyPendingLoad runs. A later request
// replaces an earlier one.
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

// loadScene does the range check and clears pendingAsync_, so the new handle has to be made after
// that call. Asked for inside frame 10, the ready frame is 11; asked for between frames with
// frame_ at 10, it is 12, counted from the coming frame.
std::shared_ptr<AsyncLoad> Engine::loadSceneAsync(int buildIndex) {
    if (!loadScene(buildIndex)) return nullptr;
    pendingAsync_ = std::make_shared<AsyncLoad>();
    // At the end of the frame after the one it was asked in (between frames: the next one).
    asyncReadyFrame_ = (inFrame_ ? frame_ : frame_ + 1) + 1;
    return pendingAsync_;
}

// The scene is listed and made active before its builder runs, so objects the builder creates
// without a parent become its roots. The index must be valid; the callers check it.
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
    } catch (...) {
        Log::error(format("Scene '{0}' failed to build: an unknown exception", raw->name));
        ok = false;
    }
    if (!ok) {
        // A scene that failed to build is left empty rather than half made.
        raw->roots.clear();
    }
    // Staging ends before the refresh below, which is what activates the finished objects.
    raw->staging = false;
    // A root may move itself to the kept objects (or destroy itself) while it is activated, so the
    // list is taken first.
    std::vector<Ref<Object>> roots;
    for (auto& r : raw->roots) roots.emplace_back(r.get());
    for (auto& r : roots)
        if (Object* o = r.get()) o->refreshSubtree();
    // Carries out destroys asked for during building or activation, so they do not wait for the
    // end of a frame.
    applyDestroys();
    return ok;
}

// The pending request is taken out of the members first, so a load requested by a teardown
// callback or by the builder is kept for later instead of being overwritten.
void Engine::applyPendingLoad() {
    int idx = pendingLoad_;
    pendingLoad_ = -1;
    auto async = std::move(pendingAsync_);
    pendingAsync_ = nullptr;
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->roots.size(); ++i) destroyNow(*s->roots[i]);
    // destroyNow takes a root out of the list, so this runs until the list is empty, which also
    // covers roots that teardown callbacks add to the scene meanwhile.
    for (auto& s : scenes_)
        while (!s->roots.empty()) destroyNow(*s->roots.front());
    scenes_.clear();
    active_ = nullptr;
    // Clears out destroys queued during the teardown, such as those of kept objects, before the
    // new scene is built.
    applyDestroys();
    buildScene(idx);
    if (async) {
        async->progress = 1;
        async->isDone = true;
    }
}

// Replaces any waiting request, and an async handle given out for one never completes. True means
// that the index was known; a builder's failure is only logged.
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

}  // namespace jl
