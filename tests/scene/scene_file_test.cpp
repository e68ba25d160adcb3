// Scene files: findings of the validator, loading order and values, references, templates,
// bindings, host messages, scene folders and assets.
#include "scene/scene_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/audio.h"
#include "scene/reflect.h"
#include "scene_test_types.h"
#include "skeleton/skeleton_view.h"

using namespace jl;
using scenetest::Probe;

namespace jl::scenetest {
// A function-local static, so there is one list for the whole process, built on first use. It
// comes back by reference, which lets tests clear it and compare it in place. Nothing empties it
// between tests except the fixture's SetUp.
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
JL_REGISTER(Probe)
}  // namespace jl::scenetest

namespace {

namespace fs = std::filesystem;

// The tests lean on which names are present here and which are not: "btn" and "ok" resolve as
// sprites, while "nope" must stay unknown for the missing-asset cases. A name added here must not
// collide with one that a fault case expects to be missing.
Assets testAssets() {
    Assets a;
    a.addSprite("btn");
    a.addSprite("ok");
    a.addClip("click");
    std::string err;
    a.addSkeletonFile("character", std::string(JL_TEST_DIR) + "/fixtures/skeleton/character.json");
    return a;
}

// The builder that load() registers captures `this`, reads assets and writes findings when the
// scene is built. So the fixture has to be alive for every load of "Test", and a test must not
// move the engine out of it.
class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a new Engine, but static references and the call log belong to the
        // process. Without these two resets, a test would see what the one before it left behind.
        resetStatics();
        scenetest::calls().clear();
    }
    // Loads `text` as scene "Test" now; returns the findings (empty when it loaded).
    std::vector<SceneFinding> load(const std::string& text) {
        // Emptied first, so that a second load in the same test reports its own findings alone.
        findings.clear();
        // The text is captured by value because the builder is kept by the engine, while `text` is
        // only a reference to the caller's string. Tests that load twice register "Test" again and
        // rely on the newer builder being the one that runs.
        engine.registerScene("Test", [this, text](Engine& e, Scene& s) {
            return buildSceneFromText(e, s, text, "test.json", assets, &findings);
        });
        // The immediate load runs the builder before returning, so findings is complete at the
        // return below. The caller receives a copy, which a later load() does not touch.
        engine.loadSceneNow(engine.sceneIndex("Test"));
        return findings;
    }
    Object* at(const char* path) { return engine.findByPath(path); }
    template <class T>
    T* comp(const char* path) {
        // Null means either that no object has this path or that the object lacks a T; the result
        // does not tell the two apart.
        Object* o = at(path);
        return o ? o->getComponent<T>() : nullptr;
    }

    Engine engine;
    Assets assets = testAssets();
    std::vector<SceneFinding> findings;
};

// ---------------------------------------------------------------- findings

struct FindingCase {
    // Becomes the test's name once every character other than a letter or digit is turned into
    // '_'. Two labels that differ only in such characters would clash, and GoogleTest requires
    // distinct names within a suite.
    const char* label;
    // Points at a literal or into one of the strings built below. Those strings have to be defined
    // above the table, since objects in one source file are initialised from top to bottom and the
    // table takes their c_str().
    const char* scene;
    const char* kind;
    // The object that holds the fault, not the one a reference points to: a bad target "/B" on A
    // is reported at "/A". Objects inside a template start with '#', as in "#T/T", and faults of
    // the file as a whole have an empty path.
    const char* objectPath;
    // Class and field for a component ("Probe.count"), the bare key for an object ("childs"), and
    // "rect." plus the key inside a rect. Empty where the fault belongs to no object.
    const char* field;
};

// An object of many children (looked up by name, not one by one), two of them "B".
const std::string kWideAmbiguous = [] {
    // A ends up with 32 children: B, C0 to C29, then B again. The two equal names sit at opposite
    // ends, so a lookup that stopped at its first match would miss the ambiguity.
    std::string s = R"({"objects":[{"name":"A","children":[{"name":"B"})";
    // The raw strings stop and restart inside the quoted name so that the number can be put in: i
    // = 7 appends ,{"name":"C7"}.
    for (int i = 0; i < 30; ++i) s += R"(,{"name":"C)" + std::to_string(i) + R"("})";
    return s + R"(,{"name":"B"}],"components":[{"type":"Probe","target":"/A/B"}]}]})";
}();

// Many roots (looked up by name too), two of them "B".
const std::string kManyRootsAmbiguous = [] {
    // Gives 33 roots: B, R0 to R29, the second B at index 31, and last A, whose target "/B" is the
    // ambiguous one.
    std::string s = R"({"objects":[{"name":"B"})";
    for (int i = 0; i < 30; ++i) s += R"(,{"name":"R)" + std::to_string(i) + R"("})";
    return s + R"(,{"name":"B"},{"name":"A","components":[{"type":"Probe","target":"/B"}]}]})";
}();

