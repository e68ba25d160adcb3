// The driver's reading commands: get, expect, echo and log, and how what they read is printed
// and compared.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"

namespace jl {

using namespace driver_detail;
using Json = nlohmann::json;

namespace {

// Makes a word of an expect report readable as one word. An empty word becomes a pair of quotes,
// and one with a blank or a leading quote is wrapped, with quotes and backslashes inside escaped.
// A quote in the middle of a word without blanks stays as it is.
std::string quoteIfNeeded(const std::string& w) {
    if (!w.empty() && w.find_first_of(" \t") == std::string::npos && w[0] != '"') return w;
    std::string q = "\"";
    for (char c : w) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

// A float field widened to double prints as 0.30000001192092896; print the shortest text that
// reads back as the same float instead. Values that are not floats pass through.
double shortestFloat(double d) {
    if (!std::isfinite(d)) return d;
    float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) return d;
    char buf[40];
    // Nine significant digits are enough to bring back any float, so the loop finds an answer by
    // then. The float nearest to 0.3 already returns at six digits as 0.3, while the one nearest
    // to 1/3 needs eight, 0.33333334.
    for (int p = 6; p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
    }
    return d;
}

// Copies a value into the JSON type that keeps insertion order, tidying numbers on the way down.
OJson ordered(const Json& j) {
    switch (j.type()) {
        case Json::value_t::object: {
            OJson o = OJson::object();
            // Json sorts its keys, which would put "active" before "object". The two kinds of
            // reference are written in a fixed order instead; other objects keep the sorted one.
            if (isObjectRef(j)) {
                o["object"] = ordered(j["object"]);
                o["active"] = ordered(j["active"]);
            } else if (isComponentRef(j)) {
                o["component"] = ordered(j["component"]);
                o["object"] = ordered(j["object"]);
            } else {
                for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = ordered(it.value());
            }
            return o;
        }
        case Json::value_t::array: {
            OJson a = OJson::array();
            for (auto& e : j) a.push_back(ordered(e));
            return a;
        }
        case Json::value_t::number_float: {
            // Whole numbers print without a fraction (720, not 720.0), like the integers they equal.
            double d = j.get<double>();
            // The limit of 1e15 keeps the cast well inside long long and within the whole numbers
            // a double holds exactly.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return OJson(static_cast<long long>(d));
            return OJson(shortestFloat(d));
        }
        case Json::value_t::number_integer: return OJson(j.get<long long>());
        case Json::value_t::number_unsigned: return OJson(j.get<unsigned long long>());
        case Json::value_t::string: return OJson(j.get<std::string>());
        case Json::value_t::boolean: return OJson(j.get<bool>());
        default: return OJson(nullptr);
    }
}

// The tolerance is 0.0001 up to a size of 1 and grows with the larger number beyond that. For 720
// it is about 0.072, so 720.05 matches and 720.1 does not.
bool numbersMatch(double a, double b) {
    return std::fabs(a - b) <= 1e-4 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// `word` is the expected value as typed in the script. It is passed only for the outermost value;
// nested ones get nullptr and must match as JSON.
bool valuesMatch(const Json& actual, const Json& expected, const std::string* word) {
    if (actual.is_string()) {
        if (expected.is_string() && actual.get<std::string>() == expected.get<std::string>()) return true;
        // A typed 5 parses as a number, yet it should equal a field holding the text "5", so the
        // raw word is compared too.
        return word && actual.get<std::string>() == *word;
    }
    if (actual.is_number() && expected.is_number()) return numbersMatch(actual.get<double>(), expected.get<double>());
    // A reference can be compared with plain text: the object's path, or for a component also the
    // path, a dot and the component's name.
    if ((isObjectRef(actual) || isComponentRef(actual)) && expected.is_string()) {
        std::string path = actual["object"].get<std::string>();
        const std::string& e = expected.get_ref<const std::string&>();
        if (e == path) return true;
        return actual.contains("component") && e == path + "." + actual["component"].get<std::string>();
    }
    if (actual.is_array() && expected.is_array()) {
        if (actual.size() != expected.size()) return false;
        for (size_t i = 0; i < actual.size(); ++i)
            if (!valuesMatch(actual[i], expected[i], nullptr)) return false;
        return true;
    }
    if (actual.is_object() && expected.is_object()) {
        if (actual.size() != expected.size()) return false;
        // With equal sizes, finding each actual key in expected proves that neither side has an
        // extra one.
        for (auto it = actual.begin(); it != actual.end(); ++it)
            if (!expected.contains(it.key()) || !valuesMatch(it.value(), expected[it.key()], nullptr)) return false;
        return true;
    }
    return actual == expected;
}

}  // namespace

void Driver::cmdGet(const Words& w) {
    std::string err;
    auto v = read(w[1], &err);
    if (!v) return fail(err);
    print(OJson{{"get", w[1]}, {"value", ordered(*v)}});
}

void Driver::cmdExpect(const Words& w) {
    const std::string& op = w[2];
    if (op != "==" && op != "!=") return fail("expect: the operator is == or !=, not '" + op + "'");
    std::string err;
    auto v = read(w[1], &err);
    if (!v) return fail(err);
    // Parsing without exceptions lets a bare word through: true and 12 become JSON values, while
    // text that is not JSON is taken as a string.
    Json expected = Json::parse(w[3], nullptr, false);
    if (expected.is_discarded()) expected = w[3];
    bool same = valuesMatch(*v, expected, &w[3]);
    // Fails when == finds a difference or != finds a match. A passing check prints nothing.
    if (same != (op == "==")) {
        failed_ = true;
        print(OJson{{"expect", quoteIfNeeded(w[1]) + " " + op + " " + quoteIfNeeded(w[3])}, {"value", ordered(*v)}, {"line", line_}});
    }
}

void Driver::cmdEcho(const Words& w) {
    std::string t;
    for (size_t i = 1; i < w.size(); ++i) t += (i > 1 ? " " : "") + w[i];
    print(OJson{{"echo", t}});
}

void Driver::cmdLog(const Words&) {
    auto lines = std::move(logLines_);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. Each line is
    // thus printed by one log command only, and the next starts from an empty list.
    logLines_.clear();
    if (logDropped_ > 0) print(OJson{{"logDropped", logDropped_}});
    logDropped_ = 0;
    for (auto& l : lines) print(OJson{{"log", logLevelName(l.level)}, {"text", l.text}});
}

}  // namespace jl
