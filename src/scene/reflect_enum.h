// Reflected enums: the member names a scene file, the driver and the logs use for an enum's values.
// A component header that declares an enum needs only this; its .cpp includes scene/reflect.h for
// JL_REGISTER.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace jl {

struct EnumInfo {
    std::vector<std::pair<std::string, long long>> members;  // declaration order
    const char* nameOf(long long v) const {
        for (auto& [n, x] : members)
            if (x == v) return n.c_str();
        return nullptr;
    }
    bool valueOf(const std::string& n, long long* v) const {
        for (auto& [m, x] : members)
            if (m == n) {
                *v = x;
                return true;
            }
        return false;
    }
};
template <class E>
struct EnumTraits;  // specialised by JL_ENUM: static const EnumInfo& info();

// JL_ENUM(ns::Type, "A", 0, "B", 1, ...) at namespace jl scope, after the enum is declared.
#define JL_ENUM(Type, ...)                                                                         \
    template <>                                                                                    \
    struct EnumTraits<Type> {                                                                      \
        static const EnumInfo& info() {                                                            \
            static const EnumInfo i = ::jl::detail::makeEnumInfo(__VA_ARGS__);                     \
            return i;                                                                              \
        }                                                                                          \
    };

namespace detail {
inline void addMembers(EnumInfo&) {}
template <class V, class... R>
void addMembers(EnumInfo& i, const char* n, V v, R... rest) {
    i.members.emplace_back(n, static_cast<long long>(v));
    addMembers(i, rest...);
}
template <class... A>
EnumInfo makeEnumInfo(A... a) {
    EnumInfo i;
    addMembers(i, a...);
    return i;
}
template <class E, class = void>
struct IsReflectedEnum : std::false_type {};
template <class E>
struct IsReflectedEnum<E, std::void_t<decltype(EnumTraits<E>::info())>> : std::true_type {};
}  // namespace detail

template <class E>
const char* enumName(E v) {
    const char* n = EnumTraits<E>::info().nameOf(static_cast<long long>(v));
    return n ? n : "";
}
// The enum's text form as C# prints it: the member name, or the number when there is none.
template <class E>
std::string enumText(E v) {
    const char* n = EnumTraits<E>::info().nameOf(static_cast<long long>(v));
    return n ? std::string(n) : std::to_string(static_cast<long long>(v));
}

}  // namespace jl
