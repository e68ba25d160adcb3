// Templates in files of their own (templates/NAME.json beside the scenes), and what a copy may change:
// components added after the template's, and overrides of its objects' active flag, rectangle and
// component fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scene/scene_file.h"
#include "scene_test_types.h"

using namespace jl;
using scenetest::Probe;

namespace {

namespace fs = std::filesystem;

// The Probe's target names the template's own Icon, which lets the tests see whether a copy's
// reference points into the copy. Caption has two Probes so that an override must pick one of two
// components of the same type.
const char* const kTile = R"({"name": "Tile", "rect": {"size": [100, 100]},
  "components": [{"type": "Image", "sprite": "btn"}, {"type": "Probe", "count": 1, "label": "tile", "target": "#Tile/Icon"}],
  "children": [
    {"name": "Icon", "rect": {"size": [50, 50]}, "components": [{"type": "Image", "sprite": "btn"}]},
    {"name": "Caption", "components": [{"type": "Probe", "label": "caption"}, {"type": "Probe", "label": "second"}]}
  ]})";

// Gives each test its own folder of assets and templates and its own engine. A test writes any
// further templates first and then calls load(), which reads the folder from disk. After that it
// looks at the findings and at the objects in the engine.
class SceneTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        dir = fs::path(JL_BINARY_DIR) / "scene_template_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "templates");
        // The only sprites that exist here. A test that uses another name, such as "nope", does so
        // to get a finding.
        write("assets.json", R"({"sprites": ["btn", "ok"]})");
        write("templates/Tile.json", kTile);
        // No test refers to this template, so it shows whether templates nobody uses are left out
        // of the scene.
        write("templates/Unused.json", R"({"name": "Unused"})");
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::string scenePath() const { return (dir / "S.json").string(); }
    // Loads `text` as the folder's only scene; the findings of the validator on it.
    std::vector<SceneFinding> load(const std::string& text) {
        write("S.json", text);
        Assets assets;
        assets.load(dir.string());
        // The findings are returned and not checked here, because the fault tests expect some.
        // Validation also comes before loading, so it works from the files and not from the
        // engine's state.
        auto findings = validateSceneFile(scenePath(), assets);
        std::vector<std::string> errors;
        // Registering must succeed even when the scene has faults. Such a scene is still loaded
        // and comes out empty, which the fault tests rely on.
        EXPECT_TRUE(registerSceneDirectory(engine, dir.string(), &errors));
        engine.loadSceneNow(engine.sceneIndex("S"));
        return findings;
    }
    Object* at(const char* path) { return engine.findByPath(path); }
    // The Probes in the order the object holds them. The object must exist: the result of at() is
    // used without a check, so test it first where it might be null.
    std::vector<Probe*> probes(const char* path) {
        std::vector<Probe*> out;
        for (auto& c : at(path)->components())
            if (auto* p = dynamic_cast<Probe*>(c.get())) out.push_back(p);
        return out;
    }

    fs::path dir;
    Engine engine;
};

