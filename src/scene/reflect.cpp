#include "scene/reflect.h"

namespace jl {

namespace {
std::map<std::string, TypeInfo>& registry() {
    static std::map<std::string, TypeInfo> r;
    return r;
}
}  // namespace

const TypeInfo* typeInfo(const std::string& name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

const TypeInfo* typeInfoOf(const Component& c) { return typeInfo(c.typeName()); }

std::vector<std::string> reflectedTypeNames() {
    std::vector<std::string> out;
    for (auto& [n, t] : registry()) out.push_back(n);
    return out;
}

void registerTypeInfo(TypeInfo info) {
    std::string name = info.name;
    auto& slot = registry()[name];
    slot = std::move(info);
    const TypeInfo* t = &slot;
    ComponentType ct;
    ct.name = name;
    ct.create = [t] {
        auto c = t->create();
        for (auto& f : t->fields)
            if (f.tag) f.tag(c.get());
        return c;
    };
    ct.copy = [t](const Component& from, Component& to, const CloneMap& map) {
        for (auto& f : t->fields)
            if (f.sceneSettable && f.copy) f.copy(&from, &to, map);
    };
    Engine::registerType(std::move(ct));
}

Json writeObjectRef(const Object* o) {
    if (!o) return nullptr;
    return Json{{"object", o->path()}, {"active", o->activeInHierarchy()}};
}

Json writeComponentRef(const Component* c) {
    if (!c || !c->gameObject()) return nullptr;
    return Json{{"component", c->typeName()}, {"object", c->gameObject()->path()}};
}

Object* readObjectRef(const Json& j, const ReadContext& c, std::string* componentType, bool* isNull) {
    *isNull = false;
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
        *isNull = true;
        return nullptr;
    }
    std::string path;
    if (j.is_string()) {
        path = j.get<std::string>();
    } else if (j.is_object() && j.contains("object") && j["object"].is_string()) {
        path = j["object"].get<std::string>();
        if (j.contains("component") && j["component"].is_string()) *componentType = j["component"].get<std::string>();
    } else {
        c.error("expected a reference (an object path)");
        return nullptr;
    }
    // "/A/B.Type": the part after the last '.' that follows the last '/' names a component class.
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        *componentType = path.substr(dot + 1);
        path = path.substr(0, dot);
    }
    Object* o = c.resolveObject ? c.resolveObject(path) : Engine::current().findByPath(path);
    if (!o) {
        c.error("reference '" + path + "' resolves to nothing");
        return nullptr;
    }
    return o;
}

std::optional<Json> readField(const Component& c, const std::string& field) {
    const TypeInfo* t = typeInfoOf(c);
    if (!t) return std::nullopt;
    if (const FieldInfo* f = t->field(field)) {
        if (!f->get) return std::nullopt;
        return f->get(&c);
    }
    return std::nullopt;
}

}  // namespace jl
