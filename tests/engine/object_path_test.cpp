// Object paths: the one parser every caller uses, and the engine's two lookups built on it.
#include "engine/object_path.h"

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace jl {
namespace {

using Anchor = ObjectPath::Anchor;

TEST(ObjectPathTest, ParsesAnchorAndNames) {
    struct Case {
        const char* text;
        bool ok;
        Anchor anchor;
        std::vector<std::string> names;
    } cases[] = {
        {"A", true, Anchor::Relative, {"A"}},
        {"A/B/C", true, Anchor::Relative, {"A", "B", "C"}},
        {"/Canvas", true, Anchor::Root, {"Canvas"}},
        {"/Canvas/Panel/OK", true, Anchor::Root, {"Canvas", "Panel", "OK"}},
        {"#Item/Lock", true, Anchor::Template, {"Item", "Lock"}},
        {"#Item", true, Anchor::Template, {"Item"}},
        {"/Canvas/", true, Anchor::Root, {"Canvas"}},  // one trailing slash is dropped
        {"A/B/", true, Anchor::Relative, {"A", "B"}},
        {"/主页/选盘子", true, Anchor::Root, {"主页", "选盘子"}},
        {"/Canvas/Panel Two/ OK ", true, Anchor::Root, {"Canvas", "Panel Two", " OK "}},
        {"/v1.2/A.Image", true, Anchor::Root, {"v1.2", "A.Image"}},  // dots belong to names here
        {"/Canvas/0", true, Anchor::Root, {"Canvas", "0"}},
        {"##", true, Anchor::Template, {"#"}},
        {"", false, {}, {}},
        {"/", false, {}, {}},
        {"#", false, {}, {}},
        {"//", false, {}, {}},
        {"//A", false, {}, {}},
        {"/A//B", false, {}, {}},
        {"A//B", false, {}, {}},
        {"/A//", false, {}, {}},  // only one trailing slash goes
    };
    for (auto& c : cases) {
        auto p = parseObjectPath(c.text);
        ASSERT_EQ(p.has_value(), c.ok) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->anchor, c.anchor) << c.text;
        EXPECT_EQ(p->names, c.names) << c.text;
    }
}

TEST(ObjectPathTest, TypeSuffixIsTheTextAfterTheLastDotOfTheLastName) {
    struct Case {
        const char* text;
        const char* path;
        const char* type;
    } cases[] = {
        {"/A/B.Image", "/A/B", "Image"},
        {"/A/v1.2.Probe", "/A/v1.2", "Probe"},
        {"#Item.Probe", "#Item", "Probe"},
        {"/A.B/C", "/A.B/C", ""},  // the dot is in an earlier name
        {"/A/B", "/A/B", ""},
        {"/A/B.", "/A/B.", ""},  // nothing after the dot
        {"/主页/选盘子.Button", "/主页/选盘子", "Button"},
        {"", "", ""},
    };
    for (auto& c : cases) {
        TypeSuffix s = splitTypeSuffix(c.text);
        EXPECT_EQ(s.path, c.path) << c.text;
        EXPECT_EQ(s.type, c.type) << c.text;
    }
}

// /主页/选盘子/Panel Two, /主页/v1.2, /Canvas/OK
struct PathLookup : ::testing::Test {
    Engine e;
    Object* home = e.createObject("主页");
    Object* plate = e.createObject("选盘子", home);
    Object* panel = e.createObject("Panel Two", plate);
    Object* dotted = e.createObject("v1.2", home);
    Object* canvas = e.createObject("Canvas");
    Object* ok = e.createObject("OK", canvas);
};

TEST_F(PathLookup, FindByPathGoesFromTheRootsAndTakesAnIndexWhereNoNameFits) {
    struct Case {
        const char* path;
        Object* PathLookup::*want;  // null member: nothing
    } cases[] = {
        {"/主页", &PathLookup::home},
        {"/主页/选盘子/Panel Two", &PathLookup::panel},
        {"/主页/选盘子/Panel Two/", &PathLookup::panel},
        {"/主页/v1.2", &PathLookup::dotted},
        {"/主页/1", &PathLookup::dotted},
        {"/Canvas/0", &PathLookup::ok},
        {"/Canvas/5", nullptr},
        {"/Canvas/99999999999999999999", nullptr},  // no index of a child, and no fault
        {"/Canvas//OK", nullptr},
        {"Canvas/OK", nullptr},  // not from the roots
        {"/", nullptr},
        {"", nullptr},
        {"/Nope", nullptr},
    };
    for (auto& c : cases) EXPECT_EQ(e.findByPath(c.path), c.want ? this->*c.want : nullptr) << c.path;
}

TEST_F(PathLookup, FindChildGoesDownFromTheObject) {
    struct Case {
        const char* path;
        Object* PathLookup::*want;
    } cases[] = {
        {"选盘子", &PathLookup::plate},
        {"选盘子/Panel Two", &PathLookup::panel},
        {"选盘子/", &PathLookup::plate},
        {"v1.2", &PathLookup::dotted},
        {"选盘子//Panel Two", nullptr},
        {"/选盘子", nullptr},  // a path from the roots is none of its children
        {"Panel Two", nullptr},  // a grandchild is no child
        {"", nullptr},
    };
    for (auto& c : cases) EXPECT_EQ(home->findChild(c.path), c.want ? this->*c.want : nullptr) << c.path;
}

}  // namespace
}  // namespace jl
