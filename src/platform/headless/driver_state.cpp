// The checks a recorded session ends with: the scene it was in and every stored value, so that its
// replay shows whether it reached the same state.
#include "engine/settings_store.h"
#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"

namespace jl {

using namespace driver_detail;

namespace {

// Keeps the stored type, so the integer 5 and the text "5" stay different, and a missing key
// becomes null.
OJson storedValue(const std::optional<PrefValue>& v) {
    if (!v) return nullptr;
    return std::holds_alternative<int>(*v) ? OJson(std::get<int>(*v)) : OJson(std::get<std::string>(*v));
}

}  // namespace

void Driver::cmdExpectScene(const Words& w) {
    const Scene* sc = engine_.activeScene();
    std::string name = sc ? sc->name : std::string();
    // The right name is not enough while a load is pending, because the scene is about to change.
    // The report can then show the very name that was expected.
    if (name == w[1] && !engine_.loadPending()) return;
    failed_ = true;
    print(OJson{{"expect", "scene == " + w[1]}, {"value", sc ? OJson(name) : OJson(nullptr)}, {"line", line_}});
}

void Driver::cmdExpectPref(const Words& w) {
    OJson expected;
    // The word count separates the forms: "KEY none" expects no stored value, while "KEY text
    // none" expects the text none.
    if (w.size() == 3 && w[2] == "none") {
        expected = nullptr;
    } else if (w.size() == 4 && w[2] == "int") {
        long long i = 0;
        // The range is checked on the wide integer, before the cast to int could change the value.
        if (!parseInt(w[3], &i) || i < INT32_MIN || i > INT32_MAX) return fail("expect-pref: '" + w[3] + "' is not a 32-bit integer");
        expected = static_cast<int>(i);
    } else if (w.size() == 4 && w[2] == "text") {
        expected = w[3];
    } else {
        return fail("usage: expect-pref KEY int|text VALUE, or expect-pref KEY none");
    }
    OJson actual = storedValue(engine_.store().get(w[1]));
    if (actual == expected) return;
    failed_ = true;
    print(OJson{{"expect", "pref " + w[1] + " == " + expected.dump()}, {"value", actual}, {"line", line_}});
}

// Checks of single keys cannot notice an extra one, but the count can. On a mismatch the report
// lists the keys themselves, not just their number.
void Driver::cmdExpectPrefs(const Words& w) {
    long long n = 0;
    if (!parseInt(w[1], &n) || n < 0) return fail("expect-prefs: bad count '" + w[1] + "'");
    auto keys = engine_.store().keys();
    if (static_cast<long long>(keys.size()) == n) return;
    failed_ = true;
    print(OJson{{"expect", "prefs == " + w[1]}, {"value", keys}, {"line", line_}});
}

}  // namespace jl