// Each file has exactly one fault.
const FindingCase kFindingCases[] = {
    {"unknown class", R"({"objects":[{"name":"A","components":[{"type":"NoSuchThing"}]}]})", "unknown-type", "/A", "NoSuchThing"},
    {"unknown field", R"({"objects":[{"name":"A","components":[{"type":"Probe","cont":1}]}]})", "unknown-field", "/A", "Probe.cont"},
    {"unknown object key", R"({"objects":[{"name":"A","childs":[]}]})", "unknown-field", "/A", "childs"},
    {"unknown rect key", R"({"objects":[{"name":"A","rect":{"width":3}}]})", "unknown-field", "/A", "rect.width"},
    {"unknown enum member", R"({"objects":[{"name":"A","components":[{"type":"Probe","mode":"Fly"}]}]})", "unknown-enum", "/A", "Probe.mode"},
    {"text for an int", R"({"objects":[{"name":"A","components":[{"type":"Probe","count":"3"}]}]})", "wrong-type", "/A", "Probe.count"},
    {"fraction for an int", R"({"objects":[{"name":"A","components":[{"type":"Probe","count":1.5}]}]})", "wrong-type", "/A", "Probe.count"},
    {"int beyond int", R"({"objects":[{"name":"A","components":[{"type":"Probe","count":4294967296}]}]})", "wrong-type", "/A", "Probe.count"},
    {"unsigned beyond int", R"({"objects":[{"name":"A","components":[{"type":"Probe","count":18446744073709551615}]}]})", "wrong-type", "/A", "Probe.count"},
    {"huge integer", R"({"objects":[{"name":"A","components":[{"type":"Probe","count":99999999999999999999999}]}]})", "wrong-type", "/A", "Probe.count"},
    {"float beyond float", R"({"objects":[{"name":"A","components":[{"type":"Probe","speed":1e300}]}]})", "wrong-type", "/A", "Probe.speed"},
    {"bad vector", R"({"objects":[{"name":"A","rect":{"size":[1,"x"]}}]})", "wrong-type", "/A", "rect.size"},
    {"active not a bool", R"({"objects":[{"name":"A","active":1}]})", "wrong-type", "/A", "active"},
    {"children not a list", R"({"objects":[{"name":"A","children":{}}]})", "wrong-type", "/A", "children"},
    {"missing sprite", R"({"objects":[{"name":"A","components":[{"type":"Image","sprite":"nope"}]}]})", "missing-asset", "/A", "Image.sprite"},
    {"missing clip", R"({"objects":[{"name":"A","components":[{"type":"AudioSource","clip":"nope"}]}]})", "missing-asset", "/A", "AudioSource.clip"},
    {"missing skeleton", R"({"objects":[{"name":"A","components":[{"type":"SkeletonView","skeletonDataAsset":"nope"}]}]})", "missing-asset", "/A", "SkeletonView.skeletonDataAsset"},
    {"reference to nothing", R"({"objects":[{"name":"A","components":[{"type":"Probe","target":"/B"}]}]})", "broken-reference", "/A", "Probe.target"},
    {"component not on target", R"({"objects":[{"name":"A","components":[{"type":"Probe","image":"/A"}]}]})", "broken-reference", "/A", "Probe.image"},
    {"reference in a list", R"({"objects":[{"name":"A","components":[{"type":"Probe","panels":["/A","/Z"]}]}]})", "broken-reference", "/A", "Probe.panels"},
    {"empty name in a reference", R"({"objects":[{"name":"A","children":[{"name":"B"}],"components":[{"type":"Probe","target":"/A//B"}]}]})", "broken-reference", "/A", "Probe.target"},
    {"unknown template", R"({"objects":[{"template":"Nope"}]})", "broken-reference", "/Nope", "template"},
    {"unknown template reference", R"({"objects":[{"name":"A","components":[{"type":"Probe","itemTemplate":"#Nope"}]}]})", "broken-reference", "/A", "Probe.itemTemplate"},
    {"ambiguous path", R"({"objects":[{"name":"A","children":[{"name":"B"},{"name":"B"}],"components":[{"type":"Probe","target":"/A/B"}]}]})", "duplicate-path", "/A", "Probe.target"},
    {"ambiguous path among many children", kWideAmbiguous.c_str(), "duplicate-path", "/A", "Probe.target"},
    {"ambiguous path among many roots", kManyRootsAmbiguous.c_str(), "duplicate-path", "/A", "Probe.target"},
    {"ambiguous root", R"({"objects":[{"name":"A","components":[{"type":"Probe","target":"/A"}]},{"name":"A"}]})", "duplicate-path", "/A", "Probe.target"},
    {"binding to no operation", R"({"objects":[{"name":"A","components":[{"type":"Probe"},{"type":"Button","onClick":[{"target":"/A.Probe","op":"Jump"}]}]}]})", "bad-binding", "/A", "Button.onClick"},
    {"binding argument of the wrong kind", R"({"objects":[{"name":"A","components":[{"type":"Probe"},{"type":"Button","onClick":[{"target":"/A.Probe","op":"Add","arg":"five"}]}]}]})", "bad-binding", "/A", "Button.onClick"},
    {"binding without its argument", R"({"objects":[{"name":"A","components":[{"type":"Probe"},{"type":"Button","onClick":[{"target":"/A.Probe","op":"Add"}]}]}]})", "bad-binding", "/A", "Button.onClick"},
    {"binding argument to an operation without one", R"({"objects":[{"name":"A","components":[{"type":"Probe"},{"type":"Button","onClick":[{"target":"/A.Probe","op":"Hit","arg":1}]}]}]})", "bad-binding", "/A", "Button.onClick"},
    {"binding enum argument not a member", R"({"objects":[{"name":"A","components":[{"type":"Probe"},{"type":"EventListener","onClick":[{"target":"/A.Probe","op":"SetMode","arg":"Fly"}]}]}]})", "bad-binding", "/A", "EventListener.onClick"},
    {"binding to a class this build lacks", R"({"objects":[{"name":"A","components":[{"type":"Button","onClick":[{"target":"/A.NoSuchThing","op":"Hit"}]}]}]})", "broken-reference", "/A", "Button.onClick"},
    {"binding to a missing object", R"({"objects":[{"name":"A","components":[{"type":"Button","onClick":[{"target":"/B.Probe","op":"Hit"}]}]}]})", "broken-reference", "/A", "Button.onClick"},
    {"read-only field", R"({"objects":[{"name":"A","components":[{"type":"Probe","secret":1}]}]})", "read-only", "/A", "Probe.secret"},
    {"read-only property", R"({"objects":[{"name":"A","components":[{"type":"AudioSource","isPlaying":true}]}]})", "read-only", "/A", "AudioSource.isPlaying"},
    {"template placing a template", R"({"templates":{"T":{"children":[{"template":"T"}]}},"objects":[]})", "structure", "#T/T", "template"},
    {"template copy with children", R"({"templates":{"T":{}},"objects":[{"template":"T","children":[]}]})", "structure", "/T", "children"},
    {"unknown top-level key", R"({"objects":[],"scenes":[]})", "unknown-field", "", ""},
    {"garbage", "this is not json", "syntax", "", ""},
    {"truncated", R"({"objects":[{"name":"A","components":[{"type":"Ima)", "syntax", "", ""},
    {"number overflow", R"({"objects":[{"name":"A","components":[{"type":"Probe","speed":1e400}]}]})", "syntax", "", ""},
    {"not an object", "[1, 2, 3]", "syntax", "", ""},
    {"empty input", "", "syntax", "", ""},
};

// Joins the fixture with the parameter interface, so that each table row runs as its own test with
// a new engine and can use load() and assets.
class SceneFindingTest : public SceneFileTest, public ::testing::WithParamInterface<FindingCase> {};

// Every row goes through both entrances, the validator alone and a real load, so that the two
// cannot drift apart in what they accept.
TEST_P(SceneFindingTest, ValidatorReportsTheFaultAndLoadRefusesTheFile) {
    const FindingCase& c = GetParam();
    auto f = validateSceneText(c.scene, "bad.json", assets);
    // Stops the test unless there is exactly one finding, because the lines below index f[0]. The
    // message tests for an empty list before describing its first entry, as an empty list is one
    // way to fail here.
    ASSERT_EQ(f.size(), 1u) << c.label << ": " << (f.empty() ? "no finding" : describe(f[0]) + " (+more)");
    EXPECT_EQ(f[0].kind, c.kind) << describe(f[0]);
    // The file name in a finding is the one passed by the caller; the text here never was a file
    // on disk.
    EXPECT_EQ(f[0].file, "bad.json");
    EXPECT_EQ(f[0].objectPath, c.objectPath) << describe(f[0]);
    EXPECT_EQ(f[0].field, c.field) << describe(f[0]);
    EXPECT_FALSE(f[0].message.empty());

    // Loading checks the same way and leaves the scene empty.
    auto lf = load(c.scene);
    // load() passes the name "test.json", so its findings differ from the validator's in their
    // file. The kind is what gets compared.
    ASSERT_EQ(lf.size(), 1u);
    EXPECT_EQ(lf[0].kind, c.kind);
    // A refused file still leaves an active scene, only one without roots. Code that runs after a
    // failed load can count on a scene being there.
    ASSERT_NE(engine.activeScene(), nullptr);
    EXPECT_TRUE(engine.activeScene()->roots.empty());
    EXPECT_TRUE(scenetest::calls().empty()) << "a refused file runs no lifecycle call";
}

// GoogleTest allows only letters, digits and underscores in a parameterised name, so "int beyond
// int" becomes int_beyond_int.
INSTANTIATE_TEST_SUITE_P(Kinds, SceneFindingTest, ::testing::ValuesIn(kFindingCases), [](const auto& info) {
    std::string n;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // may hold.
    for (const char* p = info.param.label; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

TEST_F(SceneFileTest, DeepNestingIsAClearErrorNotACrash) {
    // A hundred thousand open brackets would exhaust the stack of a parser that recursed without a
    // limit. The expected result is one ordinary syntax finding.
    std::string deep(100000, '[');
    auto f = validateSceneText(deep, "deep.json", assets);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, "syntax");

    // Deep objects that are valid JSON stop at the object nesting limit.
    std::string objs = R"({"objects":[)";
    // A hundred openers followed by a hundred closers keep the text balanced. With the outer
    // object and list the brackets nest 202 deep, and that must still pass as JSON for the object
    // limit to be what answers.
    for (int i = 0; i < 100; ++i) objs += R"({"name":"n","children":[)";
    for (int i = 0; i < 100; ++i) objs += "]}";
    objs += "]}";
    f = validateSceneText(objs, "deep.json", assets);
    // Here only the first finding is fixed; how many follow it is left open.
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].kind, "structure");
}

TEST_F(SceneFileTest, EveryFaultOfAFileIsReported) {
    auto f = validateSceneText(R"({"objects":[{"name":"A","components":[
        {"type":"Probe","count":"x","mode":"Fly","target":"/Nope"},{"type":"Nope"}]}]})",
                               "many.json", assets);
    std::vector<std::string> kinds;
    for (auto& x : f) kinds.push_back(x.kind);
    // This order is not that of the text. The unknown class stands last in the file but is
    // reported first, followed by Probe's count, mode and target.
    EXPECT_EQ(kinds, (std::vector<std::string>{"unknown-type", "wrong-type", "unknown-enum", "broken-reference"}));
    // Index 1 is therefore the count field. This also pins the layout of a described finding:
    // file, object path, field, message.
    EXPECT_EQ(describe(f[1]), "many.json: /A Probe.count: expected an integer");
}

