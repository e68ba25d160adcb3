// Process-wide state of game components (C#-style static fields) and the scene-bound singletons
// built on it. Each piece registers a reset with onResetStatics, so tests and the driver can start
// every case from a fresh process state.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/object.h"

namespace jl {

// Registers a reset at start-up, at namespace scope in a .cpp:
//   const StaticReset staticsReset{[] { LoginManager::isLoginButtonClicked = false; }};
struct StaticReset {
    explicit StaticReset(std::function<void()> reset) { onResetStatics(std::move(reset)); }
};

// A static reference to a T, one per (T, Tag): cleared by resetStatics(), reading as absent once its
// target is destroyed; `fieldName` names it in null-reference faults.
template <class T, class Tag = T>
Ref<T>& staticRef(const char* fieldName) {
    static Ref<T> r = [fieldName] {
        onResetStatics([fieldName] { staticRef<T, Tag>(fieldName) = nullptr; });
        Ref<T> x;
        x.setFieldName(fieldName);
        return x;
    }();
    return r;
}

// The registered instance of a scene-bound singleton class ("T.Instance").
template <class T>
Ref<T>& registeredInstance() {
    static const std::string name = std::string(T::staticTypeName()) + ".Instance";
    return staticRef<T>(name.c_str());
}

// For onCreated: the first instance to be created registers; a later one destroys its own object
// (at the end of the frame) and gets false.
template <class T>
bool claimInstance(T& self) {
    Ref<T>& inst = registeredInstance<T>();
    if (inst && inst.get() != &self) {
        Engine::current().destroy(self.gameObject());
        return false;
    }
    inst = &self;
    return true;
}

// For onDestroyed: the registration goes with the instance that holds it.
template <class T>
void releaseInstance(T& self) {
    if (registeredInstance<T>().get() == &self) registeredInstance<T>() = nullptr;
}

// The registered instance; when none is alive, the first active one in the loaded scenes, or a new
// one on a new root object named after the class. It becomes the registered one.
template <class T>
Ref<T> findOrCreateInstance() {
    Ref<T>& inst = registeredInstance<T>();
    if (!inst) inst = Engine::current().findOrCreate<T>();
    return inst;
}

}  // namespace jl
