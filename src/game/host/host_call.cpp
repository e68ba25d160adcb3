/*
 * Checks each host call against a fixed table before passing it to the engine's host. Callers get
 * no result, so a refused call, a missing engine and a failing host look the same to them.
 */
#include "game/host/host_call.h"

#include "engine/engine.h"

namespace jl {

const std::vector<HostMethod>& hostMethods() {
    static const std::vector<HostMethod> methods = {
        {"ShowAD_Panel", 0}, {"ShowAD_YS", 0},   {"ShowAD_JL", 0},   {"CleanPackageData", 0},
        {"ShowAD_Test", 0},  {"GameExit", 0},    {"StartGame", 0},   {"MoreGame", 0},
        {"Policy", 0},       {"SetEmail", 3},    {"SetGameName", 3}, {"SetZhuXiao", 3},
        {"SetMoreGame", 3},  {"SetPolicy", 3},
    };
    return methods;
}

// Name and count must both match: "SetPolicy" passes with 3 texts and is refused with 0.
bool isHostMethod(const std::string& method, size_t argCount) {
    for (auto& m : hostMethods())
        if (method == m.name) return static_cast<size_t>(m.argCount) == argCount;
    return false;
}

// Asks for the engine in the form that may be null, so it can be called before one exists.
bool hostApp() {
    Engine* e = Engine::currentOrNull();
    return e && e->host().isApp();
}

bool isAdvertMethod(const std::string& method) {
    return method == "ShowAD_Panel" || method == "ShowAD_YS" || method == "ShowAD_JL" || method == "ShowAD_Test";
}

void callHost(const std::string& method, const std::vector<std::string>& args) {
    if (!isHostMethod(method, args.size())) return;
    try {
        Engine* e = Engine::currentOrNull();
        if (e) e->host().call(method, args);
    } catch (...) {
        // A host that fails is as good as one that did nothing.
    }
}

}  // namespace jl
