// Field reflection: every component class declares its fields and bindable operations once, by the
// names the game's design gives them. From that one declaration come scene-file loading, copying for
// instantiate, the driver's reads, host messages and button bindings.
//
//   class CoinManager : public Component {
//       JL_COMPONENT(CoinManager)
//   public:
//       static void reflect(TypeBuilder<CoinManager>& t) {
//           t.field("coinText", &CoinManager::coinText)          // a scene may set it
//            .readonly("currentCoins", &CoinManager::currentCoins)  // private: read only
//            .property("Instance", [](const CoinManager&) { return Ref<CoinManager>(Instance()); })
//            .op("AddCoins", &CoinManager::AddCoins)             // bindable, one int argument
//            .staticField("isFirst", &CoinManager::isFirst);     // read as CoinManager.isFirst
//       }
//   };
//   JL_REGISTER(CoinManager)   // in the .cpp
//
// Value types a field may have: bool, int, int64_t, float, double, std::string, enums declared with
// JL_ENUM, Vec2, Vec3, Color, Sprite, AudioClip, Ease (tween), AnimationCurve, Ref<Object>,
// Ref<AnyComponent>, records (a struct with `static void reflect(RecordBuilder<R>&)`), shared
// records (std::shared_ptr<R>: C#-style reference objects that several holders share), and
// std::vector / std::array / std::deque of any of these. Tween handles, callbacks and events are
// registered with `readonly` through their own codecs (read as whether they are set / a count).
#pragma once

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/animation_curve.h"
#include "engine/ui.h"
#include "scene/reflect_enum.h"
#include "skeleton/skeleton_data.h"
#include "tween/ease.h"
#include "tween/tween.h"

