// Scene files' canonical form: the writer's layout, `--format` and `--check` on files and folders,
// `--validate` on folders, and the shipped scenes kept in that form.
#include "scene/scene_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "scene/scene_file.h"

using namespace jl;

namespace {

namespace fs = std::filesystem;

// Parses with parseSceneJson, the strict reader that `--format` is tested against, and writes the
// result for `kind`. A text that fails to parse fails the test through EXPECT_TRUE but does not
// stop it, so the returned text then says nothing useful.
std::string canonical(const std::string& text, SceneFileKind kind = SceneFileKind::Scene) {
    Json doc;
    std::string error;
    EXPECT_TRUE(parseSceneJson(text, &doc, &error)) << error;
    return formatSceneJson(doc, kind);
}

// Keys in no order, a long list of numbers, a list of texts too long for a line, a float that is
// a whole number.
const char* const kScrambled =
    R"({"objects":[{"children":[{"components":[{"sprite":"btn","type":"Image"}],"name":"Child"}],)"
    R"("rect":{"size":[100,50],"scale":1.0,"anchorMin":[0,0]},"components":[)"
    R"({"onClick":[{"arg":2,"op":"Add","target":"/Root.Probe"}],"type":"Button","enabled":false},)"
    R"({"weights":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35],)"
    R"("type":"Probe","panels":["/Root/Child/With/A/Rather/Long/Path","/Root/Child/With/Another/Long/Path/To/Break/It"]}],)"
    R"("active":false,"name":"Root"},{"name":"Empty","children":[],"components":[]}],"templates":{"T":{"name":"T"}}})";

// What kScrambled must become. An object's keys go name, active, rect, components, children; a
// component starts with type and then enabled; a binding goes target, op, arg. The other fields do
// not keep the input's order: weights came before panels there and comes after it here. The Image
// component fits on one line and stays there, the long list of texts is broken one to a line, the
// list of numbers is not broken at any length, and 1.0 does not turn into 1.
const char* const kScrambledCanonical = R"({
  "templates": {
    "T": {
      "name": "T"
    }
  },
  "objects": [
    {
      "name": "Root",
      "active": false,
      "rect": {"anchorMin": [0, 0], "size": [100, 50], "scale": 1.0},
      "components": [
        {
          "type": "Button",
          "enabled": false,
          "onClick": [{"target": "/Root.Probe", "op": "Add", "arg": 2}]
        },
        {
          "type": "Probe",
          "panels": [
            "/Root/Child/With/A/Rather/Long/Path",
            "/Root/Child/With/Another/Long/Path/To/Break/It"
          ],
          "weights": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35]
        }
      ],
      "children": [
        {
          "name": "Child",
          "components": [
            {"type": "Image", "sprite": "btn"}
          ]
        }
      ]
    },
    {
      "name": "Empty",
      "components": [],
      "children": []
    }
  ]
}
)";

// The comparison is of the whole text, so indentation, the spaces after colons and commas, and the
// newline after the last brace are all part of the form.
TEST(SceneFormat, WritesOneLayoutWithTheNameFirstAndNumberListsOnOneLine) {
    EXPECT_EQ(canonical(kScrambled), kScrambledCanonical);
}

TEST(SceneFormat, FormattingTwiceGivesTheFirstResultAndTheSameData) {
    // The texts cover different risks: keys out of order, non-ASCII text with escaped newline and
    // quotes, override keys such as ".", a template's single object, and unknown keys holding
    // lists within lists.
    const std::string texts[] = {
        kScrambled,
        R"({"objects":[{"name":"面板","components":[{"type":"Text","text":"隐私\n\"政策\"","color":[0.22,0.16,0.3,1]}]}]})",
        R"({"objects":[{"name":"A","template":"T","overrides":{"Icon":{"rect":{"size":[2,2]}},".":{"components":[{"type":"Image","sprite":"x"}]}}}]})",
        R"({"name":"T","rect":{"size":[140,160]},"components":[{"type":"Image"}],"children":[{"name":"Icon"}]})",
        R"({"objects":[],"extra":{"deep":[[1,[2,[3]]],{"b":{},"a":[]}]}})",
    };
    // Each text must reach a fixed point after one pass. Without that, `--check` could reject a
    // file that `--format` had just written.
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        // The kind is told from the first key. Only the fourth text starts with {"name", so it
        // alone is written as a template; the others start with {"objects" and are written as
        // scenes.
        SceneFileKind kind = t.starts_with(R"({"name")") ? SceneFileKind::Template : SceneFileKind::Scene;
        std::string once = canonical(t, kind);
        EXPECT_EQ(canonical(once, kind), once);
        // Compares parsed values and not text, so a new key order passes while a lost key, a
        // changed number or a damaged escape does not.
        EXPECT_EQ(Json::parse(once), Json::parse(t));
        EXPECT_TRUE(once.ends_with("}\n"));
    }
}

