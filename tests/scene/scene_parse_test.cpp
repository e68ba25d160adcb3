/*
 * Compares parseSceneText with Json::parse, which serves as the reference for both results and
 * error messages. Valid texts must give equal documents, and broken ones must throw with the same
 * message. Two further points belong to parseSceneText alone: its lists hold no spare capacity,
 * and a set passed as the second argument receives the template names found in the text. Passing
 * nullptr instead leaves out the collecting.
 */
#include "scene/scene_parse.h"

#include <gtest/gtest.h>

#include <functional>

namespace jl {
namespace {

// The loader's parse must give what Json::parse gives, value for value and type for type.
TEST(SceneParse, GivesTheDocumentJsonParseGives) {
    const char* const texts[] = {
        R"({"objects": [{"name": "A", "rect": {"size": [1, 2.5]}, "children": [{"name": "B"}, {"name": "C", "children": []}]}]})",
        R"({"a": [[], [[1], [2, [3, {}]]], {"b": [true, false, null]}], "c": {}})",
        R"({"n": [-1, 0, 18446744073709551615, 1.0, 1e300, -0.0, 12345678901234567890]})",
        R"({"k": 1, "k": [2, 3], "j": {"x": 1, "x": {"y": 2}}})",  // a repeated key: the last counts
        R"({"t": "\u4e3b\u9875 \"q\" \\ \n", "主页": "选盘子"})",
        R"([1, "two", {"three": [3]}])",
        R"("#Top")",
        "  17  ",
        "null",
    };
    for (const char* t : texts) {
        Json mine = parseSceneText(t, nullptr);
        Json theirs = Json::parse(t);
        EXPECT_EQ(mine, theirs) << t;
        // Equality alone treats the numbers 1 and 1.0 as the same. The dumped text tells them
        // apart, so this catches a number read as the wrong type.
        EXPECT_EQ(mine.dump(), theirs.dump()) << t;
    }
}

TEST(SceneParse, ListsAreMadeAtTheirFinalSize) {
    Json doc = parseSceneText(R"({"a": [1, 2, 3, 4, 5], "b": [[1, 2, 3], [{"c": [1, 2, 3, 4, 5, 6, 7]}]]})", nullptr);
    std::function<void(const Json&)> check = [&](const Json& j) {
        if (j.is_array()) {
            // get_ref reaches the stored vector itself; a copy could have a different capacity and
            // hide spare room.
            EXPECT_EQ(j.get_ref<const Json::array_t&>().capacity(), j.size()) << j.dump();
        }
        if (j.is_structured())
            for (auto& v : j) check(v);
    };
    check(doc);
}

// A broken file's finding quotes the parser's message, so it must stay the one Json::parse gives.
TEST(SceneParse, FailsAsJsonParseFails) {
    const char* const texts[] = {
        "", "{", R"({"objects": [)", R"({"a": 1,})", R"({"a" 1})", "[1 2]", R"({"a": tru})", R"({"a": "x)",
        R"({"a": "\ud800"})", "{} {}", "{}]", R"({"a": 01})", "\xff",
    };
    for (const char* t : texts) {
        std::string theirs, mine;
        try {
            Json parsed = Json::parse(t);
        } catch (const Json::exception& e) {
            theirs = e.what();
        }
        try {
            Json parsed = parseSceneText(t, nullptr);
        } catch (const Json::exception& e) {
            mine = e.what();
        }
        // Makes sure the text really is broken. If neither parser threw, both messages would be
        // empty and the next line would pass.
        EXPECT_FALSE(theirs.empty()) << t;
        EXPECT_EQ(mine, theirs) << t;
    }
}

struct NamesCase {
    const char* label;
    const char* text;
    std::set<std::string> names;
};

TEST(SceneParse, NotesTheTemplateNamesTheDocumentMayUse) {
    // A reference is cut at its slash and then at its dot, and both results are kept:
    // "#Row.Image/Icon" gives "Row.Image" and "Row". A repeated key counts only with its last
    // value, so "Old" must be dropped again once "New" follows.
    const NamesCase cases[] = {
        {"placed", R"({"objects": [{"template": "Tile"}, {"children": [{"template": "Row", "name": "R"}]}]})", {"Tile", "Row"}},
        {"a reference in any value", R"({"objects": [{"components": [{"type": "P", "target": "#Tile/Icon", "list": ["#Row"]}]}]})",
         {"Tile", "Row"}},
        {"a component named on a template", R"({"x": "#Tile.Probe", "y": "#Row.Image/Icon"})", {"Tile.Probe", "Tile", "Row.Image", "Row"}},
        {"the last of a repeated key", R"({"template": "Old", "template": "New"})", {"New"}},
        {"a repeated key whose last is no text", R"({"template": "Old", "template": 5})", {}},
        {"a template key that is no text", R"({"template": {"template": "Inner"}, "t": ["template"]})", {"Inner"}},
        {"texts that are no template path", R"({"a": "Tile", "b": "/Canvas/Tile", "c": "#"})", {}},
        {"keys are not values", R"({"#Key": 1, "templates": {"Tile": {}}})", {}},
    };
    for (const NamesCase& c : cases) {
        std::set<std::string> names;
        parseSceneText(c.text, &names);
        EXPECT_EQ(names, c.names) << c.label;
    }
}

}  // namespace
}  // namespace jl