TEST_F(SceneTemplateTest, ACopyTakesItsOverridesAndAddedComponentsAndLeavesTheTemplateAlone) {
    // Copy A changes only its place; B changes something at each level. The key "." means the
    // copy's own top object, other keys are paths below it. Components in an override are matched
    // by type and order, so the bare {"type": "Probe"} for Caption changes nothing and is there to
    // make the next entry reach the second Probe.
    auto f = load(R"({"objects": [{"name": "Row", "children": [
      {"template": "Tile", "name": "A", "rect": {"anchoredPosition": [10, 0]}},
      {"template": "Tile", "name": "B", "rect": {"anchoredPosition": [120, 0]},
       "components": [{"type": "Button", "onClick": [{"target": "#Tile.Probe", "op": "Add", "arg": 5}]}],
       "overrides": {
         ".": {"components": [{"type": "Probe", "count": 7}]},
         "Icon": {"active": false, "rect": {"size": [70, 70]}, "components": [{"type": "Image", "sprite": "ok"}]},
         "Caption": {"components": [{"type": "Probe"}, {"type": "Probe", "enabled": false, "label": "changed", "target": "#Tile/Icon"}]}
       }}
    ]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);

    Object* a = at("/Row/A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(probes("/Row/A")[0]->count, 1);
    // The template says "#Tile/Icon", yet the copy's Probe points at the copy's own Icon and not
    // at the template's.
    EXPECT_EQ(probes("/Row/A")[0]->target.get(), at("/Row/A/Icon"));
    EXPECT_EQ(at("/Row/A/Icon")->rect().size(), (Vec2{50, 50}));
    EXPECT_EQ(a->rect().anchoredPosition(), (Vec2{10, 0}));

    Probe* b = probes("/Row/B")[0];
    // The template has 1 and the override 7. Copy A still had 1 above, so the override stays with
    // the copy that states it.
    EXPECT_EQ(b->count, 7);
    EXPECT_EQ(b->label, "tile") << "a field the override leaves out keeps the template's value";
    EXPECT_EQ(b->target.get(), at("/Row/B/Icon"));
    Object* icon = at("/Row/B/Icon");
    EXPECT_FALSE(icon->activeSelf());
    EXPECT_EQ(icon->rect().size(), (Vec2{70, 70}));
    EXPECT_EQ(icon->getComponent<Image>()->sprite.name, "ok");
    auto captions = probes("/Row/B/Caption");
    ASSERT_EQ(captions.size(), 2u);
    // The first Probe was matched by the entry with no fields, so its label and enabled flag are
    // still the template's.
    EXPECT_EQ(captions[0]->label, "caption");
    EXPECT_TRUE(captions[0]->enabled());
    EXPECT_EQ(captions[1]->label, "changed");
    EXPECT_FALSE(captions[1]->enabled());
    EXPECT_EQ(captions[1]->target.get(), icon) << "#Tile in a copy's own values is the copy";

    // The added component comes after the template's, and its binding reaches the copy.
    auto& comps = at("/Row/B")->components();
    // The template's Image and Probe, then the Button. The Probe listed under "overrides" changed
    // an existing component, while the Button under "components" was added.
    ASSERT_EQ(comps.size(), 3u);
    EXPECT_EQ(std::string(comps[2]->typeName()), "Button");
    static_cast<Button*>(comps[2].get())->onClick.invoke();
    // The binding calls Add with 5 on B's Probe, which held 7, so 7 + 5 = 12. Had "#Tile.Probe"
    // meant the template's Probe, this would still be 7.
    EXPECT_EQ(b->count, 12);

    // Only the templates the file uses are built, hidden last; the template keeps its own values.
    Object* hidden = engine.activeScene()->roots.back().get();
    // Tile is the only child, so templates/Unused.json was not built although it lies in the same
    // folder.
    ASSERT_EQ(hidden->childCount(), 1);
    Object* tile = hidden->child(0);
    EXPECT_EQ(tile->name(), "Tile");
    // Still 1 after the override and the click on B, so copy and template do not share their
    // components.
    EXPECT_EQ(tile->getComponent<Probe>()->count, 1);
    EXPECT_EQ(tile->findChild("Icon")->getComponent<Image>()->sprite.name, "btn");
    EXPECT_TRUE(tile->findChild("Icon")->activeSelf());
}

