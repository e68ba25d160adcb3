/*
 * Keeps the table of reflected component types and uses it to turn component values into JSON and
 * back and to call operations by name. Registering a type stores its description and gives the
 * engine create and copy functions that work from that description. Click bindings take the
 * longest path: the JSON is resolved to a target and an operation, checked, stored in the event as
 * a callable, and recorded in a side table from which clones get their own bindings. A click then
 * goes through callOperation, which looks the operation up afresh.
 */
#include "scene/reflect.h"

#include <algorithm>
#include <unordered_map>

#include "engine/log.h"
#include "engine/object_path.h"

namespace jl {

namespace {
// A function-local static exists by the time of the first call, even one made during static
// initialisation. Map nodes do not move, so a TypeInfo pointer stays valid while further types are
// added.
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
    // Copied first, because `info` is moved from below and the name is needed again after that.
    std::string name = info.name;
    auto& slot = registry()[name];
    // Registering a name again overwrites the same slot, so pointers taken earlier then see the
    // new description.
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
        // Fields that a scene cannot set, or that have no copy function, are left in the target as
        // they are.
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
    // A component without an object has no path to write, so it becomes null just like a missing
    // one.
    if (!c || !c->gameObject()) return nullptr;
    return Json{{"component", c->typeName()}, {"object", c->gameObject()->path()}};
}

// A null result has two meanings: with *isNull set the reference was deliberately empty, otherwise
// the error has already been reported and the caller should only give up. *componentType must come
// in empty; it is filled when the reference names a component. The object form matches what
// writeComponentRef produces.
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
    // "/A/B.Type": the suffix names a component class when there is a class of that name; otherwise
    // the dot belongs to the object's name.
    TypeSuffix suffix = splitTypeSuffix(path);
    std::string suffixType(suffix.type), owner(suffix.path);
    // "/Menu/Play.Button" becomes object "/Menu/Play" with type "Button" if the engine has that
    // type. A type already given by the "component" key wins, and the path is then kept whole.
    if (componentType->empty() && !suffixType.empty() && Engine::type(suffixType)) {
        *componentType = suffixType;
        path = owner;
    }
    auto resolve = [&](const std::string& p) { return c.resolveObject ? c.resolveObject(p) : Engine::current().findByPath(p); };
    Object* o = resolve(path);
    if (!o && componentType->empty() && !suffixType.empty()) {
        // "/A/B.Thing" where no object is named "B.Thing": a component class this build lacks.
        if (Object* ownerObject = resolve(owner)) {
            c.error("broken-reference", "no component class '" + suffixType + "' for reference '" + path + "' on " + ownerObject->path());
            return nullptr;
        }
    }
    if (!o) {
        c.error("broken-reference", "reference '" + path + "' resolves to nothing");
        return nullptr;
    }
    return o;
}

// No value means an unregistered type, an unknown field or one without a getter. A field that
// holds null comes back as a JSON null, so callers can tell the cases apart.
std::optional<Json> readField(const Component& c, const std::string& field) {
    const TypeInfo* t = typeInfoOf(c);
    if (!t) return std::nullopt;
    if (const FieldInfo* f = t->field(field)) {
        if (!f->get) return std::nullopt;
        return f->get(&c);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- values

Json Codec<AnimationCurve>::write(const AnimationCurve& v) {
    // JSON has no infinity, so a non-finite tangent is written as null, which read takes as
    // infinity: time 0.5, value 1, tangents 0 and infinity give [0.5, 1, 0, null].
    auto num = [](float x) { return std::isfinite(x) ? Json(x) : Json(nullptr); };
    Json keys = Json::array();
    for (auto& k : v.keys()) keys.push_back(Json::array({k.time, k.value, num(k.inTangent), num(k.outTangent)}));
    return keys;
}

bool Codec<AnimationCurve>::read(AnimationCurve& v, const Json& j, const ReadContext& c) {
    if (!j.is_array()) return c.error("expected a list of keys [time, value, inTangent, outTangent]"), false;
    // Keys are gathered here and assigned at the end, so one bad key leaves `v` unchanged.
    std::vector<Keyframe> keys;
    for (auto& k : j) {
        float f[4] = {0, 0, 0, 0};
        // [0.5, 1] is a full key whose tangents stay 0; a list of three is refused.
        bool ok = k.is_array() && (k.size() == 2 || k.size() == 4);
        for (size_t i = 0; ok && i < k.size(); ++i) {
            // Null stands for infinity in the two tangent places only, not for time or value.
            if (i >= 2 && k[i].is_null()) f[i] = std::numeric_limits<float>::infinity();
            else ok = detail::numberAs(k[i], &f[i]);
        }
        if (!ok) return c.error("expected a key [time, value] or [time, value, inTangent, outTangent]"), false;
        keys.push_back({f[0], f[1], f[2], f[3]});
    }
    v = AnimationCurve(std::move(keys));
    return true;
}

Json Codec<std::shared_ptr<const SkeletonData>>::write(const std::shared_ptr<const SkeletonData>& v) {
    return v ? Json(v->name()) : Json(nullptr);
}

bool Codec<std::shared_ptr<const SkeletonData>>::read(std::shared_ptr<const SkeletonData>& v, const Json& j,
                                                      const ReadContext& c) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
        v = nullptr;
        return true;
    }
    if (!j.is_string()) return c.error("expected a skeleton name"), false;
    std::string name = j.get<std::string>();
    // Asked first so that an unknown name gets a different message from an asset that exists but
    // does not load. Without the callback the test is skipped.
    if (c.assetExists && !c.assetExists("skeleton", name))
        return c.error("missing-asset", "missing skeleton '" + name + "'"), false;
    std::shared_ptr<const void> data = c.loadSkeleton ? c.loadSkeleton(name) : nullptr;
    if (!data) return c.error("missing-asset", "skeleton '" + name + "' cannot be loaded"), false;
    // The loader hands the data over as const void and this cast checks nothing, so loadSkeleton
    // must return a pointer that came from a SkeletonData.
    v = std::static_pointer_cast<const SkeletonData>(data);
    return true;
}

