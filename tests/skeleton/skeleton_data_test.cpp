/*
 * Loads skeletons from JSON and checks both outcomes: good documents must give the right order,
 * lookups and defaults, and broken ones must give no data and an error that starts with the source
 * name and points at the faulty element. The good cases read the character fixture and a small
 * inline document. Most broken cases are rows of a table run through one parameterized test, with
 * shared JSON fragments supplying a valid skeleton around the fault. The remaining cases go
 * through loadFile, or pass no error string at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "scene/reflect.h"
#include "skeleton/skeleton_data.h"
#include "support/skeleton_test_util.h"

namespace jl {
namespace {

using test::loadCharacter;
using test::skeletonFixture;

// The ASSERT lines guard what follows them: they end the test at once, so a failed load or a short
// skin list is never dereferenced or indexed.
TEST(SkeletonData, CharacterFixtureLoadsSkinsInOrderAndDurations) {
    auto data = loadCharacter();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->name(), "character");
    ASSERT_EQ(data->skins().size(), 3u);
    EXPECT_EQ(data->skins()[0].name(), "default");
    EXPECT_EQ(data->skins()[1].name(), "skin1");
    EXPECT_EQ(data->skins()[2].name(), "skin2");
    // Compared by address: the lookup has to return the element stored in skins() itself, so an
    // equal copy would fail here.
    EXPECT_EQ(data->findSkin("skin2"), &data->skins()[2]);
    EXPECT_EQ(data->defaultSkin(), &data->skins()[0]);
    EXPECT_EQ(data->findSkin("skin3"), nullptr);
    // At this level an empty name is an ordinary miss. It is Skeleton::setSkin that accepts "" as
    // the default skin.
    EXPECT_EQ(data->findSkin(""), nullptr);

    struct Case { const char* name; float duration; };
    // Only the first element spells out Case, because the list's element type is deduced from it;
    // the bare braces after it then convert to that type.
    for (Case c : {Case{"ready_to_eat", 1.0f}, {"eat8", 1.2f}, {"happy", 1.0f}, {"suprise", 0.8f}, {"idle", 2.0f}}) {
        const Animation* a = data->findAnimation(c.name);
        ASSERT_TRUE(a) << c.name;
        // eat8's last key is at 1.0: its explicit duration wins; suprise has none and ends at its last key.
        EXPECT_FLOAT_EQ(a->duration, c.duration) << c.name;
    }
    // "eat" is a prefix of the existing "eat8", so this catches a lookup that matches less than
    // the whole name.
    EXPECT_EQ(data->findAnimation("eat"), nullptr);

    const BoneData* head = data->findBone("head");
    ASSERT_TRUE(head);
    // parent is an index into bones(), and -1 for a bone without a parent. This line relies on the
    // fixture giving head a parent, since the ASSERT above proves only that head exists.
    EXPECT_EQ(data->bones()[head->parent].name, "body");
    const SlotData* mouth = data->findSlot("mouth");
    ASSERT_TRUE(mouth);
    // The setup attachment is optional; value_or turns an unset one into a plain mismatch with ""
    // in place of an access to an empty optional.
    EXPECT_EQ(mouth->attachment.value_or(""), "mouth_closed");
    // Attachments are looked up by slot index plus name, so the index has to come from the slot of
    // the same data.
    const Attachment* open = data->defaultSkin()->attachment(mouth->index, "mouth_open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->region, "character/mouth_open");
    // A single skin answers only for what it holds itself. Falling back from skin1 to the default
    // skin happens in Skeleton, not in this lookup.
    EXPECT_EQ(data->findSkin("skin1")->attachment(mouth->index, "mouth_open"), nullptr);
}

// The inline document leaves out the optional fields, so the values read back are the loader's own
// defaults.
TEST(SkeletonData, DefaultsAndNameFallback) {
    auto data = test::loadInline(R"({
        "bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": null}],
        "skins": [{"name": "a", "attachments": [{"slot": "s", "name": "pic", "width": 1, "height": 2}]}]
    })");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->name(), "inline");  // no "name": the file name without extension
    // The only skin is called "a". A lone skin does not become the default; that takes the name
    // "default".
    EXPECT_EQ(data->defaultSkin(), nullptr);
    const BoneData& root = data->bones()[0];
    EXPECT_EQ(root.parent, -1);
    // An omitted scale has to read as 1, since 0 would collapse the bone and everything attached
    // to it.
    EXPECT_EQ(root.scaleX, 1);
    EXPECT_EQ(root.scaleY, 1);
    // An explicit null loads as no attachment and needs no skin to hold it, unlike a named one,
    // which is rejected when it is in no skin.
    EXPECT_FALSE(data->slots()[0].attachment.has_value());
    const Attachment* pic = data->skins()[0].attachment(0, "pic");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->region, "pic");  // region defaults to the attachment name
}

// One row of the table: a label, the text to load and the piece of the error to look for. The
// label also becomes part of the test name, so it must stay unique after every character other
// than a letter or digit turns into '_': "no keys" and "no-keys" would clash. json is a
// std::string because many rows are joined together at run time.
struct BadInput {
    const char* what;
    std::string json;
    const char* message;  // expected part of the error
};
// Google Test finds this through argument-dependent lookup, so it must stay in BadInput's
// namespace. Without it, a failure would show the raw bytes of the struct and not the label.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class SkeletonDataBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SkeletonDataBadInput, FailsNamingTheElement) {
    const BadInput& c = GetParam();
    std::string error;
    // The text is passed in directly; the second argument is the source name that the error has to
    // begin with.
    auto data = SkeletonData::loadJson(c.json, "eat.json", &error);
    EXPECT_FALSE(data);
    // rfind with position 0 can match only at the very start, so this is a starts-with check: 0
    // means the prefix is there, npos that it is not.
    EXPECT_EQ(error.rfind("eat.json: ", 0), 0u) << error;
    // A substring is enough, so a row can pin the element and reason without fixing the whole
    // wording.
    EXPECT_NE(error.find(c.message), std::string::npos) << "error was: " << error;
}

// The three fragments have no outer braces, so they can be joined with commas into one object.
// They depend on each other: the slot needs bone "arm", and its setup attachment "pic" must be in
// a skin for the document to load.
const std::string kBones = R"("bones": [{"name": "root"}, {"name": "arm", "parent": "root"}])";
const std::string kSlot = R"("slots": [{"name": "s", "bone": "arm", "attachment": "pic"}])";
const std::string kSkin = R"("skins": [{"name": "default", "attachments": [{"slot": "s", "name": "pic", "width": 1, "height": 1}]}])";
// Pastes the text between the brackets of the animations array unchanged, so a row may pass
// several animations separated by commas, as the duplicate animation row does with two named "a".
std::string withAnim(const std::string& anim) {
    return "{" + kBones + "," + kSlot + "," + kSkin + R"(, "animations": [)" + anim + "]}";
}
// The closing text ends, in order, the keys array, the timeline, the timelines array and the
// animation. An empty argument therefore gives "keys": [], which is the no keys case.
std::string rotateKeys(const std::string& keys) {
    return withAnim(R"({"name": "eat8", "timelines": [{"type": "rotate", "bone": "arm", "keys": [)" + keys + "]}]}");
}

// Each row should hold one fault, or the expected message depends on which check runs first. The
// duplicate skin row does depend on it: its slot wants "pic" and neither skin has it, yet the
// repeated name must be reported. The deep nesting row is balanced, 100000 brackets each way, so
// it must get through parsing and fail only because the root is an array. For keys at 0.5 and then
// 0.2 the error names key #1, the one that steps back.
INSTANTIATE_TEST_SUITE_P(
    SkeletonData, SkeletonDataBadInput,
    ::testing::Values(
        BadInput{"empty", "", "invalid JSON at byte"},
        BadInput{"truncated", R"({"bones": [{"name": "root"})", "truncated"},
        BadInput{"garbage", "{bones: 1}", "invalid JSON"},
        BadInput{"overflowing number", R"({"bones": [{"name": "a", "x": 1e999}]})", "invalid JSON"},
        BadInput{"not an object", "[]", "not a JSON object"},
        BadInput{"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "not a JSON object"},
        BadInput{"bones not array", R"({"bones": {}})", "'bones' must be an array"},
        BadInput{"bone not object", R"({"bones": [3]})", "bone #0: a bone must be an object"},
        BadInput{"bone name missing", R"({"bones": [{"x": 1}]})", "bone #0: missing 'name'"},
        BadInput{"bone name wrong type", R"({"bones": [{"name": 3}]})", "bone #0: 'name' must be a string"},
        BadInput{"bone name empty", R"({"bones": [{"name": ""}]})", "bone '': empty name"},
        BadInput{"duplicate bone", R"({"bones": [{"name": "a"}, {"name": "a"}]})", "bone 'a': duplicate bone name"},
        BadInput{"own parent", R"({"bones": [{"name": "a", "parent": "a"}]})", "bone 'a': a bone cannot be its own parent"},
        BadInput{"parent later", R"({"bones": [{"name": "hand", "parent": "arm"}, {"name": "arm"}]})",
                 "bone 'hand': parent 'arm' is not an earlier bone"},
        BadInput{"bone x string", R"({"bones": [{"name": "a", "x": "1"}]})", "bone 'a': 'x' must be a number"},
        BadInput{"slot unknown bone", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "b"}]})",
                 "slot 's': unknown bone 'b'"},
        BadInput{"slot without bone", R"({"bones": [{"name": "a"}], "slots": [{"name": "s"}]})", "slot 's': missing 'bone'"},
        BadInput{"duplicate slot", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}, {"name": "s", "bone": "a"}]})",
                 "slot 's': duplicate slot name"},
        BadInput{"slot colour out of range", R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": [1, 1, 2, 1]}]})",
                 "slot 's': 'color' channels"},
        BadInput{"setup attachment in no skin", "{" + kBones + R"(, "slots": [{"name": "s", "bone": "arm", "attachment": "ghost"}]})",
                 "slot 's': setup attachment 'ghost' is in no skin"},
        BadInput{"duplicate skin", "{" + kBones + "," + kSlot + R"(, "skins": [{"name": "default"}, {"name": "default"}]})",
                 "skin 'default': duplicate skin name"},
        BadInput{"skin unknown slot",
                 "{" + kBones + R"(, "skins": [{"name": "skin1", "attachments": [{"slot": "x", "name": "pic", "width": 1, "height": 1}]}]})",
                 "skin 'skin1': attachment 'pic': unknown slot 'x'"},
        BadInput{"attachment without size",
                 "{" + kBones + "," + kSlot + R"(, "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "pic", "width": 1}]}]})",
                 "skin 'default': attachment 'pic' of slot 's': missing 'height'"},
        BadInput{"attachment negative size",
                 "{" + kBones + "," + kSlot + R"(, "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "pic", "width": -1, "height": 1}]}]})",
                 "attachment 'pic' of slot 's': negative size"},
        BadInput{"duplicate attachment",
                 "{" + kBones + "," + kSlot +
                     R"(, "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "pic", "width": 1, "height": 1}, {"slot": "s", "name": "pic", "width": 2, "height": 2}]}]})",
                 "attachment 'pic' of slot 's': duplicate attachment name"},
        BadInput{"event without a name",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "event", "keys": [{"time": 0.5, "value": ""}]}]})"),
                 "an empty event"},
        BadInput{"two event timelines",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "event", "keys": [{"time": 0, "value": "a"}]}, {"type": "event", "keys": [{"time": 1, "value": "b"}]}]})"),
                 "duplicate timeline"},
        BadInput{"events out of order",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "event", "keys": [{"time": 1, "value": "a"}, {"time": 0.5, "value": "b"}]}]})"),
                 "keys out of time order"},
        BadInput{"animation unknown bone",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "rotate", "bone": "leg", "keys": [{"time": 0, "value": 1}]}]})"),
                 "eat.json: animation 'eat8': unknown bone 'leg'"},
        BadInput{"animation unknown slot",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "attachment", "slot": "mouth", "keys": [{"time": 0, "value": null}]}]})"),
                 "eat.json: animation 'eat8': unknown slot 'mouth'"},
        BadInput{"keyed attachment in no skin",
                 withAnim(R"({"name": "eat8", "timelines": [{"type": "attachment", "slot": "s", "keys": [{"time": 0, "value": "ghost"}]}]})"),
                 "animation 'eat8': attachment 'ghost' of slot 's' is in no skin"},
        BadInput{"negative time", rotateKeys(R"({"time": -0.1, "value": 1})"),
                 "animation 'eat8': timeline #0 (rotate of bone 'arm'): key #0: negative time"},
        BadInput{"keys out of order", rotateKeys(R"({"time": 0.5, "value": 1}, {"time": 0.2, "value": 2})"),
                 "key #1: keys out of time order"},
        BadInput{"key without value", rotateKeys(R"({"time": 0})"), "key #0: missing 'value'"},
        BadInput{"rotate value array", rotateKeys(R"({"time": 0, "value": [1, 2]})"), "key #0: 'value' must be a number"},
        BadInput{"unknown curve", rotateKeys(R"({"time": 0, "value": 1, "curve": "bezier"})"), "unknown curve 'bezier'"},
        BadInput{"no keys", rotateKeys(""), "animation 'eat8': timeline #0: no keys"},
        BadInput{"translate value not pair",
                 withAnim(R"({"name": "a", "timelines": [{"type": "translate", "bone": "arm", "keys": [{"time": 0, "value": 3}]}]})"),
                 "'value' must be an array of two numbers"},
        BadInput{"unknown timeline type",
                 withAnim(R"({"name": "a", "timelines": [{"type": "shear", "bone": "arm", "keys": [{"time": 0, "value": 3}]}]})"),
                 "animation 'a': timeline #0: unknown type 'shear'"},
        BadInput{"duplicate timeline",
                 withAnim(R"({"name": "a", "timelines": [{"type": "rotate", "bone": "arm", "keys": [{"time": 0, "value": 1}]},
                                                          {"type": "rotate", "bone": "arm", "keys": [{"time": 0, "value": 2}]}]})"),
                 "animation 'a': timeline #1 (rotate of bone 'arm'): duplicate timeline"},
        BadInput{"duplicate animation", withAnim(R"({"name": "a"}, {"name": "a"})"), "animation 'a': duplicate animation name"},
        BadInput{"negative duration", withAnim(R"({"name": "a", "duration": -1})"), "animation 'a': negative duration"},
        BadInput{"duration string", withAnim(R"({"name": "a", "duration": "1"})"), "animation 'a': 'duration' must be a number"}),
    [](const ::testing::TestParamInfo<BadInput>& info) {
        // Google Test accepts only letters, digits and underscores in these names, so "bone name
        // empty" becomes "bone_name_empty".
        std::string n;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold.
        for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

TEST(SkeletonData, BadFilesFailNamingFileAndElement) {
    struct Case { const char* file; const char* message; };
    for (Case c : {Case{"bad_truncated.json", "invalid JSON at byte"},
                   {"bad_unknown_bone.json", "animation 'eat8': unknown bone 'arm'"},
                   {"bad_parent_order.json", "bone 'hand': parent 'arm' is not an earlier bone"},
                   {"bad_negative_time.json", "key #0: negative time"},
                   {"no_such_file.json", "cannot open the file"},
                   {"", "cannot open the file"}}) {
        // The path is kept because loadFile has to start its error with the path exactly as it was
        // passed, not with the bare file name.
        std::string path = skeletonFixture(c.file);
        std::string error;
        EXPECT_FALSE(SkeletonData::loadFile(path, &error)) << c.file;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << "error was: " << error;
    }
}

// Both entry points are tried, one with a syntax error and one with an unknown bone, so reporting
// is exercised from parsing and from later checks. With no string to fill, the empty result alone
// signals the failure.
TEST(SkeletonData, NullErrorPointerIsAllowed) {
    EXPECT_FALSE(SkeletonData::loadJson("{", "x.json", nullptr));
    EXPECT_FALSE(SkeletonData::loadFile(skeletonFixture("bad_unknown_bone.json"), nullptr));
}

}  // namespace
}  // namespace jl
