// Screen objects, components and the one handle type that reads as absent once its target is gone.
//
// Lifecycle of a component (the engine calls these; all are no-ops by default):
//   onCreated   once, the first time its object is active in the hierarchy (scene load, instantiate,
//               add-component on an active object, or the set-active call that first activates it);
//               a disabled component is still created.
//   onEnabled   right after onCreated when enabled, and each time it becomes active-and-enabled again.
//   onDisabled  each time it stops being active-and-enabled, and before it is destroyed.
//   onStart     once, at the beginning of the first frame in which it is active and enabled.
//   onUpdate    once a frame while active and enabled and started, in tree order.
//   onDestroyed when a destroy takes effect (end of frame), after onDisabled.
// Changing the tree inside any of these is allowed: every walk re-reads the child list by index and
// every call re-checks its component's state, so a call is never made twice or on a destroyed target.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/math.h"
#include "engine/rect_transform.h"

namespace jl {

class Object;
class Component;
class Engine;
struct Scene;
struct RoutineState;
class Routine;
class RoutineHandle;

// Thrown when code reads through an absent reference or an index outside a list. The engine catches
// it around every lifecycle call, handler, routine step and callback, logs it and goes on.
class NullReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base of everything a Ref can point at: a liveness token that expires when the target is destroyed.
class Tracked {
public:
    Tracked() : token_(std::make_shared<char>(0)) {}
    Tracked(const Tracked&) : token_(std::make_shared<char>(0)) {}
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked() = default;
    std::weak_ptr<void> token() const { return token_; }
    bool alive() const { return token_ != nullptr; }

protected:
    void expireToken() { token_.reset(); }

private:
    std::shared_ptr<void> token_;
};

// A reference to an object or component. Reads as absent (false, nullptr) once the target is destroyed;
// `->` on an absent reference throws NullReference naming the field when the reference knows it.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) tok_ = p->token();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}
    Ref(const Ref& o) : ptr_(o.ptr_), tok_(o.tok_), name_(o.name_) {}
    // Assignment keeps the destination's field name: the name belongs to the field, not the value.
    Ref& operator=(const Ref& o) {
        ptr_ = o.ptr_;
        tok_ = o.tok_;
        if (!name_) name_ = o.name_;
        return *this;
    }
    Ref& operator=(T* p) {
        ptr_ = p;
        tok_ = p ? p->token() : std::weak_ptr<void>();
        return *this;
    }
    Ref& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* get() const { return (ptr_ && !tok_.expired()) ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    void setFieldName(const char* n) { name_ = n; }
    const char* fieldName() const { return name_; }
    // The raw pointer as stored, even when expired: for remapping copies, never for dereferencing.
    T* rawUnchecked() const { return ptr_; }

private:
    T* checked() const {
        T* p = get();
        if (!p) throw NullReference(std::string(name_ ? name_ : "a reference") + " is not set or has been destroyed");
        return p;
    }
    T* ptr_ = nullptr;
    std::weak_ptr<void> tok_;
    const char* name_ = nullptr;
};

// Element i of a list; outside it is a fault like an absent reference.
template <class V>
auto& at(V& list, long long i, const char* what = "list") {
    if (i < 0 || static_cast<size_t>(i) >= list.size())
        throw NullReference(std::string("index ") + std::to_string(i) + " is outside " + what + " (size " +
                            std::to_string(list.size()) + ")");
    return list[static_cast<size_t>(i)];
}

// Which of the engine's interfaces a component implements (ComponentKind in ui.h), worked out once.
unsigned componentKinds(const Component& c);

// Gives a component class its type name; put it first in the class body.
#define JL_COMPONENT(Class)                                          \
public:                                                              \
    static const char* staticTypeName() { return #Class; }           \
    const char* typeName() const override { return #Class; }         \
                                                                     \
private:

class Component : public Tracked {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override;

    virtual const char* typeName() const = 0;

    Object* gameObject() const { return object_; }
    RectTransform& rect() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool started() const { return started_; }
    bool isDestroyed() const { return destroyed_ || !alive(); }

    template <class T>
    T* getComponent() const;

    // Timed routines (see routine.h). Starting one on an inactive object starts nothing and logs an error.
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(const RoutineHandle& h);
    void stopAllRoutines();

    // Delayed and repeating calls: they go on while the object is inactive and end with the component.
    void invoke(std::string name, std::function<void()> fn, float delay);
    void invokeRepeating(std::string name, std::function<void()> fn, float firstDelay, float period);
    void cancelInvoke(const std::string& name = {});  // empty: all of this component's
    bool isInvoking(const std::string& name = {}) const;

    // Lifecycle hooks, public so the engine and tests can see them; game code overrides them.
    virtual void onCreated() {}
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    virtual void onStart() {}
    virtual void onUpdate() {}
    virtual void onDestroyed() {}

private:
    friend class Object;
    friend class Engine;
    friend struct EngineAccess;
    friend unsigned componentKinds(const Component& c);
    Object* object_ = nullptr;
    mutable unsigned kinds_ = ~0u;  // not worked out yet; the dynamic type never changes
    bool enabled_ = true;
    bool created_ = false;
    bool enabledNotified_ = false;  // inside an onEnabled ... onDisabled bracket
    bool started_ = false;
    bool destroyed_ = false;       // destroy has taken effect
    bool destroyPending_ = false;  // destroy asked for, takes effect at the end of the frame
    bool tearingDown_ = false;     // inside the destroy step: no longer counts as enabled
    std::vector<std::weak_ptr<RoutineState>> routines_;
};

// Pointer events, as delivered to components that implement the handler interfaces below.
struct PointerEvent {
    Vec2 position;       // world units of the root canvas
    Vec2 delta;          // since the previous pointer event
    Vec2 pressPosition;  // where the pointer went down
    Object* pointerPress = nullptr;  // the object that got the down
    bool dragging = false;
    int pointerId = 0;
    Vec2 scrollDelta;    // a wheel: notches, y > 0 scrolls on (down a list, towards its end)
};
class PointerDownHandler { public: virtual ~PointerDownHandler() = default; virtual void onPointerDown(PointerEvent&) = 0; };
class PointerUpHandler { public: virtual ~PointerUpHandler() = default; virtual void onPointerUp(PointerEvent&) = 0; };
class PointerClickHandler { public: virtual ~PointerClickHandler() = default; virtual void onPointerClick(PointerEvent&) = 0; };
class BeginDragHandler { public: virtual ~BeginDragHandler() = default; virtual void onBeginDrag(PointerEvent&) = 0; };
class DragHandler { public: virtual ~DragHandler() = default; virtual void onDrag(PointerEvent&) = 0; };
class EndDragHandler { public: virtual ~EndDragHandler() = default; virtual void onEndDrag(PointerEvent&) = 0; };
class ScrollHandler { public: virtual ~ScrollHandler() = default; virtual void onScroll(PointerEvent&) = 0; };

class Object : public Tracked {
public:
    explicit Object(std::string name);
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    Object* parent() const { return parent_; }
    // Keeps local position, rotation and scale (or the world ones when worldPositionStays) and appends
    // the object as the last child. nullptr makes it a root of the active scene.
    void setParent(Object* newParent, bool worldPositionStays = false);
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int i) const;  // nullptr outside
    Object* findChild(std::string_view pathOrName) const;  // "a/b/c", direct children first
    int siblingIndex() const;
    void setSiblingIndex(int i);
    void setAsLastSibling();
    // Moves siblings (of one list) to indices given in ascending order, the others keeping their order
    // around them, in one pass over the list: what setSiblingIndex on each in turn gives when each
    // goes after the one before, without moving the rest of the list once for each.
    static void setSiblingIndices(const std::vector<std::pair<Object*, int>>& moves);
    void setAsFirstSibling() { setSiblingIndex(0); }
    bool isChildOf(const Object* ancestor) const;  // self counts
    Object* root();
    std::string path() const;  // "/Root/Child"

    RectTransform& rect() { return rect_; }
    const RectTransform& rect() const { return rect_; }

    Component* addComponent(std::unique_ptr<Component> c);
    // Room for that many children and components in all, for a builder that knows the counts.
    void reserve(size_t children, size_t components) {
        children_.reserve(children);
        components_.reserve(components);
    }
    template <class T, class... A>
    T* addComponent(A&&... args) {
        return static_cast<T*>(addComponent(std::make_unique<T>(std::forward<A>(args)...)));
    }
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Depth first, self first. Inactive objects are skipped unless includeInactive.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        walk([&](const Object& o) {
            if (found) return false;
            if (!includeInactive && !o.activeInHierarchy()) return false;
            found = o.getComponent<T>();
            return !found;
        });
        return found;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        walk([&](const Object& o) {
            if (!includeInactive && !o.activeInHierarchy()) return false;
            for (auto* t : o.getComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const Object* o = this; o; o = o->parent_)
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    Scene* scene() const;
    bool isDestroyed() const { return destroyed_ || destroyPending_ || !alive(); }

    // Pre-order walk of this subtree; the visitor returns false to skip an object's children.
    // Children are read by index each step, so the visitor may add children (they are visited).
    template <class F>
    void walk(F&& visit) const {
        if (!visit(*this)) return;
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->walk(visit);
    }

private:
    friend class Engine;
    friend class Component;
    friend struct EngineAccess;
    void refreshSubtree();  // re-evaluates lifecycle state of every component below
    std::string name_;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool destroyed_ = false;
    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;  // for roots
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    RectTransform rect_;
};

template <class T>
T* Component::getComponent() const {
    return object_ ? object_->getComponent<T>() : nullptr;
}

}  // namespace jl
