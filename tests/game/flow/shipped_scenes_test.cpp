// What the shipped scenes must not hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Components that exist for testing by hand: the keyboard animation tester overrides a streamer's
// animations on Space and A in the middle of a show.
const std::set<std::string> kTestOnly = {"AnimationController"};

// Walks depth first and appends to `found`, so one list can gather several roots. Each entry is
// the object's path and the component type, such as "/Canvas/Anna AnimationController". Missing
// keys fall back to defaults, and an object without a name shows as "?".
void collect(const json& object, const std::string& path, std::vector<std::string>* found) {
    if (!object.is_object()) return;
    std::string here = path + "/" + object.value("name", std::string("?"));
    for (const json& c : object.value("components", json::array()))
        if (c.is_object() && kTestOnly.count(c.value("type", std::string()))) found->push_back(here + " " + c.value("type", std::string()));
    for (const json& child : object.value("children", json::array())) collect(child, here, found);
}

// An absent key and a value that is not a string both give an empty string. json::value would
// throw on a value of another type, so callers can compare the result directly.
std::string text(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Calls fn for the parent before its children, with a path such as "/Canvas/Mute". The path must
// keep this form, because the tap test matches it against the targets written in the scene files.
void eachObject(const json& object, const std::string& path, const std::function<void(const json&, const std::string&)>& fn) {
    if (!object.is_object()) return;
    std::string here = path + "/" + text(object, "name");
    fn(object, here);
    for (const json& child : object.value("children", json::array())) eachObject(child, here, fn);
}

// The front-ends sound the tap on every press of a button; a click bound to play the tap clip too
// would sound it twice.
TEST(ShippedScenes, BindNoTapSoundOfTheirOwn) {
    fs::path dir = fs::path(JL_SOURCE_DIR) / "assets" / "scenes";
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        json file = json::parse(in, nullptr, false);
        if (!file.is_object() || !file.contains("objects")) continue;
        // Both lists are filled from the whole file before they are compared, since a button may
        // come earlier in the file than the source it plays.
        std::set<std::string> tapSources;
        std::vector<std::pair<std::string, std::string>> plays;  // button, target
        for (const json& root : file["objects"])
            eachObject(root, "", [&](const json& o, const std::string& path) {
                for (const json& c : o.value("components", json::array())) {
                    if (!c.is_object()) continue;
                    // A source at /Canvas/Sfx is kept as "/Canvas/Sfx.AudioSource", the form in
                    // which an onClick target names a component.
                    if (text(c, "type") == "AudioSource" && text(c, "clip") == "sfx_tap") tapSources.insert(path + ".AudioSource");
                    for (const json& call : c.value("onClick", json::array()))
                        if (call.is_object() && text(call, "op") == "Play") plays.push_back({path, text(call, "target")});
                }
            });
        for (const auto& [button, target] : plays)
            EXPECT_FALSE(tapSources.count(target)) << entry.path().filename().string() << ": " << button << " plays the tap clip";
    }
}

TEST(ShippedScenes, HoldNoTestComponent) {
    fs::path dir = fs::path(JL_SOURCE_DIR) / "assets" / "scenes";
    int scenes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        json file = json::parse(in, nullptr, false);
        // Parsing runs with exceptions off, so a broken file comes back as a discarded value. It
        // fails here, while the tap test passes over it because it is not an object.
        ASSERT_FALSE(file.is_discarded()) << entry.path();
        if (!file.is_object() || (!file.contains("objects") && !file.contains("templates"))) continue;
        ++scenes;
        std::vector<std::string> found;
        for (const json& o : file.value("objects", json::array())) collect(o, "", &found);
        // The copy needs a name of its own: items() refers to the object it is called on, and a
        // temporary would be gone before the loop ran.
        const json templates = file.value("templates", json::object());
        for (const auto& [name, t] : templates.items()) collect(t, "template " + name, &found);
        // ADD_FAILURE does not stop the test, so one run reports each component found, in all the
        // files.
        for (const auto& f : found) ADD_FAILURE() << entry.path().filename().string() << ": " << f;
    }
    // Without this check a wrong or empty directory would pass, as there would be nothing to find.
    EXPECT_GT(scenes, 0) << "no scene files in " << dir;
}

}  // namespace
