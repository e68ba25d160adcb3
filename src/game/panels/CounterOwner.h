// The one writer of a counter label (the wallet's coin label): a celebration whose coins fly to the
// label asks its owner to hold their amount back and releases it as they land, so no two pieces of
// code write the same label.
#pragma once

#include <vector>

#include "engine/ui.h"

namespace jl {

class CounterOwner {
public:
    virtual ~CounterOwner() { forget(); }
    virtual void HoldBack(int amount) = 0;
    virtual void Release(int amount) = 0;
    // The owner of `label` (a component that is alive), or none.
    static CounterOwner* Of(const TextBase* label) {
        if (!label) return nullptr;
        for (auto& [owner, l] : owners())
            if (l == label) return owner;
        return nullptr;
    }

protected:
    void own(const TextBase* label) {
        forget();
        owners().push_back({this, label});
    }
    void forget() {
        auto& o = owners();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it->first == this) {
                o.erase(it);
                return;
            }
    }

private:
    // Never destroyed: an owner kept to the end of the process may go after static destruction.
    static std::vector<std::pair<CounterOwner*, const TextBase*>>& owners() {
        static auto* o = new std::vector<std::pair<CounterOwner*, const TextBase*>>();
        return *o;
    }
};

}  // namespace jl