// ---------------------------------------------------------------- loading

const char* kGood = R"({
  "objects": [
    {"name": "Canvas", "rect": {"size": [1920, 1080]}, "children": [
      {"name": "First", "components": [{"type": "Probe", "count": 3, "label": "hi", "mode": "Run", "icon": "btn",
                                        "target": "/Canvas/Later", "peer": "/Canvas/Later", "image": "/Canvas/Later.Image",
                                        "panels": ["/Canvas/Later", "/Canvas/Hidden"]}]},
      {"name": "Hidden", "active": false, "components": [{"type": "Probe", "count": 9}]},
      {"name": "Later", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0, 0], "anchoredPosition": [10, 20],
                                 "sizeDelta": [-40, 80], "scale": 2, "rotation": 30},
       "components": [{"type": "Image", "sprite": "ok", "color": [1, 0, 0]},
                      {"type": "Probe", "enabled": false, "count": 5}]}
    ]},
    {"name": "Second", "components": [{"type": "Probe"}]}
  ]
})";

// Each expected log line carries the field values as they were when the hook ran, which is how the
// test sees that fields come before the created call.
TEST_F(SceneFileTest, AGoodFileLoadsInTreeOrderWithItsFieldsSetBeforeCreated) {
    ASSERT_TRUE(validateSceneText(kGood, "good.json", assets).empty());
    ASSERT_TRUE(load(kGood).empty());
    // First already prints target=Later, although Later stands further down the file, so
    // references are resolved before any created call. Hidden is inactive and logs nothing at all.
    EXPECT_EQ(scenetest::calls(),
              (std::vector<std::string>{"First:created count=3 target=Later", "First:enabled",
                                        "Later:created count=5 target=none",  // disabled: created, not enabled
                                        "Second:created count=0 target=none", "Second:enabled"}));
    // Cleared so that the next comparison holds only what the tick adds. Start belongs to the
    // first frame, not to the load, and the disabled Probe on Later gets none.
    scenetest::calls().clear();
    engine.tick();
    EXPECT_EQ(scenetest::calls(), (std::vector<std::string>{"First:start", "Second:start"}));

    auto* first = comp<Probe>("/Canvas/First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->label, "hi");
    EXPECT_EQ(first->mode, scenetest::Mode::Run);
    EXPECT_EQ(first->icon.name, "btn");
    EXPECT_EQ(first->target.get(), at("/Canvas/Later"));
    EXPECT_EQ(first->peer.get(), comp<Probe>("/Canvas/Later"));  // a bare path: the first component of the type
    EXPECT_EQ(first->image.get(), comp<Image>("/Canvas/Later"));
    ASSERT_EQ(first->panels.size(), 2u);
    // An inactive object is still a valid target for a reference, though its components have had
    // no lifecycle call.
    EXPECT_EQ(first->panels[1].get(), at("/Canvas/Hidden"));
    EXPECT_FALSE(at("/Canvas/Hidden")->activeSelf());
    EXPECT_FALSE(comp<Probe>("/Canvas/Later")->enabled());

    auto& r = at("/Canvas/Later")->rect();
    EXPECT_EQ(r.anchoredPosition(), (Vec2{10, 20}));
    // Size is the parent's size times the anchor span, plus sizeDelta. Across: 1920 * (1 - 0) - 40
    // = 1880. Upwards both anchors are 0, so 1080 * 0 + 80 = 80.
    EXPECT_EQ(r.size(), (Vec2{1880, 80}));  // stretched: parent width minus 40
    // A single number for scale applies to x and y and leaves z at 1.
    EXPECT_EQ(r.localScale(), (Vec3{2, 2, 1}));
    EXPECT_FLOAT_EQ(r.localRotation(), 30);
    // The file gives three colour components; the fourth, alpha, is filled in as 1.
    EXPECT_EQ(comp<Image>("/Canvas/Later")->color, (Color{1, 0, 0, 1}));
    // Reading a reference back gives the target's path and whether it is active, while an enum
    // reads back as its member name.
    EXPECT_EQ(*readField(*first, "target"), (Json{{"object", "/Canvas/Later"}, {"active", true}}));
    EXPECT_EQ(*readField(*first, "mode"), "Run");
}

TEST_F(SceneFileTest, FieldsAreSetInDeclarationOrderNotFileOrder) {
    // The text puts area first, yet the expected "6" is 2 times 3, which can only come out if
    // speed is already 3 when area is applied.
    ASSERT_TRUE(load(R"({"objects":[{"name":"A","components":[{"type":"Probe","area":2,"speed":3}]}]})").empty());
    EXPECT_EQ(comp<Probe>("/A")->said, "6");
}

TEST_F(SceneFileTest, ReferencesResolveWithinTheFileThenAmongKeptObjects) {
    Object* kept = engine.createObject("Services");
    // Keeping the object lets it outlive both loads below, so it can be a target for files that do
    // not contain it.
    engine.keepAcrossLoads(kept);
    auto f = load(R"({"objects":[{"name":"A","components":[{"type":"Probe","target":"/Services"}]},
                                 {"name":"Services","components":[{"type":"Probe","target":"/Services"}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    // The file's own object wins over a kept one of the same name.
    EXPECT_EQ(comp<Probe>("/A")->target.get(), engine.activeScene()->roots[1].get());
    // This file has no Services of its own, and the one from the previous scene went with that
    // scene, so the same path now reaches the kept object.
    f = load(R"({"objects":[{"name":"A","components":[{"type":"Probe","target":"/Services"}]}]})");
    ASSERT_TRUE(f.empty());
    EXPECT_EQ(comp<Probe>("/A")->target.get(), kept);
}

TEST_F(SceneFileTest, ADottedObjectNameIsAnObjectUnlessTheSuffixIsAClass) {
    // In "/v1.2" the part after the dot is no class, so the whole is an object name. In "/A.Probe"
    // it is one, so the path splits into object A and its Probe.
    auto f = load(R"({"objects":[{"name":"v1.2"},{"name":"A","components":[{"type":"Probe","target":"/v1.2","peer":"/A.Probe"}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    EXPECT_EQ(comp<Probe>("/A")->target.get(), at("/v1.2"));
    EXPECT_EQ(comp<Probe>("/A")->peer.get(), comp<Probe>("/A"));
}

TEST_F(SceneFileTest, ReferencesIntoAnObjectOfManyChildrenFindEachByName) {
    std::string scene = R"({"objects":[{"name":"Wide","children":[)";
    // The comma goes before every entry except the first, which keeps the list valid JSON. The
    // names run from C0 to C39, so C40 is the first that does not exist.
    for (int i = 0; i < 40; ++i) scene += (i ? "," : "") + std::string(R"({"name":"C)") + std::to_string(i) + R"("})";
    scene += R"(]},{"name":"A","components":[{"type":"Probe","target":"/Wide/C37","panels":["/Wide/C0","/Wide/C39"]}]}]})";
    auto f = load(scene);
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* p = comp<Probe>("/A");
    // Children keep the order of the file, so C37 is the child at index 37. Checking by index
    // proves the right object was found without using a second lookup by name.
    EXPECT_EQ(p->target.get(), at("/Wide")->child(37));
    ASSERT_EQ(p->panels.size(), 2u);
    EXPECT_EQ(p->panels[0].get(), at("/Wide")->child(0));
    EXPECT_EQ(p->panels[1].get(), at("/Wide")->child(39));
    std::string missing = scene;
    // The 9 is the length of "/Wide/C37". Replacing just the reference leaves the object C37
    // itself in place.
    missing.replace(missing.find("/Wide/C37"), 9, "/Wide/C40");
    auto bad = load(missing);
    // Only the changed target is reported; the two panel references in the same component still
    // resolve.
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].kind, "broken-reference");
}

TEST_F(SceneFileTest, ReferencesAmongManyRootsFindEachByName) {
    std::string scene = R"({"objects":[)";
    // Each entry may end in a comma because object A always follows the loop.
    for (int i = 0; i < 40; ++i) scene += R"({"name":"R)" + std::to_string(i) + R"("},)";
    scene += R"({"name":"A","components":[{"type":"Probe","target":"/R37","panels":["/R0","/A"]}]}]})";
    auto f = load(scene);
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* p = comp<Probe>("/A");
    EXPECT_EQ(p->target.get(), at("/R37"));
    ASSERT_EQ(p->panels.size(), 2u);
    EXPECT_EQ(p->panels[0].get(), at("/R0"));
    EXPECT_EQ(p->panels[1].get(), at("/A"));
    std::string missing = scene;
    // Searching with the leading slash finds the reference and skips the object's own
    // "name":"R37", which comes earlier in the text.
    missing.replace(missing.find("/R37"), 4, "/R40");
    auto bad = load(missing);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].kind, "broken-reference");
}

TEST_F(SceneFileTest, ReferenceNamesKeepTheirSpacesAndCharacters) {
    // Names are matched as written, so spaces and non-ASCII text need no escaping, neither in a
    // name nor in a path.
    auto f = load(R"({"objects":[{"name":"主页","children":[{"name":"选盘子","children":[{"name":"Panel Two"}]}]},
                                 {"name":"A","components":[{"type":"Probe","target":"/主页/选盘子/Panel Two",
                                                            "panels":["/主页/选盘子/", "/主页"]}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* p = comp<Probe>("/A");
    EXPECT_EQ(p->target.get(), at("/主页/选盘子/Panel Two"));
    ASSERT_EQ(p->panels.size(), 2u);
    // Only a slash at the end is forgiven; an empty name in the middle, as in "/A//B", is a broken
    // reference.
    EXPECT_EQ(p->panels[0].get(), at("/主页/选盘子"));  // a trailing slash is dropped
}

// ---------------------------------------------------------------- templates

const char* kTemplates = R"({
  "templates": {
    "Item": {"name": "ItemButton", "rect": {"size": [120, 120]},
             "components": [{"type": "Image", "sprite": "btn"},
                            {"type": "Probe", "count": 4, "target": "#Item/Lock", "peer": "/Canvas/Owner",
                             "image": "#Item"},
                            {"type": "Button", "onClick": [{"target": "#Item.Probe", "op": "Add", "arg": 2},
                                                           {"target": "/Canvas/Owner.Probe", "op": "Hit"}]}],
             "children": [{"name": "Lock", "active": false, "components": [{"type": "Image"}]}]}
  },
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "Owner", "components": [{"type": "Probe", "itemTemplate": "#Item", "target": "/Canvas/Grid/Second"}]},
      {"name": "Grid", "children": [
        {"template": "Item"},
        {"name": "Between"},
        {"template": "Item", "name": "Second", "active": true, "rect": {"anchoredPosition": [130, 0]}}
      ]}
    ]}
  ]
})";

