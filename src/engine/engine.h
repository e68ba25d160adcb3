// The engine: scenes, the frame loop, destroys, routines, delayed calls, input dispatch, services.
//
// One frame (tick), in order:
//   1. clock: dt (fixed step headless), game time advances (headless: frame count x step, no drift)
//   2. pending starts, in tree order
//   3. input (keys, then pointer events to handlers), then host messages and finished web requests
//   4. per-frame updates, in tree order (roots of the scenes in load order, then kept objects)
//   5. routines that are due resume; due delayed and repeating calls fire
//   6. tween step (a hook registered by the tween layer)
//   7. end of frame: pending destroys, a finished scene load replaces the old scene, layout
//   8. drawing (front-ends, after tick returns)
// Every "after N seconds" of game time is due when elapsed >= N - 1e-6.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/services.h"

namespace jl {

class SettingsStore;

// A number no other scene of the process has had: a scene's identity that outlives it, where its
// address may be the next scene's.
uint64_t nextSceneSerial();

struct Scene {
    uint64_t serial = nextSceneSerial();
    std::string name;
    int buildIndex = -1;
    bool kept = false;     // the pseudo-scene of objects kept across loads
    bool staging = false;  // being built: nothing in it is active yet
    std::vector<std::unique_ptr<Object>> roots;
};

// Builds a scene's objects. Objects made inside it become active only when the whole scene is built.
using SceneBuilder = std::function<bool(Engine&, Scene&)>;

struct AsyncLoad {
    float progress = 0;  // 0 .. 1
    bool isDone = false;
    bool allowSceneActivation = true;
};

// Copies one component's scene-storable fields into a fresh copy, remapping references that point
// inside the copied subtree. Registered per type by the scene layer; absent: the copy keeps defaults.
struct CloneMap {
    std::unordered_map<const Object*, Object*> objects;
    std::unordered_map<const Component*, Component*> components;
    Object* map(Object* o) const {
        auto it = objects.find(o);
        return it == objects.end() ? o : it->second;
    }
    Component* map(Component* c) const {
        auto it = components.find(c);
        return it == components.end() ? c : it->second;
    }
};
struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<void(const Component& from, Component& to, const CloneMap&)> copy;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();          // the engine the game runs in (the newest one alive)
    static Engine* currentOrNull();

    // ---- time
    double time() const { return time_; }         // game time, seconds
    float deltaTime() const { return dt_; }       // this frame's dt
    long long frameCount() const { return frame_; }
    float fixedStep() const { return step_; }     // = 1/60; used by tick()
    void setFixedStep(float s) { step_ = s; }
    int targetFrameRate() const { return targetFrameRate_; }  // = -1 (front-end default)
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

    void tick();          // one frame of the fixed step; game time = frame count x step
    void tick(float dt);  // one frame of the given dt (window front-ends)
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    // Runs frames until at least `seconds` more of game time have passed.
    void runSeconds(double seconds);

    // ---- objects
    // A new object: active, a root of the active scene unless a parent is given.
    Object* createObject(std::string name, Object* parent = nullptr);
    void destroy(Object* o);
    void destroy(Component* c);
    Object* instantiate(const Object& original, Object* parent);
    void keepAcrossLoads(Object* o);  // roots only; a nested object logs a warning
    void bringKeptToFront(Object* o);  // a kept root drawn, and hit, above the other kept roots

