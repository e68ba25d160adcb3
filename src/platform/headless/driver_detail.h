// What the driver's files share: the number words of a script line and the JSON shape of a
// reference as `get` prints it.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/object.h"

namespace jl::driver_detail {

using OJson = nlohmann::ordered_json;

inline bool parseInt(const std::string& s, long long* v) {
    if (s.empty()) return false;
    const char* b = s.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), *v);
    return ec == std::errc() && p == s.data() + s.size();
}

inline bool parseNumber(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(*v);
}

inline bool isObjectRef(const nlohmann::json& j) {
    return j.is_object() && j.size() == 2 && j.contains("object") && j["object"].is_string() &&
           j.contains("active");
}
inline bool isComponentRef(const nlohmann::json& j) {
    return j.is_object() && j.size() == 2 && j.contains("object") && j["object"].is_string() &&
           j.contains("component") && j["component"].is_string();
}

inline Vec2 centreOf(const Object& o) { return o.rect().localToWorld(o.rect().rect().center()); }

}  // namespace jl::driver_detail
