// Process-wide registries: component types by name and the resets of process statics.
#include "engine/engine.h"

#include <map>

namespace jl {

// ---------------------------------------------------------------- types and statics

namespace {
// Built on first use, so a reset registered during static initialisation finds a ready list
// whatever order the files are initialised in.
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
// Built on first use, like the reset list. The map keeps its keys sorted, so typeNames() returns
// them in that order.
std::map<std::string, ComponentType>& typeRegistry() {
    static std::map<std::string, ComponentType> types;
    return types;
}
}  // namespace

// Registering a name again overwrites the stored type in place, so pointers handed out by type()
// then show the new one.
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