    // First component of T (tree order, kept objects last) whose object is active in the hierarchy.
    template <class T>
    T* findFirst() const {
        T* found = nullptr;
        forEachRoot([&](Object& r) {
            r.walk([&](const Object& o) {
                if (found || !o.activeInHierarchy()) return false;
                found = o.getComponent<T>();
                return !found;
            });
            return !found;
        });
        return found;
    }
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        forEachRoot([&](Object& r) {
            r.walk([&](const Object& o) {
                if (!o.activeInHierarchy()) return false;
                for (auto* t : o.getComponents<T>()) out.push_back(t);
                return true;
            });
            return true;
        });
        return out;
    }
    // First component of T in any object, active or not (the driver's `Type` target).
    template <class T>
    T* findAny() const {
        T* found = nullptr;
        forEachRoot([&](Object& r) {
            r.walk([&](const Object& o) {
                if (found) return false;
                found = o.getComponent<T>();
                return !found;
            });
            return !found;
        });
        return found;
    }
    // As findFirst; when there is none, a new root object named after the class carries a new one.
    template <class T>
    T* findOrCreate() {
        if (T* t = findFirst<T>()) return t;
        return createObject(T::staticTypeName())->template addComponent<T>();
    }
    Object* findActiveObject(std::string_view name) const;  // first active object of that name
    Object* findByPath(std::string_view path) const;        // "/Root/Child", "/Root/0", kept included

    // Visits root objects in tree order: loaded scenes in load order, then kept objects.
    template <class F>
    void forEachRoot(F&& f) const {
        for (auto& s : scenes_)
            for (size_t i = 0; i < s->roots.size(); ++i)
                if (!f(*s->roots[i])) return;
        for (size_t i = 0; i < kept_->roots.size(); ++i)
            if (!f(*kept_->roots[i])) return;
    }

    // ---- scenes
    int registerScene(std::string name, SceneBuilder builder);  // returns the build index
    int sceneCount() const { return static_cast<int>(registry_.size()); }
    int sceneIndex(const std::string& name) const;  // -1 when unknown
    const std::string& sceneName(int index) const;
    bool loadScene(const std::string& name);  // false (and an error logged) when unknown
    bool loadScene(int buildIndex);
    std::shared_ptr<AsyncLoad> loadSceneAsync(const std::string& name);
    std::shared_ptr<AsyncLoad> loadSceneAsync(int buildIndex);
    Scene* activeScene() const { return active_; }
    bool loadPending() const { return pendingLoad_ >= 0; }
    // Builds and activates a scene now, outside the frame loop (start-up and tests).
    bool loadSceneNow(int buildIndex);

    // ---- input and messages
    Input& input() { return input_; }
    // A host callback: calls `method` on the active object named `objectName` with one text, at the
    // next input step. Dispatch by name is done by the scene layer (setMessageDispatcher).
    void postMessage(std::string objectName, std::string method, std::string arg);
    // Runs fn at the next input step (finished web requests, front-end events).
    void postMainThread(std::function<void()> fn);
    bool messagesPending() const { return !messages_.empty(); }  // posted, not yet run
    using MessageDispatcher = std::function<bool(Object& target, const std::string& method, const std::string& arg)>;
    void setMessageDispatcher(MessageDispatcher d) { dispatcher_ = std::move(d); }
    // The object a pointer going down at a world point would be delivered to: the topmost one under
    // it, in draw order, that has a pointer handler (masks clip); null when there is none.
    Object* hitTest(Vec2 world) const;
    // Delivers a message at once (between frames): the driver's `host` command. A message that no
    // host callback of the named object takes, or whose text is not UTF-8 or is longer than
    // kMaxMessageText, is refused with a warning naming object and method, and runs nothing.
    bool sendMessageNow(const std::string& objectName, const std::string& method, const std::string& arg);
    static constexpr size_t kMaxMessageText = 4096;
    // What a pointer-down aimed at `o` goes to: o or its nearest ancestor with a pointer handler.
    Object* pointerTargetOf(Object* o) const { return handlerObject(o); }

    // ---- services
    SettingsStore& store();
    void setStore(std::unique_ptr<SettingsStore> s);
    HostBridge& host() { return *host_; }
    void setHost(std::shared_ptr<HostBridge> h) { host_ = std::move(h); }
    WebRequests& web() { return *web_; }
    void setWeb(std::shared_ptr<WebRequests> w) { web_ = std::move(w); }
    const FontMetrics& fonts() const { return *fonts_; }
    void setFonts(std::shared_ptr<FontMetrics> f) { fonts_ = std::move(f); }

    // ---- extension points for upper layers
    enum class Hook { Tweens, EndOfFrame };
    void addHook(Hook h, std::function<void()> fn) { hooks_[static_cast<int>(h)].push_back(std::move(fn)); }
    // One instance of T per engine (e.g. the tween manager), made on first use.
    template <class T>
    T& extension() {
        auto& slot = extensions_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>(*this);
        return *static_cast<T*>(slot.get());
    }
    // Component types by name, process-wide (registered by the scene layer and the game).
    static void registerType(ComponentType t);
    static const ComponentType* type(const std::string& name);
    static const ComponentType* typeOf(const Component& c) { return type(c.typeName()); }
    static std::vector<std::string> typeNames();

    // Runs fn with fault containment: a NullReference or other std::exception is logged as an error
    // naming `where` and swallowed. Returns false when fn faulted.
    static bool guarded(const char* what, const Component* c, const std::function<void()>& fn);

    // ---- internals used by Object, Component and routines
    void refresh(Component& c);  // brings c's lifecycle state in line with its object
    void cancelRoutinesOf(Component& c);
    RoutineHandle startRoutineOn(Component& c, Routine r);
    void stopRoutine(const RoutineHandle& h);
    struct Invocation {
        std::string name;
        std::function<void()> fn;
        Component* owner;
        std::weak_ptr<void> ownerToken;
        double due;
        float period;  // < 0: once
        bool cancelled = false;
    };
    void addInvocation(Invocation inv);
    void cancelInvocations(const Component& c, const std::string& name);
    bool hasInvocation(const Component& c, const std::string& name) const;
    Scene* keptScene() const { return kept_.get(); }
    void attachRoot(std::unique_ptr<Object> o, Scene* scene);
    // A new object's place: last child of `parent`, or a root of the active scene without one.
    Object* adopt(std::unique_ptr<Object> o, Object* parent);
    std::unique_ptr<Object> detach(Object& o);