namespace jl {

using Json = nlohmann::json;

// ---------------------------------------------------------------- contexts

// What a scene file load (or a driver `call`) knows while it turns JSON into field values.
struct ReadContext {
    // Resolves "/Root/Child" (or "/Root/Child.Type") to an object; the loader supplies it.
    std::function<Object*(const std::string& path)> resolveObject;
    // Whether an asset of this kind ("sprite", "clip", "skeleton") and name exists; null: accept all.
    std::function<bool(const std::string& kind, const std::string& name)> assetExists;
    // Loads skeleton data by asset name (the skeleton layer supplies it).
    std::function<std::shared_ptr<const void>(const std::string& name)> loadSkeleton;
    std::vector<std::string>* errors = nullptr;  // findings; null: ignore
    std::string where;                            // "file: /Path Type.field" prefix for findings
    // Also told of every finding with its kind (the scene loader's findings); null: not told.
    std::function<void(const char* kind, const std::string& what)> sink;
    // Kinds: "wrong-type" (the default), "unknown-field", "unknown-enum", "missing-asset",
    // "broken-reference", "duplicate-path", "bad-binding", "read-only".
    void error(const std::string& what) const { error("wrong-type", what); }
    void error(const char* kind, const std::string& what) const {
        if (errors) errors->push_back(where + ": " + what);
        if (sink) sink(kind, what);
    }
};

// ---------------------------------------------------------------- codecs

template <class T, class = void>
struct Codec;  // static Json write(const T&); static bool read(T&, const Json&, const ReadContext&);
               // static void copy(const T& from, T& to, const CloneMap&);

template <class T>
struct PlainCodec {
    static void copy(const T& from, T& to, const CloneMap&) { to = from; }
};

template <>
struct Codec<bool> : PlainCodec<bool> {
    static Json write(const bool& v) { return v; }
    static bool read(bool& v, const Json& j, const ReadContext& c) {
        if (!j.is_boolean()) return c.error("expected true or false"), false;
        v = j.get<bool>();
        return true;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> : PlainCodec<T> {
    static Json write(const T& v) { return v; }
    static bool read(T& v, const Json& j, const ReadContext& c) {
        if (j.is_number_unsigned()) {
            unsigned long long x = j.get<unsigned long long>();
            if (x > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                return c.error("integer out of range"), false;
            v = static_cast<T>(x);
            return true;
        }
        if (j.is_number_integer()) {
            long long x = j.get<long long>();
            if (x < static_cast<long long>(std::numeric_limits<T>::min()) ||
                (x > 0 && static_cast<unsigned long long>(x) > static_cast<unsigned long long>(std::numeric_limits<T>::max())))
                return c.error("integer out of range"), false;
            v = static_cast<T>(x);
            return true;
        }
        return c.error("expected an integer"), false;
    }
};

namespace detail {
// A JSON number as T; false for non-numbers and for values T cannot hold (1e300 as a float).
template <class T>
bool numberAs(const Json& j, T* out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) return false;
    *out = static_cast<T>(d);
    return true;
}
}  // namespace detail

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> : PlainCodec<T> {
    static Json write(const T& v) { return v; }
    static bool read(T& v, const Json& j, const ReadContext& c) {
        if (!j.is_number()) return c.error("expected a number"), false;
        if (!detail::numberAs(j, &v)) return c.error("number out of range"), false;
        return true;
    }
};

template <>
struct Codec<std::string> : PlainCodec<std::string> {
    static Json write(const std::string& v) { return v; }
    static bool read(std::string& v, const Json& j, const ReadContext& c) {
        if (!j.is_string()) return c.error("expected a text"), false;
        v = j.get<std::string>();
        return true;
    }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E> && detail::IsReflectedEnum<E>::value>> : PlainCodec<E> {
    static Json write(const E& v) {
        const char* n = EnumTraits<E>::info().nameOf(static_cast<long long>(v));
        if (n) return n;
        return static_cast<long long>(v);
    }
    static bool read(E& v, const Json& j, const ReadContext& c) {
        long long x = 0;
        if (j.is_string()) {
            if (!EnumTraits<E>::info().valueOf(j.get<std::string>(), &x))
                return c.error("unknown-enum", "unknown enum member '" + j.get<std::string>() + "'"), false;
        } else if (j.is_number_integer()) {
            x = j.get<long long>();
        } else {
            return c.error("expected an enum member name"), false;
        }
        v = static_cast<E>(x);
        return true;
    }
};

template <>
struct Codec<Vec2> : PlainCodec<Vec2> {
    static Json write(const Vec2& v) { return Json::array({v.x, v.y}); }
    static bool read(Vec2& v, const Json& j, const ReadContext& c) {
        Vec2 r;
        if (!j.is_array() || j.size() != 2 || !detail::numberAs(j[0], &r.x) || !detail::numberAs(j[1], &r.y))
            return c.error("expected [x, y]"), false;
        v = r;
        return true;
    }
};

template <>
struct Codec<Vec3> : PlainCodec<Vec3> {
    static Json write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
    static bool read(Vec3& v, const Json& j, const ReadContext& c) {
        float f[3] = {0, 0, 0};
        if (!j.is_array() || (j.size() != 2 && j.size() != 3)) return c.error("expected [x, y, z]"), false;
        for (size_t i = 0; i < j.size(); ++i)
            if (!detail::numberAs(j[i], &f[i])) return c.error("expected [x, y, z]"), false;
        v = {f[0], f[1], f[2]};
        return true;
    }
};

template <>
struct Codec<Color> : PlainCodec<Color> {
    static Json write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
    static bool read(Color& v, const Json& j, const ReadContext& c) {
        float f[4] = {0, 0, 0, 1};
        if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return c.error("expected [r, g, b, a]"), false;
        for (size_t i = 0; i < j.size(); ++i)
            if (!detail::numberAs(j[i], &f[i])) return c.error("expected [r, g, b, a]"), false;
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
};

namespace detail {
template <class A>
bool readAsset(A& v, const Json& j, const ReadContext& c, const char* kind) {
    if (j.is_null()) {
        v = A{};
        return true;
    }
    if (!j.is_string()) return c.error(std::string("expected a ") + kind + " name"), false;
    std::string n = j.get<std::string>();
    if (!n.empty() && c.assetExists && !c.assetExists(kind, n))
        return c.error("missing-asset", std::string("missing ") + kind + " '" + n + "'"), false;
    v = A{n};
    return true;
}
}  // namespace detail

template <>
struct Codec<Sprite> : PlainCodec<Sprite> {
    static Json write(const Sprite& v) { return v.name.empty() ? Json(nullptr) : Json(v.name); }
    static bool read(Sprite& v, const Json& j, const ReadContext& c) { return detail::readAsset(v, j, c, "sprite"); }
};

template <>
struct Codec<AudioClip> : PlainCodec<AudioClip> {
    static Json write(const AudioClip& v) { return v.name.empty() ? Json(nullptr) : Json(v.name); }
    static bool read(AudioClip& v, const Json& j, const ReadContext& c) { return detail::readAsset(v, j, c, "clip"); }
};

Json writeObjectRef(const Object* o);
Json writeComponentRef(const Component* c);
// Resolves a reference text: "/Path" (an object) or "/Path.Type" (a component on it).
Object* readObjectRef(const Json& j, const ReadContext& c, std::string* componentType, bool* isNull);

template <>
struct Codec<Ref<Object>> {
    static Json write(const Ref<Object>& v) { return writeObjectRef(v.get()); }
    static bool read(Ref<Object>& v, const Json& j, const ReadContext& c) {
        bool isNull = false;
        std::string type;
        Object* o = readObjectRef(j, c, &type, &isNull);
        if (isNull) {
            v = nullptr;
            return true;
        }
        if (!o) return false;
        v = o;
        return true;
    }
    static void copy(const Ref<Object>& from, Ref<Object>& to, const CloneMap& m) { to = m.map(from.get()); }
};

template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static Json write(const Ref<T>& v) { return writeComponentRef(v.get()); }
    static bool read(Ref<T>& v, const Json& j, const ReadContext& c) {
        bool isNull = false;
        std::string type;
        Object* o = readObjectRef(j, c, &type, &isNull);
        if (isNull) {
            v = nullptr;
            return true;
        }
        if (!o) return false;
        T* found = nullptr;
        for (auto& comp : o->components()) {
            auto* t = dynamic_cast<T*>(comp.get());
            if (t && (type.empty() || type == comp->typeName())) {
                found = t;
                break;
            }
        }
        if (!found) return c.error("broken-reference", "no matching component on " + o->path()), false;
        v = found;
        return true;
    }
    static void copy(const Ref<T>& from, Ref<T>& to, const CloneMap& m) {
        Component* mapped = from.get() ? m.map(static_cast<Component*>(from.get())) : nullptr;
        to = mapped ? dynamic_cast<T*>(mapped) : nullptr;
    }
};

// ---------------------------------------------------------------- engine, tween and skeleton values

// Eases by member name ("OutQuint").
template <>
struct Codec<tw::Ease> : PlainCodec<tw::Ease> {
    static Json write(const tw::Ease& v) { return tw::easeName(v); }
    static bool read(tw::Ease& v, const Json& j, const ReadContext& c) {
        if (!j.is_string()) return c.error("expected an ease name"), false;
        if (!tw::easeFromName(j.get<std::string>(), &v))
            return c.error("unknown-enum", "unknown ease '" + j.get<std::string>() + "'"), false;
        return true;
    }
};

// Keys as [[time, value, inTangent, outTangent], ...]; [time, value] has flat tangents and a null
// tangent stands for an infinite one (a step), which JSON cannot write as a number.
template <>
struct Codec<AnimationCurve> : PlainCodec<AnimationCurve> {
    static Json write(const AnimationCurve& v);
    static bool read(AnimationCurve& v, const Json& j, const ReadContext& c);
};

// Skeleton data by skeleton asset name; copies share the one loaded data.
template <>
struct Codec<std::shared_ptr<const SkeletonData>> : PlainCodec<std::shared_ptr<const SkeletonData>> {
    static Json write(const std::shared_ptr<const SkeletonData>& v);
    static bool read(std::shared_ptr<const SkeletonData>& v, const Json& j, const ReadContext& c);
};

// Callbacks, events and tween handles are what code sets at run time: a scene cannot set them, a
// copy does not take them, and they read as whether they are set (or how many subscribers).
template <class S>
struct Codec<std::function<S>> {
    static Json write(const std::function<S>& v) { return static_cast<bool>(v); }
    static bool read(std::function<S>&, const Json&, const ReadContext& c) {
        return c.error("read-only", "a callback cannot be set by a scene file"), false;
    }
    static void copy(const std::function<S>&, std::function<S>&, const CloneMap&) {}
};
template <class S>
struct Codec<std::vector<std::function<S>>> {
    static Json write(const std::vector<std::function<S>>& v) { return v.size(); }
    static bool read(std::vector<std::function<S>>&, const Json&, const ReadContext& c) {
        return c.error("read-only", "an event cannot be set by a scene file"), false;
    }
    static void copy(const std::vector<std::function<S>>&, std::vector<std::function<S>>&, const CloneMap&) {}
};
template <class H>
struct Codec<H, std::enable_if_t<std::is_base_of_v<tw::HandleBase<H>, H>>> {
    static Json write(const H& v) { return v.isActive(); }
    static bool read(H&, const Json&, const ReadContext& c) {
        return c.error("read-only", "a tween handle cannot be set by a scene file"), false;
    }
    static void copy(const H&, H&, const CloneMap&) {}
};

// A click event: {"bindings": ["Type.Op", ...], "listeners": handlers added by code}. A component's
// ClickEvent field takes scene bindings (below); anywhere else it is read only.
Json writeClickEvent(const ClickEvent& e);
template <>
struct Codec<ClickEvent> {
    static Json write(const ClickEvent& v) { return writeClickEvent(v); }
    static bool read(ClickEvent&, const Json&, const ReadContext& c) {
        return c.error("read-only", "click bindings belong to component fields"), false;
    }
    static void copy(const ClickEvent&, ClickEvent&, const CloneMap&) {}
};
// Scene bindings of a component's click event: [{"target": "/Path.Type", "op": "Name", "arg": v}].
// Each is checked (the component exists, has that operation, the argument fits) and added with
// addPersistent(target, ...), so it is dropped with its target. `owner` holds the event.
bool readClickBindings(ClickEvent& e, const Component& owner, const Json& j, const ReadContext& c);
// Gives a copy the original's scene bindings, with targets inside the copied tree remapped.
void copyClickBindings(const ClickEvent& from, const Component& fromOwner, ClickEvent& to, const Component& toOwner,
                       const CloneMap& m);

// ---------------------------------------------------------------- records

struct FieldInfo {
    std::string name;
    bool sceneSettable = true;
    const EnumInfo* enumInfo = nullptr;  // an enum field's members (a scene names them)
    std::function<Json(const void* owner)> get;
    std::function<bool(void* owner, const Json&, const ReadContext&)> set;
    std::function<void(const void* from, void* to, const CloneMap&)> copy;
    std::function<void(void* owner)> tag;  // gives Ref fields their names
};

template <class R>
class RecordBuilder {
public:
    explicit RecordBuilder(std::vector<FieldInfo>& out) : out_(out) {}
    template <class T>
    RecordBuilder& field(const char* name, T R::*m) {
        out_.push_back(makeField<R, T>(name, m, true));
        return *this;
    }
    template <class T>
    RecordBuilder& readonly(const char* name, T R::*m) {
        out_.push_back(makeField<R, T>(name, m, false));
        return *this;
    }
    template <class O, class T>
    static FieldInfo makeField(const char* name, T O::*m, bool settable) {
        FieldInfo f;
        f.name = name;
        f.sceneSettable = settable;
        if constexpr (detail::IsReflectedEnum<T>::value) f.enumInfo = &EnumTraits<T>::info();
        f.get = [m](const void* o) { return Codec<T>::write(static_cast<const O*>(o)->*m); };
        if constexpr (std::is_same_v<T, ClickEvent> && std::is_base_of_v<Component, O>) {
            f.set = [m](void* o, const Json& j, const ReadContext& c) {
                auto* self = static_cast<O*>(o);
                return readClickBindings(self->*m, *self, j, c);
            };
            f.copy = [m](const void* a, void* b, const CloneMap& map) {
                auto* from = static_cast<const O*>(a);
                auto* to = static_cast<O*>(b);
                copyClickBindings(from->*m, *from, to->*m, *to, map);
            };
            return f;
        }
        f.set = [m](void* o, const Json& j, const ReadContext& c) { return Codec<T>::read(static_cast<O*>(o)->*m, j, c); };
        f.copy = [m](const void* a, void* b, const CloneMap& map) {
            Codec<T>::copy(static_cast<const O*>(a)->*m, static_cast<O*>(b)->*m, map);
        };
        if constexpr (requires(T& t) { t.setFieldName(name); })
            f.tag = [m, name](void* o) { (static_cast<O*>(o)->*m).setFieldName(name); };
        return f;
    }

private:
    std::vector<FieldInfo>& out_;
};

template <class R>
const std::vector<FieldInfo>& recordFields() {
    static const std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> f;
        RecordBuilder<R> b(f);
        R::reflect(b);
        return f;
    }();
    return fields;
}

template <class R>
struct Codec<R, std::void_t<decltype(R::reflect(std::declval<RecordBuilder<R>&>()))>> {
    static Json write(const R& v) {
        Json j = Json::object();
        for (auto& f : recordFields<R>()) j[f.name] = f.get(&v);
        return j;
    }
    static bool read(R& v, const Json& j, const ReadContext& c) {
        if (!j.is_object()) return c.error("expected a record"), false;
        bool ok = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            const FieldInfo* fi = nullptr;
            for (auto& f : recordFields<R>())
                if (f.name == it.key()) fi = &f;
            if (!fi) {
                c.error("unknown-field", "unknown field '" + it.key() + "'");
                ok = false;
                continue;
            }
            ok = fi->set(&v, it.value(), c) && ok;
        }
        // Names the record's text fields hold (a field of another component, say), once all are read.
        if constexpr (requires { R::checkNames(v, c); })
            if (ok) ok = R::checkNames(v, c);
        return ok;
    }
    static void copy(const R& from, R& to, const CloneMap& m) {
        for (auto& f : recordFields<R>()) f.copy(&from, &to, m);
    }
};

// A shared record: null or one instance that several holders may point at.
template <class R>
struct Codec<std::shared_ptr<R>> {
    static Json write(const std::shared_ptr<R>& v) { return v ? Codec<R>::write(*v) : Json(nullptr); }
    static bool read(std::shared_ptr<R>& v, const Json& j, const ReadContext& c) {
        if (j.is_null()) {
            v = nullptr;
            return true;
        }
        auto r = std::make_shared<R>();
        if (!Codec<R>::read(*r, j, c)) return false;
        v = std::move(r);
        return true;
    }
    // A copy gets its own instance, as a serialised copy would.
    static void copy(const std::shared_ptr<R>& from, std::shared_ptr<R>& to, const CloneMap& m) {
        if (!from) {
            to = nullptr;
            return;
        }
        to = std::make_shared<R>();
        Codec<R>::copy(*from, *to, m);
    }
};

// ---------------------------------------------------------------- containers

namespace detail {
template <class C, class T>
Json writeList(const C& list) {
    Json j = Json::array();
    for (auto& e : list) j.push_back(Codec<T>::write(e));
    return j;
}
// A resizable list (vector or deque) of T.
template <class C, class T>
struct ListCodec {
    static Json write(const C& v) { return writeList<C, T>(v); }
    static bool read(C& v, const Json& j, const ReadContext& c) {
        if (!j.is_array()) return c.error("expected a list"), false;
        C out(j.size());
        bool ok = true;
        for (size_t i = 0; i < j.size(); ++i) ok = Codec<T>::read(out[i], j[i], c) && ok;
        v = std::move(out);
        return ok;
    }
    static void copy(const C& from, C& to, const CloneMap& m) {
        to.clear();
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) Codec<T>::copy(from[i], to[i], m);
    }
};
}  // namespace detail

template <class T>
struct Codec<std::vector<T>> : detail::ListCodec<std::vector<T>, T> {};

template <class T>
struct Codec<std::deque<T>> : detail::ListCodec<std::deque<T>, T> {};

template <class T, size_t N>
struct Codec<std::array<T, N>> {
    static Json write(const std::array<T, N>& v) { return detail::writeList<std::array<T, N>, T>(v); }
    static bool read(std::array<T, N>& v, const Json& j, const ReadContext& c) {
        if (!j.is_array() || j.size() != N) return c.error("expected a list of " + std::to_string(N)), false;
        bool ok = true;
        for (size_t i = 0; i < N; ++i) ok = Codec<T>::read(v[i], j[i], c) && ok;
        return ok;
    }
    static void copy(const std::array<T, N>& from, std::array<T, N>& to, const CloneMap& m) {
        for (size_t i = 0; i < N; ++i) Codec<T>::copy(from[i], to[i], m);
    }
};

// ---------------------------------------------------------------- component types

struct OpInfo {
    std::string name;
    // "none", "int", "float", "text", "bool", "enum", "ref": what a binding may pass.
    std::string argKind = "none";
    // Calls the operation; `arg` is null for none. False when the argument does not fit.
    std::function<bool(Component&, const Json* arg, const ReadContext&)> call;
    // Whether `arg` fits, without calling; null for operations without an argument.
    std::function<bool(const Json& arg, const ReadContext&)> check;
    // The host app may call it back by name (a message); every other operation is for bindings only.
    bool hostCallback = false;
};

struct StaticInfo {
    std::string name;
    std::function<Json()> get;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    // Checks the names the component's text fields hold once a scene has set them all (an
    // animation of its skeleton, a scene of the build); findings go to the context. Null: none.
    std::function<void(const Component&, const ReadContext&)> checkNames;
    std::vector<FieldInfo> fields;  // in declaration order
    std::vector<OpInfo> ops;
    std::vector<StaticInfo> statics;
    const FieldInfo* field(const std::string& n) const {
        for (auto& f : fields)
            if (f.name == n) return &f;
        return nullptr;
    }
    const OpInfo* op(const std::string& n) const {
        for (auto& o : ops)
            if (o.name == n) return &o;
        return nullptr;
    }
    const StaticInfo* staticField(const std::string& n) const {
        for (auto& s : statics)
            if (s.name == n) return &s;
        return nullptr;
    }
};

namespace detail {
template <class A>
const char* argKindOf() {
    using D = std::decay_t<A>;
    if constexpr (std::is_same_v<D, bool>) return "bool";
    else if constexpr (std::is_enum_v<D>) return "enum";
    else if constexpr (std::is_integral_v<D>) return "int";
    else if constexpr (std::is_floating_point_v<D>) return "float";
    else if constexpr (std::is_same_v<D, std::string>) return "text";
    else return "ref";
}
}  // namespace detail

template <class C>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& t) : t_(t) {}
    // Members of C or of one of its bases.
    template <class T, class B, class = std::enable_if_t<std::is_base_of_v<B, C>>>
    TypeBuilder& field(const char* name, T B::*m) {
        t_.fields.push_back(RecordBuilder<C>::template makeField<C, T>(name, static_cast<T C::*>(m), true));
        return *this;
    }
    template <class T, class B, class = std::enable_if_t<std::is_base_of_v<B, C>>>
    TypeBuilder& readonly(const char* name, T B::*m) {
        t_.fields.push_back(RecordBuilder<C>::template makeField<C, T>(name, static_cast<T C::*>(m), false));
        return *this;
    }
    // Checks the names the fields hold once a scene has set them all: check(const C&, const ReadContext&).
    template <class F>
    TypeBuilder& checksNames(F check) {
        t_.checkNames = [check](const Component& c, const ReadContext& ctx) { check(static_cast<const C&>(c), ctx); };
        return *this;
    }
    // A read-only value computed from the component (a property, or an event's subscriber count).
    template <class G>
    TypeBuilder& property(const char* name, G getter) {
        FieldInfo f;
        f.name = name;
        f.sceneSettable = false;
        using Value = std::decay_t<std::invoke_result_t<G&, const C&>>;
        if constexpr (detail::IsReflectedEnum<Value>::value) f.enumInfo = &EnumTraits<Value>::info();
        f.get = [getter](const void* o) {
            using T = std::decay_t<decltype(getter(*static_cast<const C*>(o)))>;
            return Codec<T>::write(getter(*static_cast<const C*>(o)));
        };
        t_.fields.push_back(std::move(f));
        return *this;
    }
    // A property a scene may also set: setter(C&, value). A copy does not take it (it is derived
    // state); the copy's own fields make it.
    template <class G, class S>
    TypeBuilder& property(const char* name, G getter, S setter) {
        property(name, getter);
        FieldInfo& f = t_.fields.back();
        f.sceneSettable = true;
        using T = std::decay_t<std::invoke_result_t<G&, const C&>>;
        f.set = [setter](void* o, const Json& j, const ReadContext& c) {
            T v{};
            if (!Codec<T>::read(v, j, c)) return false;
            setter(*static_cast<C*>(o), v);
            return true;
        };
        return *this;
    }
    // Fields of a base class, declared by the base's own template reflect.
    template <class G>
    TypeBuilder& inherit(G&& declareBase) {
        declareBase(*this);
        return *this;
    }
    template <class R>
    TypeBuilder& op(const char* name, R (C::*fn)()) {
        t_.ops.push_back({name, "none",
                          [fn](Component& c, const Json*, const ReadContext&) {
                              (static_cast<C&>(c).*fn)();
                              return true;
                          },
                          nullptr});
        return *this;
    }
    template <class R, class A>
    TypeBuilder& op(const char* name, R (C::*fn)(A)) {
        using D = std::decay_t<A>;
        t_.ops.push_back({name, detail::argKindOf<A>(), [fn](Component& c, const Json* arg, const ReadContext& ctx) {
                              D value{};
                              if (!arg) return ctx.error("the operation takes an argument"), false;
                              if (!Codec<D>::read(value, *arg, ctx)) return false;
                              (static_cast<C&>(c).*fn)(value);
                              return true;
                          },
                          [](const Json& arg, const ReadContext& ctx) {
                              D value{};
                              return Codec<D>::read(value, arg, ctx);
                          }});
        return *this;
    }
    // An operation that the host app calls back (one text); still bindable like any other.
    template <class R, class A>
    TypeBuilder& hostCallback(const char* name, R (C::*fn)(A)) {
        op(name, fn);
        t_.ops.back().hostCallback = true;
        return *this;
    }
    template <class T>
    TypeBuilder& staticField(const char* name, T* p) {
        t_.statics.push_back({name, [p] { return Codec<T>::write(*p); }});
        return *this;
    }
    template <class G>
    TypeBuilder& staticProperty(const char* name, G getter) {
        t_.statics.push_back({name, [getter] {
                                  using T = std::decay_t<decltype(getter())>;
                                  return Codec<T>::write(getter());
                              }});
        return *this;
    }

