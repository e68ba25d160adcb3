// What the shipped scenes must not hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Components that exist for testing by hand: the keyboard animation tester overrides a streamer's
// animations on Space and A in the middle of a show.
const std::set<std::string> kTestOnly = {"AnimationController"};

// Walks the object trees of the JSON scene files and fails for a component that is only meant for
// testing by hand. collect() goes down the children depth first and records each hit with the path
// of names that leads to it, such as "/Canvas/Host AnimationController"; the test hands it the
// trees and turns the hits into failures.
void collect(const json& object, const std::string& path, std::vector<std::string>* found) {
    if (!object.is_object()) return;
    std::string here = path + "/" + object.value("name", std::string("?"));
    for (const json& c : object.value("components", json::array()))
        if (c.is_object() && kTestOnly.count(c.value("type", std::string()))) found->push_back(here + " " + c.value("type", std::string()));
    for (const json& child : object.value("children", json::array())) collect(child, here, found);
}

TEST(ShippedScenes, HoldNoTestComponent) {
    fs::path dir = fs::path(JL_SOURCE_DIR) / "assets" / "scenes";
    int scenes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        // With exceptions off, a malformed file comes back as a discarded value, which the next
        // line turns into a failure that names the file.
        json file = json::parse(in, nullptr, false);
        ASSERT_FALSE(file.is_discarded()) << entry.path();
        if (!file.is_object() || (!file.contains("objects") && !file.contains("templates"))) continue;
        ++scenes;
        std::vector<std::string> found;
        for (const json& o : file.value("objects", json::array())) collect(o, "", &found);
        for (const auto& [name, t] : file.value("templates", json::object()).items()) collect(t, "template " + name, &found);
        for (const auto& f : found) ADD_FAILURE() << entry.path().filename().string() << ": " << f;
    }
    // Without this, a directory with no scenes would pass with nothing checked.
    EXPECT_GT(scenes, 0) << "no scene files in " << dir;
}

}  // namespace