private:
    static constexpr double kEps = 1e-6;  // the slack of "due after N seconds" (see the frame order)
    void beginFrame(float dt, bool fixed);
    void runStarts();
    void runInput();
    void runUpdates();
    void runRoutines();
    void runInvocations();
    void endOfFrame();
    void applyDestroys();
    void applyPendingLoad();
    bool buildScene(int index);
    void resumeRoutine(const std::shared_ptr<RoutineState>& s);
    void destroyNow(Object& o);
    void destroyNow(Component& c);
    void collectTreeOrder(std::vector<Component*>& out, bool forStart);
    void dispatchPointer(const Input::Event& e);
    Object* handlerObject(Object* o) const;

    double time_ = 0;
    float dt_ = 0;
    float step_ = 1.f / 60.f;
    long long frame_ = 0;
    int targetFrameRate_ = -1;
    bool inFrame_ = false;
    unsigned long long startsSeen_ = ~0ull;  // the lifecycle change count when starts were last gathered

    std::vector<std::pair<std::string, SceneBuilder>> registry_;
    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> kept_;
    Scene* active_ = nullptr;
    int pendingLoad_ = -1;
    std::shared_ptr<AsyncLoad> pendingAsync_;
    long long asyncReadyFrame_ = 0;

    std::vector<Ref<Object>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::vector<std::shared_ptr<RoutineState>> routines_;
    std::vector<std::shared_ptr<Invocation>> invocations_;
    std::vector<Component*> scratch_;
    std::vector<std::weak_ptr<void>> scratchTokens_;

    Input input_;
    struct Message {
        std::string object, method, arg;
        std::function<void()> fn;
    };
    std::vector<Message> messages_;
    MessageDispatcher dispatcher_;

    std::unique_ptr<SettingsStore> store_;
    std::shared_ptr<HostBridge> host_;
    std::shared_ptr<WebRequests> web_;
    std::shared_ptr<FontMetrics> fonts_;
    std::vector<std::function<void()>> hooks_[2];
    std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
    Engine* previous_ = nullptr;
};

inline Engine& engine() { return Engine::current(); }

// Process-wide state that lives across scene loads (static fields of game components) registers a
// reset here, so tests and the driver can start each case from a fresh process state.
void onResetStatics(std::function<void()> reset);
void resetStatics();

}  // namespace jl
