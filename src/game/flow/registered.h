// The registered instance of a scene-bound singleton class: one static reference per class, reset by
// resetStatics(), reading as absent once its target is destroyed.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/object.h"

namespace jl {

template <class T>
Ref<T>& registeredInstance() {
    static Ref<T> r = [] {
        onResetStatics([] { registeredInstance<T>() = nullptr; });
        static const std::string name = std::string(T::staticTypeName()) + ".Instance";
        Ref<T> x;
        x.setFieldName(name.c_str());
        return x;
    }();
    return r;
}

}  // namespace jl