TEST(SceneFormat, ATemplateFileIsOneObjectBlock) {
    // A template file has no "objects" list around it: its top level is the object itself, with
    // the same key order as an object in a scene. The empty children list is kept as [] and not
    // dropped.
    EXPECT_EQ(canonical(R"({"children":[],"rect":{"size":[1,2]},"name":"Tile"})", SceneFileKind::Template),
              "{\n  \"name\": \"Tile\",\n  \"rect\": {\"size\": [1, 2]},\n  \"children\": []\n}\n");
}

TEST(SceneFormat, AKeyGivenTwiceOrBrokenJsonIsRefused) {
    Json doc;
    std::string error;
    // Json::parse would accept this text and keep only the last value, so a rewrite would drop "A"
    // without a word. Refusing the text keeps the choice with the person who wrote it.
    EXPECT_FALSE(parseSceneJson(R"({"objects":[{"name":"A","name":"B"}]})", &doc, &error));
    EXPECT_NE(error.find("'name' is given twice"), std::string::npos) << error;
    // The same key in two objects is fine.
    EXPECT_TRUE(parseSceneJson(R"({"objects":[{"name":"A"},{"name":"B","children":[{"name":"C"}]}]})", &doc, &error)) << error;
    EXPECT_FALSE(parseSceneJson(R"({"objects":[)", &doc, &error));
    // 300 opening brackets closed by 300 closing ones is well-formed JSON, so it is the limit on
    // depth that refuses it and not the syntax. The message is checked for that reason.
    EXPECT_FALSE(parseSceneJson(std::string(300, '[') + std::string(300, ']'), &doc, &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
}

// ---------------------------------------------------------------- files and folders

class SceneFormatFiles : public ::testing::Test {
public:
    // Gives each test an empty folder named after it, clearing what an earlier run left. A
    // parameterised test's name holds a slash, as in WhatTheRewriteKeeps/Mode, which
    // create_directories turns into nested folders. The templates folder is made here, so it turns
    // up in every listing() that a test compares.
    void SetUp() override {
        dir = fs::path(JL_BINARY_DIR) / "scene_format_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "templates");
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Binary mode keeps the bytes exactly as given, which the comparisons with read() need. The
    // stream is a temporary, so the file is closed and complete before the next statement runs.
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Runs the command in this process with the arguments that would follow `--format`. Both
    // streams are emptied first, so after a call `out` and `err` hold the output of that call
    // alone.
    int format(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runFormatCommand(args, out, err);
    }
    // Shares `out` with format() and empties it first, so look at one command's output before
    // running the next.
    int validate(std::vector<std::string> args) {
        out.str("");
        return runValidateCommand(args, "", out);
    }
    // Every file of the folder, so a test sees a temporary file left behind.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        // The iterator also yields folders, so "templates" is an entry of its own. Its order is
        // unspecified, which is why the names are sorted before a test compares them.
        for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::ostringstream out, err;
};

// Valid but not canonical, as it is all on one line. A file holding it must therefore be listed by
// `--check` and changed by a rewrite, with canonical(kGood) as the expected result.
const char* const kGood = R"({"objects":[{"name":"A","components":[{"type":"Image","sprite":"a"}]}]})";

TEST_F(SceneFormatFiles, CheckListsEveryFileNotCanonicalAndWritesNothing) {
    write("a.json", kGood);
    write("b.json", canonical(kGood));
    write("templates/T.json", R"({"name":"T"})");
    write("assets.json", R"({"sprites":["a"]})");  // other data: never formatted
    write("build.json", R"({"scenes":["a","b"]})");
    // Status 1 means that at least one file is not canonical, not that the command failed.
    EXPECT_EQ(format({"--check", dir.string()}), 1);
    // Standard output carries the bare paths, one to a line, so that a script can read them. The
    // count goes to the error stream.
    EXPECT_EQ(out.str(), path("a.json") + "\n" + path("templates/T.json") + "\n");
    // The three files counted are a.json, b.json and templates/T.json, of which only b.json is
    // already canonical. assets.json and build.json are not in the total, although neither is laid
    // out canonically.
    EXPECT_NE(err.str().find("2 of 3 file(s) not in canonical form"), std::string::npos) << err.str();
    EXPECT_EQ(read("a.json"), kGood);

    EXPECT_EQ(format({"--check", path("b.json")}), 0);
    EXPECT_EQ(out.str(), "");

    // Without `--check` the same folder gives 0, because files that needed a rewrite and got it
    // are not a failure.
    EXPECT_EQ(format({dir.string()}), 0);
    EXPECT_EQ(read("a.json"), canonical(kGood));
    EXPECT_EQ(read("templates/T.json"), "{\n  \"name\": \"T\"\n}\n");
    EXPECT_EQ(read("assets.json"), R"({"sprites":["a"]})");
    EXPECT_EQ(read("build.json"), R"({"scenes":["a","b"]})");
    EXPECT_EQ(format({"--check", dir.string()}), 0);
    // The listing is the same set of names that was written above, so the rewrites left no
    // temporary file behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.json", "assets.json", "b.json", "build.json", "templates", "templates/T.json"}));
}

TEST_F(SceneFormatFiles, AFileThatDoesNotParseIsReportedAndLeftAsItIs) {
    const std::string broken = R"({"objects":[{"name":"A",)";
    const std::string twice = R"({"objects":[{"name":"A","name":"B"}]})";
    write("broken.json", broken);
    write("twice.json", twice);
    write("good.json", kGood);
    // The same three files go through both modes. Each gives 1 because of the two bad files, and
    // each must name both of them, so the first failure does not end the run.
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "--check" : "format");
        std::vector<std::string> args = {path("broken.json"), path("twice.json"), path("good.json")};
        if (check) args.insert(args.begin(), "--check");
        EXPECT_EQ(format(args), 1);
        EXPECT_NE(err.str().find(path("broken.json") + ": not valid JSON"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(path("twice.json") + ": the key 'name' is given twice"), std::string::npos) << err.str();
        // Neither mode may touch a file it could not read in full: writing back a partial parse
        // would destroy the rest of the text.
        EXPECT_EQ(read("broken.json"), broken);
        EXPECT_EQ(read("twice.json"), twice);
    }
    EXPECT_EQ(read("good.json"), canonical(kGood)) << "the good file is formatted all the same";
    EXPECT_EQ(listing(), (std::vector<std::string>{"broken.json", "good.json", "templates", "twice.json"}));
}

// What a rewrite keeps of the file it replaces: its mode, its owner and group (where this process
// may give them), a symbolic link to it; a file with other hard links is refused and left as it is.
struct KeptFile {
    // Also the suffix of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    std::function<void(SceneFormatFiles&)> setUp;  // on a.json, which holds kGood
    int status;                                     // of --format a.json
    // Whether a.json must read as canonical(kGood) afterwards, or still as kGood.
    bool rewritten;
    // Runs after the command, so `t.err` still holds the output of that run.
    std::function<void(SceneFormatFiles&)> check;
};

// Joins the folder fixture to the test parameter. The callbacks of KeptFile take the base class,
// since this class is declared after it, and cast down to reach of(). That cast is valid because
// the test body passes its own object.
class SceneFormatKeeps : public SceneFormatFiles, public ::testing::WithParamInterface<KeptFile> {
public:
    // Uses lstat, so a symbolic link is described itself and not the file it points to. `st`
    // starts zeroed, so a failed call gives zeros and not leftover memory. The word struct is
    // needed because a function named stat exists too.
    struct stat of(const std::string& name) const {
        struct stat st{};
        ::lstat(path(name).c_str(), &st);
        return st;
    }
};

TEST_P(SceneFormatKeeps, WhatTheRewriteKeeps) {
    write("a.json", kGood);
    GetParam().setUp(*this);
    EXPECT_EQ(format({path("a.json")}), GetParam().status) << err.str();
    // read() follows a symbolic link, so in the link case this already sees the text of real.json.
    EXPECT_EQ(read("a.json"), GetParam().rewritten ? canonical(kGood) : kGood);
    GetParam().check(*this);
    // Temporary files have ".fmt" in their names. None may remain after a rewrite, nor after a
    // refusal.
    for (auto& n : listing()) EXPECT_EQ(n.find(".fmt"), std::string::npos) << "left behind: " << n;
}

INSTANTIATE_TEST_SUITE_P(
    SceneFormat, SceneFormatKeeps,
    ::testing::Values(
        KeptFile{"Mode", [](SceneFormatFiles& t) { ::chmod(t.path("a.json").c_str(), 0640); }, 0, true,
                 [](SceneFormatFiles& t) {
                     // The mask 07777 takes off the file type bits and leaves the permissions with
                     // the set-id and sticky bits. 0640 is a mode that a newly created file would
                     // not normally get: with a umask of 022, 0666 becomes 0644. Finding 0640
                     // shows that it was carried over.
                     EXPECT_EQ(static_cast<SceneFormatKeeps&>(t).of("a.json").st_mode & 07777, 0640u);
                 }},
        KeptFile{"OwnerAndGroup",
                 [](SceneFormatFiles& t) {
                     if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
                     ASSERT_EQ(::chown(t.path("a.json").c_str(), 65534, 65534), 0);
                 },
                 0, true,
                 [](SceneFormatFiles& t) {
                     auto st = static_cast<SceneFormatKeeps&>(t).of("a.json");
                     EXPECT_EQ(st.st_uid, 65534u);
                     EXPECT_EQ(st.st_gid, 65534u);
                 }},
        KeptFile{"HardLinkIsRefused",
                 [](SceneFormatFiles& t) { fs::create_hard_link(t.path("a.json"), t.path("templates/other.json")); },
                 1, false,
                 [](SceneFormatFiles& t) {
                     // The count is a.json itself plus templates/other.json.
                     EXPECT_NE(t.err.str().find("has 2 hard links"), std::string::npos) << t.err.str();
                     // Putting a new file in place of a.json would leave this at 1 and the other
                     // name holding the old text. Still seeing 2 shows that the pair was not
                     // split.
                     EXPECT_EQ(static_cast<SceneFormatKeeps&>(t).of("a.json").st_nlink, 2u);
                 }},
        KeptFile{"SymbolicLinkIsFollowed",
                 [](SceneFormatFiles& t) {
                     // a.json becomes a link to the moved file. The target is relative, so it is
                     // looked up in the folder that holds the link and not in the current
                     // directory.
                     fs::rename(t.path("a.json"), t.path("real.json"));
                     fs::create_symlink("real.json", t.path("a.json"));
                 },
                 0, true,
                 [](SceneFormatFiles& t) {
                     // is_symlink looks at the entry itself. Renaming a new file over a.json would
                     // have turned the link into a plain file and left real.json with the old
                     // text.
                     EXPECT_TRUE(fs::is_symlink(t.path("a.json")));
                     EXPECT_EQ(t.read("real.json"), canonical(kGood));
                 }}),
    [](const ::testing::TestParamInfo<KeptFile>& i) { return std::string(i.param.name); });

TEST_F(SceneFormatFiles, TemporaryFilesOfAKilledRunGoAtTheNextRun) {
    write("a.json", canonical(kGood));  // nothing to rewrite: the folder is cleaned all the same
    // Gets a process id that no longer belongs to a running process: the child ends at once and
    // waitpid reaps it, since an unreaped child would still hold its id. The child leaves through
    // _exit so that it does not run the test program's exit handlers or flush its copied buffers.
    pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    // The name holds the id of the process that wrote it: with 4321 it is ".a.json.fmt4321-0.tmp".
    const std::string stale = ".a.json.fmt" + std::to_string(dead) + "-0.tmp";
    // The parent started this test and is normally still alive, so its id stands for another run
    // that is in the middle of writing. Removing this file would break that run.
    const std::string live = ".a.json.fmt" + std::to_string(::getppid()) + "-0.tmp";  // a run still going
    write(stale, "half");
    write(live, "being written");
    // This name has a letter where the id should be, and the next one neither starts with a dot
    // nor ends in .tmp. The cleaning must leave both.
    write(".a.json.fmtx-0.tmp", "not one of ours");
    write("notes.fmt1-0.tmp.txt", "not one of ours");
    EXPECT_EQ(format({"--check", path("a.json")}), 0);
    EXPECT_TRUE(fs::exists(path(stale))) << "--check writes nothing";
    EXPECT_EQ(format({path("a.json")}), 0);
    // Everything but the stale file. The list is sorted because the live name has a digit after
    // ".fmt" and so comes before the one with "x".
    std::vector<std::string> kept{".a.json.fmtx-0.tmp", live, "a.json", "notes.fmt1-0.tmp.txt", "templates"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listing(), kept);
}

// Status 2 is for a command line that cannot be run: no arguments, `--check` with no path, or an
// unknown option. A well-formed command naming a file that does not exist gives 1, the same as
// other trouble with files.
TEST_F(SceneFormatFiles, BadUsageIsStatusTwo) {
    EXPECT_EQ(format({}), 2);
    EXPECT_EQ(format({"--check"}), 2);
    EXPECT_EQ(format({"--fix", path("a.json")}), 2);
    EXPECT_EQ(format({path("missing.json")}), 1);
    EXPECT_NE(err.str().find("missing.json: no such file or folder"), std::string::npos);
}

TEST_F(SceneFormatFiles, ValidateTakesAFolderOrAGlobAndSkipsWhatIsNoScene) {
    write("assets.json", R"({"sprites":["a"]})");
    write("build.json", R"({"scenes":["a"]})");
    write("a.json", kGood);
    write("skeleton.json", R"({"bones":[]})");
    write("templates/T.json", R"({"name":"T","components":[{"type":"Image","sprite":"a"}]})");
    // The folder holds five JSON files, but only a.json counts as a scene and T.json as a
    // template. build.json lists just "a", which has its file, so it gives no finding.
    EXPECT_EQ(validate({dir.string()}), 0) << out.str();
    EXPECT_EQ(out.str(), "1 scene file(s) and 1 template file(s), no findings\n");
    // What `--validate DIR/*.json` hands over.
    EXPECT_EQ(validate({path("a.json"), path("assets.json"), path("build.json"), path("skeleton.json")}), 0) << out.str();
    // T.json was not among the paths given, so it is not counted here even though it lies in the
    // same folder.
    EXPECT_EQ(out.str(), "1 scene file(s) and 0 template file(s), no findings\n");

    // assets.json lists only the sprite "a", so "gone" is missing. The finding gives the file,
    // then the object as #T, then the component and field.
    write("templates/T.json", R"({"name":"T","components":[{"type":"Image","sprite":"gone"}]})");
    EXPECT_EQ(validate({dir.string()}), 1);
    EXPECT_NE(out.str().find(path("templates/T.json") + ": #T Image.sprite: missing sprite 'gone'"), std::string::npos) << out.str();

    write("build.json", R"({"scenes":["a","b"]})");
    EXPECT_EQ(validate({dir.string()}), 1);
    // T.json still has its missing sprite, so status 1 alone would prove nothing about build.json.
    // The message does.
    EXPECT_NE(out.str().find("scene 'b' has no file"), std::string::npos) << out.str();
}

// ---------------------------------------------------------------- the shipped scenes

TEST(ShippedSceneFiles, AreInCanonicalFormAndValidate) {
    std::string scenes = std::string(JL_SOURCE_DIR) + "/assets/scenes";
    std::vector<std::string> errors;
    auto files = collectSceneFiles({scenes}, &errors);
    // gtest evaluates what is streamed only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // A lower bound, so that a wrong path or a collector that finds nothing cannot pass by leaving
    // the loop below with no files to look at.
    EXPECT_GE(files.size(), 5u);
    for (auto& f : files) {
        FormatOutcome r = formatSceneFile(f.path, f.kind, true);
        EXPECT_EQ(r.status, FormatOutcome::Canonical)
            << f.path << " is not in canonical form (" << r.message << "): run build/debug/jellylive --format assets/scenes";
    }
    std::ostringstream out;
    EXPECT_EQ(runValidateCommand({scenes}, "", out), 0) << out.str();
}

// A copy of the shipped scenes with one name misspelt, in the data a component reads as well as in
// its fields: each is a finding naming the file and the object's path.
TEST(ShippedSceneFiles, AMisspeltNameIsAFindingWithItsFileAndPath) {
    fs::path src = fs::path(JL_SOURCE_DIR) / "assets";
    // The process id keeps test programs running at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("jl_misspelt_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "assets");
    // The scenes copied; beside them what they load (skeletons, art) linked.
    for (auto& e : fs::directory_iterator(src))
        if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), root / "assets" / e.path().filename());
    fs::path scenes = root / "assets" / "scenes";
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* file;
        // Must match the shipped file byte for byte, spaces after colons included. Only its first
        // occurrence is replaced, so it has to be the one whose object `finding` names.
        const char* from;
        const char* to;
        const char* finding;  // after the file's path
    };
    const Case cases[] = {
        {"1.json", R"("field": "hasChoice")", R"("field": "hasChoiceTypo")",
         ": /Canvas/Hint HintHand.steps: a condition reads ChosenItem.hasChoiceTypo: ChosenItem has no field 'hasChoiceTypo'"},
        {"1.json", R"("is": "装饰")", R"("is": "装")", ": /Canvas/Hint HintHand.steps: a condition on MakeJellyController.currentStep: unknown enum member '装'"},
        {"1.json", R"("currentStep": "选盘子")", R"("currentStep": "选盘")", ": /Canvas/Workshop MakeJellyController.currentStep: unknown enum member '选盘'"},
        {"1.json", R"("startingAnimation": "idle")", R"("startingAnimation": "idel")",
         ": /Canvas/Workshop/Streamers/Player1/Face SkeletonView: startingAnimation 'idel' is not an animation of this skeleton"},
        {"Splash.json", R"("initialSkinName": "mold2/mold2-pink")", R"("initialSkinName": "mold2/mold2-pnk")",
         ": /Canvas/Splash/Jelly1 SkeletonView: initialSkinName 'mold2/mold2-pnk' is not a skin of this skeleton"},
        {"1.json", R"("op": "SwitchToPlayer1")", R"("op": "SwitchToPlayerX")",
         ": /Canvas/Workshop/Streamers/Player1 Button.onClick: CharacterSkinController has no operation 'SwitchToPlayerX'"},
        {"1.json", R"("/Canvas/Skins.CharacterSkinController")", R"("/Canvas/Skins.CharacterSkinControlle")",
         ": /Canvas/Workshop/Streamers/Player1 Button.onClick: no component class 'CharacterSkinControlle'"},
        {"Home.json", R"("targetSceneName": "1")", R"("targetSceneName": "11")",
         ": /Canvas/Hub/Start SceneLoader: targetSceneName '11' is not a scene of the build"},
        {"Home.json", R"({"type": "Text", "text": "隐私政策"})", R"({"type": "Text", "texx": "隐私政策"})",
         ": /Canvas/DrawerClip/Drawer/Policy/Caption Text.texx: Text has no field 'texx'"},
        {"Home.json", R"({"type": "Text", "text": "隐私政策"})", R"({"type": "Textt", "text": "隐私政策"})",
         ": /Canvas/DrawerClip/Drawer/Policy/Caption Textt: the template has no Textt here to override"},
        {"templates/DrawerButton.json", R"("fontSize": 26)", R"("fontSise": 26)",
         ": #DrawerButton/Caption Text.fontSise: Text has no field 'fontSise'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.to);
        // The scenes are copied afresh for each case, so the misspelling of the case before is
        // gone and the finding can only come from this one.
        fs::remove_all(scenes);
        fs::copy(src / "scenes", scenes, fs::copy_options::recursive);
        fs::path file = scenes / c.file;
        std::string text = read(file);
        size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << "the shipped scene changed: update the case";
        // The length is taken in bytes from a std::string, which suits the Chinese names, where
        // one character takes several bytes.
        text.replace(at, std::string(c.from).size(), c.to);
        // Overwrites the copy. The scenes folder is the one that was not linked, so the shipped
        // file stays as it was.
        std::ofstream(file, std::ios::binary) << text;
        std::ostringstream out;
        EXPECT_EQ(runValidateCommand({scenes.string()}, "", out), 1);
        // The finding must follow the file's full path directly, which ties it to the edited file
        // and not just to some file of the folder.
        EXPECT_NE(out.str().find(file.string() + c.finding), std::string::npos) << out.str();
    }
    // remove_all removes symbolic links without following them, so the shipped assets behind them
    // stay.
    fs::remove_all(root);
}

}  // namespace