// Follows a placed template from the order among its siblings, through its overrides, to the
// hidden original that serves later copies.
TEST_F(SceneFileTest, TemplatesArePlacedInOrderWithOverridesAndStayHiddenLast) {
    auto f = load(kTemplates);
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    Object* grid = at("/Canvas/Grid");
    ASSERT_EQ(grid->childCount(), 3);
    // A copy without a name of its own takes the name written in the template, "ItemButton", not
    // the key "Item" under which it is listed.
    EXPECT_EQ(grid->child(0)->name(), "ItemButton");
    EXPECT_EQ(grid->child(1)->name(), "Between");
    EXPECT_EQ(grid->child(2)->name(), "Second");
    EXPECT_EQ(grid->child(2)->rect().anchoredPosition(), (Vec2{130, 0}));
    // Overrides merge key by key: this copy's rect sets only anchoredPosition, so the size still
    // comes from the template.
    EXPECT_EQ(grid->child(2)->rect().size(), (Vec2{120, 120}));
    EXPECT_TRUE(grid->child(2)->activeInHierarchy());
    EXPECT_FALSE(grid->child(2)->findChild("Lock")->activeSelf());

    auto& roots = engine.activeScene()->roots;
    // Canvas, plus one inactive root added by the loader to hold the templates. Code that walks
    // the roots of a scene with templates will meet it.
    ASSERT_EQ(roots.size(), 2u);
    Object* hidden = roots.back().get();
    EXPECT_FALSE(hidden->activeInHierarchy());
    auto* owner = comp<Probe>("/Canvas/Owner");
    EXPECT_EQ(owner->itemTemplate.get(), hidden->child(0));
    EXPECT_EQ(owner->target.get(), grid->child(2));  // a reference into a copy resolves
    // The copies are found before the template itself.
    EXPECT_EQ(engine.findAny<Image>(), grid->child(0)->getComponent<Image>());
}