// ---------------------------------------------------------------- click bindings

namespace {
struct ClickBinding {
    // May turn null when the component goes away, so it is tested before use.
    Ref<Component> target;
    std::string type, op;
    bool hasArg = false;
    Json arg;
};
// The scene bindings of each component's click event, to copy them on instantiate: a ClickEvent
// keeps only the callables. An entry counts while its owner's liveness token is the one recorded.
struct BindingEntry {
    // Weak, so that the table does not keep the token alive; its expiry marks the entry as one to
    // drop.
    std::weak_ptr<void> owner;
    std::vector<ClickBinding> bindings;
};
std::unordered_map<const ClickEvent*, BindingEntry>& bindingTable() {
    static std::unordered_map<const ClickEvent*, BindingEntry> t;
    return t;
}
// The table is swept of the entries of destroyed owners once it has doubled since the last sweep:
// each sweep costs its size, so insertions stay constant time however many a scene makes.
size_t& nextSweep() {
    static size_t n = 256;
    return n;
}
bool sameToken(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
    // weak_ptr has no equality, so two are the same when neither orders before the other. An
    // expired or empty `a` matches nothing.
    return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}
std::vector<ClickBinding>& bindingsOf(const ClickEvent& e, const Component& owner) {
    auto& t = bindingTable();
    // The sweep must come before the insertion below: a new entry has an empty token until it is
    // assigned, and would be erased as expired.
    if (t.size() >= nextSweep()) {
        std::erase_if(t, [](auto& kv) { return kv.second.owner.expired(); });
        // With 200 live entries left, the next sweep comes at 400; with 40 left, at the minimum of
        // 256.
        nextSweep() = std::max<size_t>(256, t.size() * 2);
    }
    auto& entry = t[&e];
    // Entries are keyed by address, so an event made where a destroyed one stood finds the old
    // owner's bindings. These, like a new entry with its empty token, are replaced by an empty
    // list for the present owner.
    if (!sameToken(entry.owner, owner.token())) entry = {owner.token(), {}};
    return entry.bindings;
}

void addBinding(ClickEvent& e, const Component& owner, ClickBinding b) {
    Component* target = b.target.get();
    std::string description = b.type + "." + b.op;
    // The callable holds its own copy of the binding, so `b` can be moved into the table
    // afterwards. A click whose target is gone does nothing, and a failing operation is logged.
    auto run = [b] {
        Component* t = b.target.get();
        if (!t) return;
        std::string error;
        if (!callOperation(*t, b.op, b.hasArg ? &b.arg : nullptr, &error))
            Log::error(format("Click binding {0}.{1} failed: {2}", b.type, b.op, error));
    };
    e.addPersistent(target, std::move(run), std::move(description));
    bindingsOf(e, owner).push_back(std::move(b));
}
}  // namespace

Json writeClickEvent(const ClickEvent& e) {
    return Json{{"bindings", e.persistentDescriptions()}, {"listeners", e.listenerCount()}};
}