TEST_F(SceneTemplateTest, AReferenceToATemplateFileBuildsItForCode) {
    auto f = load(R"({"objects": [{"name": "Owner", "components": [{"type": "Probe", "itemTemplate": "#Tile", "target": "#Tile/Icon"}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    Probe* owner = probes("/Owner")[0];
    ASSERT_NE(owner->itemTemplate.get(), nullptr);
    EXPECT_EQ(owner->itemTemplate->name(), "Tile");
    // The Owner is not a copy of Tile, so here "#Tile/Icon" means the Icon of the built template
    // itself.
    EXPECT_EQ(owner->target.get(), owner->itemTemplate->findChild("Icon"));
    Object* copy = engine.instantiate(*owner->itemTemplate, at("/Owner"));
    // A copy made by code follows the same rule as one placed in a file: a reference within the
    // template becomes one within the copy.
    EXPECT_EQ(copy->getComponent<Probe>()->target.get(), copy->findChild("Icon"));
}

// A template file named only inside another template file is read too; a copy placed into an object
// of many children after a reference had looked among them is found by the next reference.
TEST_F(SceneTemplateTest, TemplatesNamedByTemplatesAndCopiesPlacedAmongManyChildrenAreFound) {
    // The scene names only Ref, and Tile is named only in here for this scene's reference chain to
    // follow. The target shows that a template may also point at an object of the scene by its
    // path.
    write("templates/Ref.json", R"({"name": "Ref", "components": [{"type": "Probe", "target": "/W/C5", "itemTemplate": "#Tile"}]})");
    std::string wide;
    // Makes C0 to C19, each followed by a comma, so that the copy can be added as the 21st child.
    // Ref's target /W/C5 is one of these.
    for (int i = 0; i < 20; ++i) wide += R"({"name": "C)" + std::to_string(i) + R"("},)";
    auto f = load(R"({"objects": [{"name": "W", "children": [)" + wide + R"({"template": "Tile", "name": "Copy"}]},
        {"name": "A", "components": [{"type": "Probe", "target": "/W/Copy/Icon", "itemTemplate": "#Ref"}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    Probe* a = probes("/A")[0];
    ASSERT_NE(at("/W/Copy"), nullptr);
    // /W/Copy comes from a template and not from the file's plain children, so this reference
    // fails if the children are looked up in a list made before the copy was placed.
    EXPECT_EQ(a->target.get(), at("/W/Copy")->findChild("Icon"));
    ASSERT_NE(a->itemTemplate.get(), nullptr);
    Probe* ref = a->itemTemplate->getComponent<Probe>();
    EXPECT_EQ(ref->target.get(), at("/W/C5"));
    ASSERT_NE(ref->itemTemplate.get(), nullptr);
    EXPECT_EQ(ref->itemTemplate->name(), "Tile");
}

// Copies take their places in the file's order among plain objects, in a list or among the roots.
TEST_F(SceneTemplateTest, CopiesKeepTheirPlacesInTheFile) {
    struct Case {
        const char* label;
        // Mixed orders matter because a loader that placed all plain objects first and the copies
        // after them would pass only some of these cases.
        std::vector<bool> copy;  // each child of /Row in order: a copy of Tile or a plain object
    } cases[] = {
        {"interleaved", {false, true, false, true, false}},
        {"copies first", {true, true, false, false}},
        {"copies last", {false, false, true, true}},
        {"only copies", {true, true, true}},
    };
    for (const Case& c : cases) {
        std::string children, expected;
        for (size_t i = 0; i < c.copy.size(); ++i) {
            std::string n = "N" + std::to_string(i);
            // For "interleaved" this gives N0 as a plain object, N1 as a copy of Tile, and so on
            // to N4, with "N0 N1 N2 N3 N4 " as the expected text.
            children += std::string(i ? "," : "") + (c.copy[i] ? R"({"template": "Tile", "name": ")" : R"({"name": ")") + n + R"("})";
            expected += n + " ";
        }
        // The same list is used twice, once as the children of Row and once as the roots after
        // Row, so both kinds of list are tested by one load.
        auto f = load(R"({"objects": [{"name": "Row", "children": [)" + children + "]}, " + children + "]}");
        ASSERT_TRUE(f.empty()) << describe(f[0]);
        std::string row, roots;
        for (int i = 0; i < at("/Row")->childCount(); ++i) row += at("/Row")->child(i)->name() + " ";
        auto& sceneRoots = engine.activeScene()->roots;
        // For "interleaved" the roots are Row, N0 to N4 and the hidden templates, seven in all, so
        // the loop takes 1 to 5. Writing i + 1 < size() avoids taking 1 from an unsigned zero.
        for (size_t i = 1; i + 1 < sceneRoots.size(); ++i) roots += sceneRoots[i]->name() + " ";  // after Row, before [templates]
        EXPECT_EQ(row, expected) << c.label;
        EXPECT_EQ(roots, expected) << c.label << " (roots)";
    }
}

struct OverrideFault {
    const char* label;
    const char* copy;  // the copy "B" in /Row
    const char* kind;
    // The nearest object that exists. For an override of the missing "Icon/Deeper" that is the
    // copy itself, /Row/B. An object in a template file is named with "#", as in "#Bad".
    const char* objectPath;
    const char* field;
    const char* file;  // the file the finding names: "S.json" or a template's
};

// Each entry holds a single fault, since the test allows one finding only. Icon has one Image, so
// a second Image entry finds nothing to override. The name "../S" would lead from the templates
// folder to S.json, which does exist, so it has to be refused for its form and not for a missing
// file.
const OverrideFault kOverrideFaults[] = {
    {"unknown field", R"({"template": "Tile", "name": "B", "overrides": {"Icon": {"components": [{"type": "Image", "nope": 1}]}}})",
     "unknown-field", "/Row/B/Icon", "Image.nope", "S.json"},
    {"component the template lacks", R"({"template": "Tile", "name": "B", "overrides": {"Icon": {"components": [{"type": "Probe", "count": 2}]}}})",
     "broken-reference", "/Row/B/Icon", "Probe", "S.json"},
    {"one more of a type than the template has", R"({"template": "Tile", "name": "B", "overrides": {"Icon": {"components": [{"type": "Image"}, {"type": "Image"}]}}})",
     "broken-reference", "/Row/B/Icon", "Image", "S.json"},
    {"object not in the copy", R"({"template": "Tile", "name": "B", "overrides": {"Icon/Deeper": {"active": true}}})",
     "broken-reference", "/Row/B", "overrides", "S.json"},
    {"unknown override key", R"({"template": "Tile", "name": "B", "overrides": {"Icon": {"children": []}}})",
     "unknown-field", "/Row/B/Icon", "children", "S.json"},
    {"override not an object", R"({"template": "Tile", "name": "B", "overrides": []})", "wrong-type", "/Row/B", "overrides", "S.json"},
    {"wrong value in an override", R"({"template": "Tile", "name": "B", "overrides": {".": {"components": [{"type": "Probe", "count": "x"}]}}})",
     "wrong-type", "/Row/B", "Probe.count", "S.json"},
    {"children on a copy", R"({"template": "Tile", "name": "B", "children": []})", "structure", "/Row/B", "children", "S.json"},
    {"a fault inside a template file", R"({"template": "Bad", "name": "B"})", "missing-asset", "#Bad", "Image.sprite", "templates/Bad.json"},
    {"a name that leaves the folder", R"({"template": "../S", "name": "B"})", "broken-reference", "/Row/B", "template", "S.json"},
};

class OverrideFaultTest : public SceneTemplateTest, public ::testing::WithParamInterface<OverrideFault> {};

TEST_P(OverrideFaultTest, IsReportedWithFileAndPathAndTheSceneLoadsEmpty) {
    const OverrideFault& c = GetParam();
    // Written for all cases, though one alone places it. The others must still give a single
    // finding, so a faulty template that the scene does not use is not reported with it.
    write("templates/Bad.json", R"({"name": "Bad", "components": [{"type": "Image", "sprite": "nope"}]})");
    auto f = load(std::string(R"({"objects": [{"name": "Row", "children": [)") + c.copy + "]}]}");
    ASSERT_EQ(f.size(), 1u) << c.label << ": " << (f.empty() ? "no finding" : describe(f[0]) + " (+more)");
    EXPECT_EQ(f[0].kind, c.kind) << describe(f[0]);
    // A fault inside a template is reported against the template's file, where it has to be
    // mended, and not against the scene that places it.
    EXPECT_EQ(f[0].file, (dir / c.file).string());
    EXPECT_EQ(f[0].objectPath, c.objectPath) << describe(f[0]);
    EXPECT_EQ(f[0].field, c.field) << describe(f[0]);
    // A single finding empties the whole scene: neither Row nor the hidden templates are there.
    EXPECT_TRUE(engine.activeScene()->roots.empty());
}

// gtest takes only letters, digits and underscores in test names, so "unknown field" becomes
// "unknown_field". The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Faults, OverrideFaultTest, ::testing::ValuesIn(kOverrideFaults), [](const auto& info) {
    std::string n = info.param.label;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(SceneTemplateTest, ATemplateBothInTheFileAndInTheFolderIsAFinding) {
    // templates/Tile.json exists from SetUp, so the name has two definitions. This is reported,
    // and neither one quietly wins over the other.
    auto f = load(R"({"templates": {"Tile": {"name": "Tile"}}, "objects": [{"template": "Tile"}]})");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, "structure");
    EXPECT_EQ(f[0].objectPath, "#Tile");
}

TEST_F(SceneTemplateTest, ATemplateFileIsValidatedOnItsOwn) {
    Assets assets;
    assets.load(dir.string());
    EXPECT_TRUE(validateTemplateFile((dir / "templates/Tile.json").string(), assets).empty());
    // A template may refer to another one in a component's field but may not place a copy of it
    // among its children. The copy has no name of its own here, so the finding's path uses the
    // template's name, "#Nested/Tile".
    write("templates/Nested.json", R"({"name": "Nested", "children": [{"template": "Tile"}]})");
    auto f = validateTemplateFile((dir / "templates/Nested.json").string(), assets);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, "structure");
    EXPECT_EQ(f[0].objectPath, "#Nested/Tile");
    write("templates/Broken.json", R"({"name": )");
    f = validateTemplateFile((dir / "templates/Broken.json").string(), assets);
    ASSERT_EQ(f.size(), 1u);
    // JSON that breaks off comes back as a finding like the others, so a caller needs no separate
    // handling for it.
    EXPECT_EQ(f[0].kind, "syntax");
}

}  // namespace