TEST_F(SceneFileTest, ACopyTakesTheTemplatesValuesWithInsideReferencesRemapped) {
    ASSERT_TRUE(load(kTemplates).empty());
    auto* owner = comp<Probe>("/Canvas/Owner");
    Object* grid = at("/Canvas/Grid");
    // Two copies made during the load and one made at run time must behave alike. The list is
    // evaluated before the first pass, so instantiate runs once and grid already has four children
    // when the checks begin.
    for (Object* copy : {grid->child(0), grid->child(2), engine.instantiate(*owner->itemTemplate, grid)}) {
        SCOPED_TRACE(copy->path());
        auto* p = copy->getComponent<Probe>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->count, 4);
        EXPECT_EQ(copy->getComponent<Image>()->sprite.name, "btn");
        EXPECT_EQ(p->target.get(), copy->findChild("Lock"));  // inside: remapped
        EXPECT_EQ(p->peer.get(), owner);                      // outside: kept
        // "#Item" names the template's root, and the field's type selects the Image on it. After
        // copying it must be the copy's own Image, not the template's.
        EXPECT_EQ(p->image.get(), copy->getComponent<Image>());

        // The click bindings are copied too: the inside target is the copy's own component.
        auto* button = copy->getComponent<Button>();
        // Bindings from the file and listeners added by code are counted apart, so a new copy
        // shows two bindings and no listeners.
        EXPECT_EQ(*readField(*button, "onClick"),
                  (Json{{"bindings", {"Probe.Add", "Probe.Hit"}}, {"listeners", 0}}));
        // All three copies hit the same owner, so its hits grow from pass to pass and have to be
        // compared with the value before the click. Count belongs to each copy and goes from 4 to
        // 4 + 2 = 6 every time.
        int hitsBefore = owner->hits;
        button->onClick.invoke();
        EXPECT_EQ(p->count, 6);
        EXPECT_EQ(owner->hits, hitsBefore + 1);
    }
    // Three clicks have run by now. Had one binding still pointed at the template, its count would
    // have risen by 2 for each such click.
    auto* tmplProbe = owner->itemTemplate->getComponent<Probe>();
    EXPECT_EQ(tmplProbe->count, 4) << "copies' bindings never reach the template";
}