// Adds to the bindings the event already has. A faulty binding is reported and the loop goes on,
// so false can still mean that some were added.
bool readClickBindings(ClickEvent& e, const Component& owner, const Json& j, const ReadContext& c) {
    if (j.is_null()) return true;
    if (!j.is_array()) return c.error("expected a list of bindings {\"target\", \"op\", \"arg\"}"), false;
    bool ok = true;
    for (auto& b : j) {
        if (!b.is_object() || !b.contains("target") || !b.contains("op") || !b["op"].is_string()) {
            c.error("expected a binding {\"target\": \"/Path.Type\", \"op\": \"Name\", \"arg\": value}");
            ok = false;
            continue;
        }
        // An unknown key makes the result false but does not drop the binding, which is still
        // resolved and added if the rest holds.
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "op" && it.key() != "arg") {
                c.error("unknown-field", "unknown binding key '" + it.key() + "'");
                ok = false;
            }
        std::string op = b["op"].get<std::string>();
        std::string type;
        bool isNull = false;
        Object* o = readObjectRef(b["target"], c, &type, &isNull);
        if (isNull) {
            c.error("broken-reference", "binding of '" + op + "' has no target");
            ok = false;
            continue;
        }
        if (!o) {
            // readObjectRef has already reported why.
            ok = false;
            continue;
        }
        // "/Path.Type" names the component; a bare path takes the first one that has the operation.
        Component* target = nullptr;
        const OpInfo* info = nullptr;
        for (auto& comp : o->components()) {
            if (!type.empty() && type != comp->typeName()) continue;
            const TypeInfo* t = typeInfoOf(*comp);
            const OpInfo* oi = t ? t->op(op) : nullptr;
            // With a type given, the first component of that type ends the search even if it lacks
            // the operation. `target` is then set while `info` is null, which leads to the "has no
            // operation" message instead of "no component".
            if (oi || !type.empty()) {
                target = comp.get();
                info = oi;
                break;
            }
        }
        if (!target) {
            c.error("broken-reference",
                    type.empty() ? "no component on " + o->path() + " has an operation '" + op + "'"
                                 : "no component " + type + " on " + o->path());
            ok = false;
            continue;
        }
        if (!info) {
            c.error("bad-binding", std::string(target->typeName()) + " has no operation '" + op + "'");
            ok = false;
            continue;
        }
        // A null argument counts as none, as it does in callOperation.
        bool hasArg = b.contains("arg") && !b["arg"].is_null();
        if (info->argKind == "none" && hasArg) {
            c.error("bad-binding", std::string(target->typeName()) + "." + op + " takes no argument");
            ok = false;
            continue;
        }
        if (info->argKind != "none") {
            if (!hasArg) {
                c.error("bad-binding", std::string(target->typeName()) + "." + op + " needs an argument (" + info->argKind + ")");
                ok = false;
                continue;
            }
            // The check gets a copy of the context, whose sink passes each message on as
            // "bad-binding" with the component and operation in front; the caller's context keeps
            // its own sink.
            ReadContext argCtx = c;
            argCtx.sink = [&](const char*, const std::string& what) {
                if (c.sink) c.sink("bad-binding", std::string(target->typeName()) + "." + op + " argument: " + what);
            };
            argCtx.errors = nullptr;
            // Tries the argument while loading, so a wrong value is reported then and not at the
            // first click.
            if (info->check && !info->check(b["arg"], argCtx)) {
                ok = false;
                continue;
            }
        }
        ClickBinding cb;
        cb.target = target;
        cb.type = target->typeName();
        cb.op = op;
        cb.hasArg = hasArg;
        if (hasArg) cb.arg = b["arg"];
        addBinding(e, owner, std::move(cb));
    }
    return ok;
}

void copyClickBindings(const ClickEvent& from, const Component& fromOwner, ClickEvent& to, const Component& toOwner,
                       const CloneMap& m) {
    auto it = bindingTable().find(&from);
    // The token test rejects an entry left at this address by an earlier owner.
    if (it == bindingTable().end() || !sameToken(it->second.owner, fromOwner.token())) return;
    auto bindings = it->second.bindings;  // addBinding may rehash the table
    for (auto& b : bindings) {
        // A binding whose target no longer exists is not carried over.
        if (!b.target) continue;
        ClickBinding copy = b;
        // The clone map chooses the target; type, operation and argument carry over unchanged.
        copy.target = m.map(b.target.get());
        addBinding(to, toOwner, std::move(copy));
    }
}

// ---------------------------------------------------------------- operations

bool callOperation(Component& c, const std::string& op, const Json* arg, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const TypeInfo* t = typeInfoOf(c);
    const OpInfo* info = t ? t->op(op) : nullptr;
    if (!info) return fail(std::string(c.typeName()) + " has no operation '" + op + "'");
    if (info->argKind == "none" && arg && !arg->is_null()) return fail(std::string(c.typeName()) + "." + op + " takes no argument");
    std::vector<std::string> errors;
    // Messages go into the local list, from which one is handed to the caller as *error.
    ReadContext ctx;
    ctx.errors = &errors;
    ctx.where = std::string(c.typeName()) + "." + op;
    bool ok = false;
    // Two kinds of failure are told apart: `ran` is false when the call faulted, `ok` when it ran
    // but refused. A missing argument is not tested here; the operation's own call receives a null
    // pointer for it.
    bool ran = Engine::guarded("operation", &c, [&] { ok = info->call(c, arg && !arg->is_null() ? arg : nullptr, ctx); });
    if (!ran) return fail(std::string(c.typeName()) + "." + op + " faulted");
    // Only the first message is passed on; an operation that gave none gets a general text.
    if (!ok) return fail(errors.empty() ? std::string(c.typeName()) + "." + op + " failed" : errors.front());
    return true;
}

}  // namespace jl