private:
    TypeInfo& t_;
};

// The registry of reflected component types, by class name.
const TypeInfo* typeInfo(const std::string& name);
const TypeInfo* typeInfoOf(const Component& c);
std::vector<std::string> reflectedTypeNames();
void registerTypeInfo(TypeInfo info);  // also registers the engine's ComponentType (create, copy)

// Field value of a component by name, as the driver prints it; nullopt when there is no such field.
std::optional<Json> readField(const Component& c, const std::string& field);

// Runs a reflected operation of `c` as a scene binding would: `arg` null for none. False (and
// *error set) when the type has no such operation, the argument does not fit, or the call faulted.
bool callOperation(Component& c, const std::string& op, const Json* arg, std::string* error);

// Registers C with a declaring function (default: C::reflect).
template <class C, class F>
bool registerComponentWith(F&& declare) {
    TypeInfo t;
    t.name = C::staticTypeName();
    t.create = [] { return std::make_unique<C>(); };
    TypeBuilder<C> b(t);
    declare(b);
    registerTypeInfo(std::move(t));
    return true;
}
template <class C>
bool registerComponent() {
    return registerComponentWith<C>([](TypeBuilder<C>& b) { C::reflect(b); });
}

// Registers a component class at start-up. Put it in the class's .cpp at namespace scope. (The game
// and scene libraries are linked whole, so a registration nobody calls still runs.)
#define JL_REGISTER(Class) \
    [[maybe_unused]] static const bool jl_registered_##Class = ::jl::registerComponent<Class>();

}  // namespace jl