TEST_F(SceneFileTest, BindingsRunInOrderAndAreDroppedWithTheirTarget) {
    // Four bindings on one button: three act on A and the last on B. "/A" with "Say" names no
    // class, yet it still reaches the Probe that has the operation.
    auto f = load(R"({"objects":[{"name":"A","components":[
        {"type":"Probe"},
        {"type":"Button","onClick":[{"target":"/A.Probe","op":"Add","arg":5},{"target":"/A","op":"Say","arg":"hello"},
                                    {"target":"/A.Probe","op":"SetMode","arg":"Run"},{"target":"/B.Probe","op":"Hit"}]}]},
        {"name":"B","components":[{"type":"Probe"}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* a = comp<Probe>("/A");
    auto* b = comp<Probe>("/B");
    auto* button = comp<Button>("/A");
    button->onClick.invoke();
    EXPECT_EQ(a->count, 5);
    EXPECT_EQ(a->said, "hello");
    EXPECT_EQ(a->mode, scenetest::Mode::Run);
    EXPECT_EQ(b->hits, 1);
    engine.destroy(at("/B"));
    // A destroyed object goes at the end of the frame, so the tick is needed before B is really
    // gone.
    engine.tick();
    button->onClick.invoke();
    EXPECT_EQ(a->count, 10);
    // The second click takes count from 5 to 10 without touching the lost target, and three of the
    // four bindings remain.
    EXPECT_EQ(button->onClick.persistentCount(), 3);
}

// ---------------------------------------------------------------- engine values

TEST_F(SceneFileTest, SkeletonViewTakesItsDataByAssetNameAndPlaysItsStartingAnimation) {
    auto f = load(R"({"objects":[{"name":"Jelly","components":[{"type":"SkeletonView","skeletonDataAsset":"character",
        "startingAnimation":"idle","startingLoop":true,"timeScale":0.5}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* v = comp<SkeletonView>("/Jelly");
    ASSERT_NE(v->skeletonDataAsset, nullptr);
    // Compares pointers, not contents: the view must hold the same data object that the asset
    // table hands out.
    EXPECT_EQ(v->skeletonDataAsset, assets.skeleton("character")) << "loaded once and shared";
    EXPECT_EQ(*readField(*v, "skeletonDataAsset"), "character");
    EXPECT_EQ(*readField(*v, "animation"), v->animationName());
    // The text sets no skin, so the view reports the "default" one.
    EXPECT_EQ(*readField(*v, "skin"), "default");
}

TEST_F(SceneFileTest, ScrollViewPositionIsAReadWriteProperty) {
    // The content is 400 wide in a view of 100, which leaves 300 to scroll. Without that overhang
    // a normalized position would have no range to work in.
    auto f = load(R"({"objects":[{"name":"S","rect":{"size":[100,100]},"children":[
        {"name":"View","rect":{"size":[100,100]},"children":[{"name":"Content","rect":{"size":[400,100]}}]}],
        "components":[{"type":"ScrollView","content":"/S/View/Content","viewport":"/S/View","horizontalNormalizedPosition":1}]}]})");
    ASSERT_TRUE(f.empty()) << describe(f[0]);
    auto* s = comp<ScrollView>("/S");
    EXPECT_EQ(s->content.get(), at("/S/View/Content"));
    EXPECT_NEAR(readField(*s, "horizontalNormalizedPosition")->get<float>(), 1.f, 1e-4);
}

