// Find-or-create of the process-wide bridge singletons. Nothing is cached: every call searches again,
// so an instance that was destroyed is simply replaced by a new one.
#pragma once

#include "engine/engine.h"

namespace jl {

class MyHelper {
public:
    // The first active T of the loaded scenes (kept objects included); else a new object named after
    // the class, carrying a new T and kept across scene loads.
    template <class T>
    static T* Create() {
        Engine& e = engine();
        if (T* found = e.findFirst<T>()) return found;
        Object* o = e.createObject(T::staticTypeName());
        T* made = o->addComponent<T>();
        e.keepAcrossLoads(o);
        return made;
    }
};

}  // namespace jl
