// The driver's references: "/Root/Child.Type.field[2]" or "Type.field" walked step by step through
// the engine's tree, components, reflected fields and the JSON values they hold.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object_path.h"
#include "engine/ui.h"
#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"
#include "scene/reflect.h"
#include "skeleton/skeleton_view.h"

namespace jl {

using namespace driver_detail;

namespace {

// Resolves a textual reference to a Driver::Value, which holds nothing, an object, a component or
// JSON data. resolve finds the start from a root path or a type name, then feeds the remaining
// parts one at a time to step, which replaces the current value in place. A reference found inside
// JSON stays data until a step or a command needs its target. toValue then looks up the live
// object by path, using occurrence to choose among objects that share it. read wraps resolve and
// turns the result into JSON.
bool liveObject(const Object* o) { return o && !o->isDestroyed(); }

// Names are tried before positions, so a child named "2" wins over the child at index 2.
Object* childNamed(const Object& o, const std::string& name) {
    for (int i = 0; i < o.childCount(); ++i)
        if (liveObject(o.child(i)) && o.child(i)->name() == name) return o.child(i);
    long long idx = 0;
    // Signs are refused because parseInt accepts them, and -1 would pass the upper bound test.
    // Positions count destroyed children too, and one that lands on such a child gives null.
    if (!name.empty() && name[0] != '+' && name[0] != '-' && parseInt(name, &idx) && idx < o.childCount()) {
        Object* c = o.child(static_cast<int>(idx));
        return liveObject(c) ? c : nullptr;
    }
    return nullptr;
}

// Takes the first live root with the name; the callback returns false once it is found, to end the
// search.
Object* rootNamed(const Engine& e, const std::string& name) {
    Object* found = nullptr;
    e.forEachRoot([&](Object& r) {
        if (liveObject(&r) && r.name() == name) found = &r;
        return !found;
    });
    return found;
}

// Every live object whose path is `path`, in tree order (copies of a template share their name).
std::vector<Object*> objectsAtPath(const Engine& e, const std::string& text) {
    // Holds the matches for the names read so far. The order they are added in matters, because
    // toValue uses occurrence as an index into the final list.
    std::vector<Object*> level;
    auto path = parseObjectPath(text);
    if (!path || path->anchor != ObjectPath::Anchor::Root) return level;
    e.forEachRoot([&](Object& r) {
        if (liveObject(&r) && r.name() == path->names[0]) level.push_back(&r);
        return true;
    });
    // Each pass replaces the level with its matching children. For /A/B with two roots A that each
    // hold two B, the result is both B of the first A, then both of the second.
    for (size_t p = 1; p < path->names.size(); ++p) {
        std::vector<Object*> next;
        for (Object* o : level)
            for (int i = 0; i < o->childCount(); ++i)
                if (liveObject(o->child(i)) && o->child(i)->name() == path->names[p]) next.push_back(o->child(i));
        level = std::move(next);
    }
    return level;
}

// Gives the first live component whose type name equals the text exactly. The object's component
// list keeps ownership of it.
Component* componentNamed(const Object& o, const std::string& type) {
    for (auto& c : o.components())
        if (!c->isDestroyed() && type == c->typeName()) return c.get();
    return nullptr;
}

Component* firstComponentOfType(const Engine& e, const std::string& type) {
    Component* found = nullptr;
    e.forEachRoot([&](Object& r) {
        r.walk([&](const Object& o) {
            // Once something is found, later calls return at once, so the first match is not
            // overwritten. Activity is not tested: a component on an inactive object counts as
            // well.
            if (found || o.isDestroyed()) return false;
            found = componentNamed(o, type);
            return !found;
        });
        return !found;
    });
    return found;
}

// The object's own values, as the contract lists them. False when `name` is none of them.
bool objectValue(const Object& o, const std::string& name, Json* out) {
    const RectTransform& r = o.rect();
    if (name == "active") *out = o.activeInHierarchy();
    else if (name == "activeSelf") *out = o.activeSelf();
    else if (name == "name") *out = o.name();
    else if (name == "path") *out = o.path();
    else if (name == "childCount") *out = o.childCount();
    else if (name == "sprite") {
        // A known name whose component is absent gives null and still returns true. False is kept
        // for unknown names, so a script can expect null here while a misspelt name is an error.
        auto* img = o.getComponent<Image>();
        *out = img ? Codec<Sprite>::write(img->sprite) : Json(nullptr);
    } else if (name == "color") {
        // An Image decides the colour when the object has both an Image and a text.
        if (auto* img = o.getComponent<Image>()) *out = Codec<Color>::write(img->color);
        else if (auto* t = o.getComponent<TextBase>()) *out = Codec<Color>::write(t->color);
        else *out = nullptr;
    } else if (name == "text") {
        auto* t = o.getComponent<TextBase>();
        *out = t ? Json(t->text) : Json(nullptr);
    } else if (name == "interactable") {
        auto* b = o.getComponent<Button>();
        *out = b ? Json(b->interactable) : Json(nullptr);
    } else if (name == "alpha") {
        auto* g = o.getComponent<AlphaGroup>();
        *out = g ? Json(g->alpha) : Json(nullptr);
    } else if (name == "value") {
        auto* s = o.getComponent<Slider>();
        *out = s ? Json(s->value()) : Json(nullptr);
    } else if (name == "skin") {
        auto* v = o.getComponent<SkeletonView>();
        *out = v ? Json(v->skinName()) : Json(nullptr);
    } else if (name == "animation") {
        auto* v = o.getComponent<SkeletonView>();
        // A missing view and an empty animation name both come out as null.
        std::string a = v ? v->animationName() : std::string();
        *out = a.empty() ? Json(nullptr) : Json(a);
    } else if (name == "anchoredPosition") *out = Codec<Vec2>::write(r.anchoredPosition());
    else if (name == "localPosition") *out = Codec<Vec3>::write(r.localPosition());
    else if (name == "worldPosition") *out = Codec<Vec3>::write(r.worldPosition());
    else if (name == "size") *out = Codec<Vec2>::write(r.size());
    else if (name == "corners") {
        Json a = Json::array();
        // Built as a list, so a reference can go on with an index, as in corners[0].
        for (auto& c : r.worldCorners()) a.push_back(Codec<Vec3>::write(c));
        *out = a;
    } else if (name == "scale") *out = Codec<Vec3>::write(r.localScale());
    else if (name == "rotation") *out = r.worldRotation();
    else return false;
    return true;
}

// Data is returned as it stands, so a reference inside it is printed even when its object is gone.
Json printable(const Driver::Value& v) {
    switch (v.kind) {
        case Driver::Value::Obj: return writeObjectRef(v.object);
        case Driver::Value::Comp: return writeComponentRef(v.component);
        case Driver::Value::Data: return v.data;
        default: return nullptr;
    }
}

}  // namespace

// Gives Null for JSON null and for a reference that no live object fits, an object or component
// for one that does, and plain data otherwise. Callers that must tell a lost reference from null
// have to check the data themselves, as step does.
Driver::Value Driver::toValue(const Json& data, int occurrence) const {
    Value v;
    if (isObjectRef(data) || isComponentRef(data)) {
        auto candidates = objectsAtPath(engine_, data["object"].get<std::string>());
        std::vector<Component*> comps;
        if (isComponentRef(data)) {
            std::string type = data["component"].get<std::string>();
            std::vector<Object*> with;
            for (Object* o : candidates)
                if (Component* c = componentNamed(*o, type)) {
                    // Both lists grow together, so one index picks an object and its component.
                    // Objects without the component drop out and do not count towards the
                    // occurrence.
                    with.push_back(o);
                    comps.push_back(c);
                }
            candidates = std::move(with);
        }
        if (candidates.empty()) return v;
        // An occurrence outside the candidates falls back to the first: with two candidates, 1
        // picks the second and 2 picks index 0.
        size_t k = occurrence >= 0 && static_cast<size_t>(occurrence) < candidates.size() ? static_cast<size_t>(occurrence) : 0;
        if (comps.empty()) {
            v.kind = Value::Obj;
            v.object = candidates[k];
        } else {
            v.kind = Value::Comp;
            v.component = comps[k];
        }
        return v;
    }
    if (data.is_null()) return v;
    v.kind = Value::Data;
    v.data = data;
    v.occurrence = occurrence;
    return v;
}

// On success cur becomes the next value; on failure error is set and the caller must not go on
// with cur.
bool Driver::step(Value& cur, char kind, const std::string& name, std::string* error) {
    // The target is looked up before the step is applied, so .active after a reference reads the
    // live object and not the key stored in the JSON.
    if (cur.kind == Value::Data && (isObjectRef(cur.data) || isComponentRef(cur.data))) {
        Value resolved = toValue(cur.data, cur.occurrence);
        if (resolved.kind == Value::Null) {
            *error = "the reference to " + cur.data["object"].get<std::string>() + " is gone";
            return false;
        }
        cur = resolved;
    }
    // A slash after a component continues from its object: in Menu/Title, the first Menu component
    // is found and then its object's child Title.
    if (cur.kind == Value::Comp && kind == '/') {
        cur.kind = Value::Obj;
        cur.object = cur.component->gameObject();
    }
    switch (cur.kind) {
        case Value::Null: *error = "null"; return false;
        case Value::Obj: {
            Object& o = *cur.object;
            if (kind == '/') {
                Object* c = childNamed(o, name);
                if (!c) return *error = o.path() + " has no child '" + name + "'", false;
                cur.object = c;
                return true;
            }
            if (kind == '.') {
                // Components are tried before the object's own values, so a component whose type
                // name equals such a value hides it.
                if (Component* c = componentNamed(o, name)) {
                    cur.kind = Value::Comp;
                    cur.component = c;
                    return true;
                }
                Json v;
                if (!objectValue(o, name, &v)) return *error = o.path() + " has no component or value '" + name + "'", false;
                cur = Value{Value::Data, nullptr, nullptr, v};
                return true;
            }
            return *error = o.path() + " is an object, not a list", false;
        }
        case Value::Comp: {
            Component& c = *cur.component;
            if (kind != '.') return *error = std::string(c.typeName()) + " is a component, not a list", false;
            // Instance fields come first; a static is tried only when no field of that name can be
            // read.
            if (auto v = readField(c, name)) {
                cur = Value{Value::Data, nullptr, nullptr, *v};
                return true;
            }
            if (const TypeInfo* t = typeInfoOf(c))
                if (const StaticInfo* s = t->staticField(name)) {
                    cur = Value{Value::Data, nullptr, nullptr, s->get()};
                    return true;
                }
            return *error = std::string(c.typeName()) + " has no field '" + name + "'", false;
        }
        case Value::Data: {
            Json& d = cur.data;
            if (kind == '[') {
                long long i = 0;
                if (!parseInt(name, &i)) return *error = "bad index [" + name + "]", false;
                if (!d.is_array()) return *error = "[" + name + "] after a value that is not a list", false;
                // parseInt accepts negative numbers, so both ends are checked. For a list of 3,
                // the valid indexes are 0 to 2.
                if (i < 0 || static_cast<size_t>(i) >= d.size())
                    return *error = "index " + name + " is outside the list (size " + std::to_string(d.size()) + ")", false;
                // d refers to data inside cur, so the element is copied out before cur is
                // overwritten.
                Json e = d[static_cast<size_t>(i)];
                // Counts earlier entries with the same path. In a list of A, B, A, index 2 gets
                // occurrence 1 and so means the second live object at path A.
                int occurrence = 0;
                if (isObjectRef(e) || isComponentRef(e))
                    for (long long k = 0; k < i; ++k)
                        if (d[static_cast<size_t>(k)].is_object() && d[static_cast<size_t>(k)].value("object", "") == e["object"])
                            ++occurrence;
                // Kept as data until a step needs its target; it prints as written.
                cur = Value{Value::Data, nullptr, nullptr, e};
                cur.occurrence = occurrence;
                return true;
            }
            if (kind == '.') {
                if (d.is_object() && d.contains(name)) {
                    cur = Value{Value::Data, nullptr, nullptr, Json(d[name])};
                    return true;
                }
                // A list answers to Count and Length with its size; no such key exists in the
                // JSON.
                if (d.is_array() && (name == "Count" || name == "Length")) {
                    cur = Value{Value::Data, nullptr, nullptr, Json(d.size())};
                    return true;
                }
                if (d.is_null()) return *error = "." + name + " after null", false;
                return *error = "the value has no field '" + name + "'", false;
            }
            if (d.is_null()) return *error = "/" + name + " after null", false;
            return *error = "/" + name + " after a value that is not an object", false;
        }
    }
    return false;
}

// out is written only on success, and each error names the whole reference as well as the part
// that failed.
bool Driver::resolve(const std::string& ref, Value* out, std::string* error) {
    std::string err;
    size_t i = 0;
    Value cur;
    // Reads up to the next separator or the end. The result is empty when two separators meet, and
    // the main loop refuses that for names.
    auto readName = [&](size_t from) {
        size_t e = ref.find_first_of("/.[", from);
        return ref.substr(from, e == std::string::npos ? std::string::npos : e - from);
    };
    if (ref.empty()) return *error = "empty reference", false;
    if (ref[0] == '/') {
        // The object path runs up to the first field or index.
        i = std::min(ref.find_first_of(".["), ref.size());
        auto path = parseObjectPath(std::string_view(ref).substr(0, i));
        if (!path) return *error = "bad reference '" + ref + "'", false;
        // The first root with this name is used, and each step takes the first matching child, so
        // a written path leads to the first of several copies.
        Object* r = rootNamed(engine_, path->names[0]);
        if (!r) return *error = "unknown target '" + ref + "': no root object '" + path->names[0] + "'", false;
        cur = Value{Value::Obj, r, nullptr, {}};
        for (size_t k = 1; k < path->names.size(); ++k)
            if (!step(cur, '/', path->names[k], &err)) return *error = "unknown target '" + ref + "': " + err, false;
    } else {
        std::string type = readName(0);
        i = type.size();
        // A live component wins over the type's statics; those are reached through it later, when
        // step finds no field.
        if (Component* c = firstComponentOfType(engine_, type)) {
            cur = Value{Value::Comp, nullptr, c, {}};
        } else {
            const TypeInfo* t = typeInfo(type);
            // The type may be known to reflection or to the engine alone; only when both lack it
            // is the name an error.
            if (!t && !Engine::type(type)) return *error = "unknown target '" + ref + "': no type '" + type + "'", false;
            // No instance: only its statics can be read.
            if (i == ref.size()) {
                *out = Value{};
                return true;
            }
            // For Config.limits[0], with Config as a type without an instance, next is "limits". i
            // then moves past the dot and the name, and the loop below goes on at "[0]".
            std::string next = ref[i] == '.' ? readName(i + 1) : std::string();
            const StaticInfo* s = t ? t->staticField(next) : nullptr;
            if (!s) return *error = "unknown target '" + ref + "': there is no " + type + " in the loaded scenes", false;
            cur = Value{Value::Data, nullptr, nullptr, s->get()};
            i += 1 + next.size();
        }
    }
    while (i < ref.size()) {
        char kind = ref[i];
        std::string name;
        if (kind == '[') {
            size_t close = ref.find(']', i);
            if (close == std::string::npos) return *error = "bad reference '" + ref + "': missing ]", false;
            // Text between brackets is taken whole up to the closing one, so separators inside it
            // do not split it. Whether it is a number is left to step.
            name = ref.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            name = readName(i + 1);
            i += 1 + name.size();
            if (name.empty()) return *error = "bad reference '" + ref + "'", false;
        }
        if (!step(cur, kind, name, &err)) {
            *error = "unknown target '" + ref + "': " + err;
            return false;
        }
    }
    *out = cur;
    return true;
}

// An empty optional means the reference failed, while a JSON null means it resolved to nothing.
// error may be null here, unlike in resolve.
std::optional<Json> Driver::read(const std::string& ref, std::string* error) {
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) {
        if (error) *error = err;
        return std::nullopt;
    }
    return printable(v);
}

}  // namespace jl