TEST(SceneCodecTest, CurvesEasesAndCallbacks) {
    ReadContext ctx;
    std::vector<std::string> errors;
    // The read context passes errors on to this list; a failed read itself shows in the return
    // value.
    ctx.errors = &errors;
    AnimationCurve curve;
    // A key may hold two numbers, time and value, or four with the in and out tangents. JSON has
    // no infinity, so null stands for an infinite tangent.
    ASSERT_TRUE(Codec<AnimationCurve>::read(curve, Json::parse("[[0,0],[1,2,0,null]]"), ctx));
    ASSERT_EQ(curve.length(), 2);
    EXPECT_TRUE(std::isinf(curve.keys()[1].outTangent));
    // Writing always gives all four numbers, so the short key [0,0] comes back as [0,0,0,0], while
    // the infinite tangent turns back into null.
    EXPECT_EQ(Codec<AnimationCurve>::write(curve), Json::parse("[[0,0,0,0],[1,2,0,null]]"));
    EXPECT_FALSE(Codec<AnimationCurve>::read(curve, Json::parse("[[0]]"), ctx));

    tw::Ease e = tw::Ease::Linear;
    EXPECT_TRUE(Codec<tw::Ease>::read(e, "OutQuint", ctx));
    EXPECT_EQ(e, tw::Ease::OutQuint);
    EXPECT_EQ(Codec<tw::Ease>::write(e), "OutQuint");
    // Member names are matched with their case.
    EXPECT_FALSE(Codec<tw::Ease>::read(e, "outquint", ctx));

    std::function<void()> cb;
    // A callback cannot be expressed as JSON, so writing one only tells whether it is set.
    EXPECT_EQ(Codec<std::function<void()>>::write(cb), false);
    cb = [] {};
    EXPECT_EQ(Codec<std::function<void()>>::write(cb), true);
    std::vector<std::function<void(float)>> ev(3);
    // A list of callbacks is written as its length. These three are all empty and still count.
    EXPECT_EQ((Codec<std::vector<std::function<void(float)>>>::write(ev)), 3);
    EXPECT_EQ(Codec<tw::TweenHandle>::write(tw::TweenHandle()), false);
}

// ---------------------------------------------------------------- operations and messages

TEST_F(SceneFileTest, CallOperationChecksTheOperationAndItsArgument) {
    ASSERT_TRUE(load(R"({"objects":[{"name":"A","components":[{"type":"Probe"}]}]})").empty());
    auto* p = comp<Probe>("/A");
    std::string err;
    // Arguments go in by pointer, and a null pointer means that no argument was given, which is
    // different from a wrong one.
    Json five = 5, text = "x";
    EXPECT_TRUE(callOperation(*p, "Add", &five, &err));
    EXPECT_EQ(p->count, 5);
    EXPECT_TRUE(callOperation(*p, "Hit", nullptr, &err));
    EXPECT_EQ(p->hits, 1);
    // Four ways to be refused follow: an unknown operation, an argument of the wrong type, a
    // missing argument, and an argument to an operation that takes none.
    EXPECT_FALSE(callOperation(*p, "Jump", nullptr, &err));
    EXPECT_NE(err.find("no operation 'Jump'"), std::string::npos);
    EXPECT_FALSE(callOperation(*p, "Add", &text, &err));
    EXPECT_FALSE(callOperation(*p, "Add", nullptr, &err));
    EXPECT_FALSE(callOperation(*p, "Hit", &five, &err));
    // A refused call must have no effect, so both values still stand where the two accepted calls
    // left them.
    EXPECT_EQ(p->count, 5);
    EXPECT_EQ(p->hits, 1);
}

TEST_F(SceneFileTest, HostMessagesCallOnlyOperationsDeclaredAsHostCallbacks) {
    ASSERT_TRUE(load(R"({"objects":[{"name":"Bridge","components":[{"type":"Image"},{"type":"Probe"}]}]})").empty());
    // Without the dispatcher the engine has no link from a host message to the declared
    // operations. The Image ahead of the Probe on this object must not stop the message from
    // reaching the Probe.
    installMessageDispatcher(engine);
    auto* p = comp<Probe>("/Bridge");
    EXPECT_TRUE(engine.sendMessageNow("Bridge", "Say", "from host"));
    EXPECT_EQ(p->said, "from host");
    // Capturing starts after the accepted message, so the log covers the refusals below.
    LogCapture log;
    EXPECT_FALSE(engine.sendMessageNow("Bridge", "Hit", "ignored")) << "bindable, but not a host callback";
    EXPECT_EQ(p->hits, 0);
    EXPECT_FALSE(engine.sendMessageNow("Bridge", "Add", "3")) << "an int operation does not take messages";
    EXPECT_FALSE(engine.sendMessageNow("Bridge", "Nope", ""));
    EXPECT_EQ(p->count, 0);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Refused the host message Hit to 'Bridge'"));
    // A posted message waits for the next tick, whereas sendMessageNow delivers before it returns
    // and reports whether it was accepted.
    engine.postMessage("Bridge", "Say", "queued");
    engine.tick();
    EXPECT_EQ(p->said, "queued");
}

// ---------------------------------------------------------------- folders and assets

class SceneFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        // Each test works in a folder named after itself, so tests of this fixture do not see each
        // other's files.
        dir = fs::path(JL_BINARY_DIR) / "scene_folder_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left, as a stale scene or asset file would change what the
        // folder scan finds. A folder that does not exist is no error here.
        fs::remove_all(dir);
        fs::create_directories(dir / "art");
    }
    // The temporary stream closes at the end of the statement, so the file is complete when
    // write() returns. An existing file is replaced. The stream creates no folders, which is why
    // SetUp makes "art" beforehand.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    fs::path dir;
    Engine engine;
};

TEST_F(SceneFolderTest, BuildListOrdersScenesAndABadSceneLoadsEmptyWithItsFindingsLogged) {
    // Home comes before Broken, the reverse of alphabetical order, so the indices checked below
    // can only come from the list.
    write("build.json", R"({"scenes": ["Home", "Broken"]})");
    write("assets.json", R"({"sprites": ["logo"], "skeletons": {"jelly": "../../../tests/none.json"}})");
    // The file's name without its extension becomes the sprite's name. The content plays no part
    // in that, so an empty file will do.
    write("art/star.png", "");
    write("Home.json", R"({"objects":[{"name":"Logo","components":[{"type":"Image","sprite":"logo"},{"type":"Image","sprite":"star"}]}]})");
    write("Broken.json", R"({"objects":[{"name":"X","components":[{"type":"Image","sprite":"nope"}]}]})");
    std::vector<std::string> errors;
    ASSERT_TRUE(registerSceneDirectory(engine, dir.string(), &errors)) << errors.front();
    EXPECT_EQ(engine.sceneName(0), "Home");
    EXPECT_EQ(engine.sceneName(1), "Broken");
    engine.loadSceneNow(0);
    EXPECT_NE(engine.findByPath("/Logo"), nullptr);

    LogCapture log;
    // loadScene only asks for the change; the tick carries it out. Hence the log is captured
    // before both.
    engine.loadScene("Broken");
    engine.tick();
    EXPECT_EQ(engine.activeScene()->name, "Broken");
    EXPECT_TRUE(engine.activeScene()->roots.empty());
    // Each finding is logged as its own error, followed by one line that names the scene and gives
    // the count.
    EXPECT_TRUE(log.contains(LogLevel::Error, "/X Image.sprite: missing sprite 'nope'"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "Scene 'Broken' was not loaded: 1 problem(s)"));
}

// Five files go in and three scenes come out: assets.json and the skeleton data are left out. They
// are written as b, c, a to show that the order comes from the names.
TEST_F(SceneFolderTest, WithoutABuildListEverySceneFileIsASceneInNameOrder) {
    write("b.json", R"({"objects":[]})");
    write("skeleton.json", R"({"bones":[]})");  // data beside the scenes
    write("c.json", "not json");                 // a broken scene is still a scene: its load reports it
    // The whole ".scene.json" ending is dropped, so the scene is called "a".
    write("a.scene.json", R"({"objects":[]})");
    write("assets.json", R"({})");
    std::vector<std::string> errors;
    ASSERT_TRUE(registerSceneDirectory(engine, dir.string(), &errors));
    ASSERT_EQ(engine.sceneCount(), 3);
    EXPECT_EQ(engine.sceneName(0), "a");
    EXPECT_EQ(engine.sceneName(1), "b");
    EXPECT_EQ(engine.sceneName(2), "c");
}

TEST_F(SceneFolderTest, AMissingSceneFileOrABadListIsAnError) {
    // Gone has no file but keeps index 0, so Here stays at 1. Otherwise a missing file would make
    // every later build index load a different scene.
    write("build.json", R"({"scenes": ["Gone", "Here"]})");
    write("Here.json", R"({"objects":[]})");
    std::vector<std::string> errors;
    EXPECT_FALSE(registerSceneDirectory(engine, dir.string(), &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("scene 'Gone' has no file"), std::string::npos);
    EXPECT_EQ(engine.sceneIndex("Here"), 1) << "build indices do not shift";

    // Replaces the list with text that breaks off before its closing brace; a list that cannot be
    // read is an error and not a reason to scan the folder instead.
    write("build.json", R"({"scenes": "Here")");
    errors.clear();
    EXPECT_FALSE(registerSceneDirectory(engine, dir.string(), &errors));
    EXPECT_FALSE(registerSceneDirectory(engine, (dir / "nowhere").string(), &errors));
}

TEST_F(SceneFolderTest, AssetsComeFromTheListAndTheFilesAndSkeletonsLoadOnce) {
    // copy_file throws if the destination exists, so this relies on SetUp having emptied the
    // folder.
    fs::copy_file(fs::path(JL_TEST_DIR) / "fixtures/skeleton/character.json", dir / "art/character.json");
    write("assets.json", R"({"sprites": ["a"], "clips": ["c"], "skeletons": {"hero": "art/character.json", "bad": "art/missing.json"}})");
    write("art/icon.png", "");
    write("art/tap.wav", "");
    Assets a;
    // Loading succeeds although "bad" names a file that is not there: a skeleton is read when it
    // is first asked for, and its failure shows up then.
    ASSERT_TRUE(a.load(dir.string()));
    EXPECT_TRUE(a.hasSprite("a"));
    EXPECT_TRUE(a.hasSprite("icon"));
    EXPECT_TRUE(a.hasClip("c"));
    EXPECT_TRUE(a.hasClip("tap"));
    // Sprites and clips have separate names, so the clip "c" does not make a sprite "c".
    EXPECT_FALSE(a.hasSprite("c"));
    auto hero = a.skeleton("hero");
    ASSERT_NE(hero, nullptr);
    // The same pointer both times, so the file is not turned into a second copy of the data.
    EXPECT_EQ(a.skeleton("hero"), hero);
    std::string err;
    // A listed name whose file cannot be read gives null and a reason in err. A name that is not
    // listed gives null as well.
    EXPECT_EQ(a.skeleton("bad", &err), nullptr);
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(a.skeleton("none", &err), nullptr);

    // A skeleton that does not load is a finding, not a crash.
    auto f = validateSceneText(R"({"objects":[{"name":"J","components":[{"type":"SkeletonView","skeletonDataAsset":"bad"}]}]})",
                               "s.json", a);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, "missing-asset");

    // The key must hold a list. A single string is refused with one error, and a fresh Assets is
    // used so that nothing loaded above can hide the result.
    write("assets.json", R"({"sprites": "a"})");
    Assets b;
    std::vector<std::string> errors;
    EXPECT_FALSE(b.load(dir.string(), &errors));
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
