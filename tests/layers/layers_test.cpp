// The include arrows between the layers of src/ point one way: a file includes its own layer, the
// layers below it and the outside libraries its layer may use, nothing else (the table in README.md,
// "Working on it"). A new top-level folder fails until it is given its place here.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where a folder sits: what its files may include. Layers by folder (below src/), outside libraries
// by the pseudo-layers of kLibraries. The longest matching folder decides.
struct Rule {
    // Path below src/ without a trailing slash, such as "render/gles"; ruleFor adds the slash.
    std::string folder;
    // Layer and library names share this set. A layer's own name must be listed too, since
    // checkTree grants nothing implicitly. The set's sorted order is also the order in which
    // describe prints the names.
    std::set<std::string> mayUse;
};

const std::set<std::string> kBelowGame = {"engine", "tween", "skeleton", "scene"};

// Takes the base by value, so the caller's set stays as it was and the extended copy is returned.
std::set<std::string> with(std::set<std::string> base, std::initializer_list<std::string> more) {
    base.insert(more);
    return base;
}

const std::vector<Rule>& rules() {
    // Built once, on the first call. ruleFor hands out pointers into this vector, so it has to
    // outlive each call.
    static const std::vector<Rule> r = [] {
        std::set<std::string> game = with(kBelowGame, {"game"});
        // GL is left out here and added for render/gles alone, so a GLES header in
        // render/batch.cpp is reported.
        std::set<std::string> render = {"engine", "skeleton", "render", "stb"};
        // The front-ends (desktop, web) are leaves: the rest of the platform serves them, never uses them.
        std::set<std::string> platform = with(game, {"render", "render/gles", "platform", "stb"});
        std::set<std::string> all = with(platform, {"platform/desktop", "platform/web", "app", "GL", "SDL", "SQLite",
                                                    "curl", "Emscripten"});
        // A sub-folder's rule replaces its parent's instead of adding to it, which is why each one
        // starts from the parent's full set. The order of entries does not matter, as the folder
        // lengths decide. platform/sqlite has a rule of its own but still counts as "platform"
        // when included, because layerOf does not single it out.
        return std::vector<Rule>{
            {"engine", {"engine"}},
            {"tween", {"engine", "tween"}},
            {"skeleton", {"engine", "skeleton"}},
            {"scene", with(kBelowGame, {})},
            {"game", game},
            {"render", render},
            {"render/gles", with(render, {"render/gles", "GL"})},
            {"platform", platform},
            {"platform/sqlite", with(platform, {"SQLite"})},
            {"platform/desktop", with(platform, {"platform/desktop", "GL", "SDL", "curl"})},
            {"platform/web", with(platform, {"platform/web", "GL", "Emscripten"})},
            {"app", all},
        };
    }();
    return r;
}

// Outside libraries that only some layers may use, by the folder of their headers. Any other <...>
// header (the standard library, POSIX, nlohmann-json) is free to all.
struct Library {
    std::string name;
    // Compared with the start of the path between the angle brackets, so "SDL_" covers a whole
    // family of headers while "sqlite3.h" names one.
    std::vector<std::string> headerPrefixes;
};
const std::vector<Library> kLibraries = {
    {"GL", {"GLES2/", "GLES3/", "EGL/", "GL/"}},
    {"SDL", {"SDL.h", "SDL2/", "SDL_"}},
    {"SQLite", {"sqlite3.h"}},
    {"curl", {"curl/", "openssl/"}},
    {"Emscripten", {"emscripten.h", "emscripten/"}},
    {"stb", {"stb/", "stb_"}},
};

// A string shorter than the prefix compares unequal and gives false; it does not throw.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Returns null when no folder matches, as for extras/thing.cpp or a file lying directly in src/.
const Rule* ruleFor(const std::string& rel) {
    const Rule* best = nullptr;
    // For platform/sqlite/sqlite_store.cpp both "platform" (8 characters) and "platform/sqlite"
    // (15) match, and the longer wins. The added slash keeps "render" from matching a folder whose
    // name merely begins that way.
    for (const Rule& r : rules())
        if (startsWith(rel, r.folder + "/") && (!best || r.folder.size() > best->folder.size())) best = &r;
    return best;
}

// The layer an included file belongs to: its top folder, or one of the sub-folders that others may
// not include as freely as the rest of their top folder.
std::string layerOf(const std::string& rel) {
    // "render/gles/gles_backend.cpp" gives "render/gles": the length less one drops the closing
    // slash. A name returned here must also appear in the mayUse sets, or nobody could include
    // that folder.
    for (const char* sub : {"render/gles/", "platform/desktop/", "platform/web/"})
        if (startsWith(rel, sub)) return rel.substr(0, std::string(sub).size() - 1);
    // "platform/headless/driver.h" gives "platform". With no slash at all the whole file name
    // comes back, which is in no rule's set.
    return rel.substr(0, rel.find('/'));
}

// The checker's tests compare this wording letter by letter, so a change here means changing their
// expected lines too.
std::string describe(const Rule& r) {
    std::string s = "src/" + r.folder + "/ may include ";
    bool first = true;
    for (const std::string& u : r.mayUse) {
        s += (first ? "" : ", ") + u;
        first = false;
    }
    return s;
}

// One offending line: "src/engine/a.h:3: #include "game/x.h": src/engine/ may include engine".
std::vector<std::string> checkTree(const fs::path& src) {
    // Group 1 is the opening bracket or quote, group 2 the path. Blanks are allowed around the
    // hash, but nothing else may stand before it, so an include behind // is passed over.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> found;
    std::vector<fs::path> files;
    for (auto& e : fs::recursive_directory_iterator(src)) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c" || ext == ".inl"))
            files.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Forward slashes on every system, as the folders in rules() are written.
        std::string rel = file.lexically_relative(src).generic_string();
        const Rule* rule = ruleFor(rel);
        if (!rule) {
            // Reported once for the file, without reading its includes, as there is no rule to
            // hold them against.
            found.push_back("src/" + rel + ": its folder has no place among the layers (tests/layers/layers_test.cpp)");
            continue;
        }
        std::ifstream in(file);
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            // Counted before any line is skipped, so the reported number is the line's place in
            // the file, starting at 1.
            ++n;
            std::smatch m;
            // The plain search comes first to spare the regex on lines that cannot match.
            if (line.find("include") == std::string::npos || !std::regex_search(line, m, include)) continue;
            std::string target = m[2];
            std::string uses;
            if (m[1] == "<") {
                for (const Library& lib : kLibraries)
                    for (const std::string& p : lib.headerPrefixes)
                        if (startsWith(target, p)) uses = lib.name;
                // An angle-bracket header that matches no listed prefix is free to every layer.
                if (uses.empty()) continue;
            } else {
                // Written from src/, or else beside the including file.
                fs::path resolved = src / target;
                // "object.h" written in engine/object.cpp is not found at src/object.h, so it is
                // tried as src/engine/object.h.
                if (!fs::exists(resolved)) resolved = file.parent_path() / target;
                if (!fs::exists(resolved)) continue;  // not ours (a generated or outside header)
                // Resolves the dots before the layer is read: "../../render/renderer.h" from
                // game/flow/Local.cpp becomes "render/renderer.h" and cannot pass as a game file.
                // Both sides are made canonical, since a link in the path to src/ would otherwise
                // make the relative path wrong.
                std::string to = fs::weakly_canonical(resolved).lexically_relative(fs::weakly_canonical(src)).generic_string();
                // The file exists but lies outside src/, so it belongs to no layer.
                if (startsWith(to, "..")) continue;
                uses = layerOf(to);
            }
            // The bracket kind picks the closing sign, so the report shows the include as it was
            // written.
            if (!rule->mayUse.count(uses))
                found.push_back("src/" + rel + ":" + std::to_string(n) + ": #include " + std::string(m[1]) + target +
                                (m[1] == "<" ? ">" : "\"") + ": " + describe(*rule));
        }
    }
    return found;
}

TEST(Layers, EverySourceIncludesOnlyItsOwnLayerAndTheOnesBelow) {
    fs::path src = fs::path(JL_SOURCE_DIR) / "src";
    // Stops here if the folder is missing, because the directory iterator in checkTree would
    // throw.
    ASSERT_TRUE(fs::is_directory(src)) << src;
    // Each offending line becomes a failure of its own, so one run shows them all.
    for (const std::string& f : checkTree(src)) ADD_FAILURE() << f;
}

// A tiny tree with one include of each kind planted, and the lines the check must report for it.
class LayersCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "jl_layers_XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so root_ may be taken from tmpl
        // only after the call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // With an error code remove_all reports trouble instead of throwing, so a failed clean-up
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Takes a path below src/ and creates missing folders. The temporary stream closes at the end
    // of its statement, so the text is on disk before check() reads it.
    void file(const std::string& rel, const std::string& text) {
        fs::path p = root_ / "src" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    std::vector<std::string> check() { return checkTree(root_ / "src"); }
    fs::path root_;
};

// Shared by the cases planted in platform/common and platform/headless, which have no rule of
// their own and fall back to "platform".
const std::string kPlatformRule =
    "src/platform/ may include engine, game, platform, render, render/gles, scene, skeleton, stb, tween";

TEST_F(LayersCheckerTest, ReportsEachIncludeOfAHigherLayerWithItsLineAndRule) {
    // These files are also the targets of the cases below. They must exist, since checkTree skips
    // a quoted include that it cannot find.
    file("engine/object.h", "#pragma once\n");
    file("tween/tween.h", "#include \"engine/object.h\"\n");
    file("skeleton/skeleton.h", "#include \"engine/object.h\"\n");
    file("scene/reflect.h", "#include \"tween/tween.h\"\n#include \"skeleton/skeleton.h\"\n");
    file("game/flow/GameManager.h", "#include \"scene/reflect.h\"\n#include \"game/live/JellyCtrl.h\"\n");
    file("game/live/JellyCtrl.h", "#include \"engine/object.h\"\n");
    file("render/renderer.h", "#include \"skeleton/skeleton.h\"\n#include <vector>\n");
    file("render/gles/gles_backend.cpp", "#include <GLES2/gl2.h>\n#include \"render/renderer.h\"\n");
    file("platform/headless/driver.h", "#include \"game/flow/GameManager.h\"\n#include \"render/renderer.h\"\n");
    file("platform/sqlite/sqlite_store.cpp", "#include <sqlite3.h>\n#include \"platform/headless/driver.h\"\n");
    file("platform/desktop/window_app.cpp", "#include <SDL.h>\n#include \"render/gles/gles_backend.cpp\"\n"
                                            "#include \"platform/headless/driver.h\"\n");
    file("app/main.cpp", "#include \"platform/desktop/window_app.cpp\"\n#include \"game/flow/GameManager.h\"\n");
    // The base tree must be clean first; otherwise its own reports would mix with those of each
    // planted file.
    ASSERT_EQ(check(), std::vector<std::string>{}) << "a tree that keeps the arrows";

    struct Case {
        std::string file, text, reported;
    } cases[] = {
        {"engine/engine.cpp", "#include <vector>\n\n#include \"game/flow/GameManager.h\"\n",
         "src/engine/engine.cpp:3: #include \"game/flow/GameManager.h\": src/engine/ may include engine"},
        {"engine/bad.h", "  #  include \"scene/reflect.h\"  // a comment\n",
         "src/engine/bad.h:1: #include \"scene/reflect.h\": src/engine/ may include engine"},
        {"tween/tweens.h", "#include \"skeleton/skeleton.h\"\n",
         "src/tween/tweens.h:1: #include \"skeleton/skeleton.h\": src/tween/ may include engine, tween"},
        {"scene/assets.cpp", "#include \"render/renderer.h\"\n",
         "src/scene/assets.cpp:1: #include \"render/renderer.h\": src/scene/ may include engine, scene, skeleton, tween"},
        {"game/live/Viewer.h", "#include \"platform/headless/driver.h\"\n",
         "src/game/live/Viewer.h:1: #include \"platform/headless/driver.h\": src/game/ may include engine, game, scene, "
         "skeleton, tween"},
        {"game/panels/HintHand.cpp", "#include \"render/renderer.h\"\n",
         "src/game/panels/HintHand.cpp:1: #include \"render/renderer.h\": src/game/ may include engine, game, scene, "
         "skeleton, tween"},
        {"render/font.cpp", "#include \"scene/reflect.h\"\n",
         "src/render/font.cpp:1: #include \"scene/reflect.h\": src/render/ may include engine, render, skeleton, stb"},
        {"render/batch.cpp", "#include <GLES2/gl2.h>\n",
         "src/render/batch.cpp:1: #include <GLES2/gl2.h>: src/render/ may include engine, render, skeleton, stb"},
        {"engine/store.cpp", "#include <sqlite3.h>\n",
         "src/engine/store.cpp:1: #include <sqlite3.h>: src/engine/ may include engine"},
        {"render/sprites.cpp", "#include \"render/gles/gles_backend.cpp\"\n",
         "src/render/sprites.cpp:1: #include \"render/gles/gles_backend.cpp\": src/render/ may include engine, render, "
         "skeleton, stb"},
        {"platform/common/boot.cpp", "#include \"app/main.cpp\"\n",
         "src/platform/common/boot.cpp:1: #include \"app/main.cpp\": " + kPlatformRule},
        {"platform/headless/monkey.cpp", "#include \"platform/desktop/window_app.cpp\"\n",
         "src/platform/headless/monkey.cpp:1: #include \"platform/desktop/window_app.cpp\": " + kPlatformRule},
        {"platform/web/web_app.cpp", "#include \"platform/desktop/window_app.cpp\"\n",
         "src/platform/web/web_app.cpp:1: #include \"platform/desktop/window_app.cpp\": src/platform/web/ may include "
         "Emscripten, GL, engine, game, platform, platform/web, render, render/gles, scene, skeleton, stb, tween"},
        {"platform/headless/sdl.cpp", "#include <SDL.h>\n",
         "src/platform/headless/sdl.cpp:1: #include <SDL.h>: " + kPlatformRule},
        {"game/flow/Local.cpp", "#include \"../../render/renderer.h\"\n",
         "src/game/flow/Local.cpp:1: #include \"../../render/renderer.h\": src/game/ may include engine, game, scene, "
         "skeleton, tween"},
        {"extras/thing.cpp", "#include \"engine/object.h\"\n",
         "src/extras/thing.cpp: its folder has no place among the layers (tests/layers/layers_test.cpp)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        file(c.file, c.text);
        // Compares the whole list, so a second report fails the case as much as a missing one.
        EXPECT_EQ(check(), std::vector<std::string>{c.reported});
        // Removed again so that the next case starts from the clean tree.
        fs::remove(root_ / "src" / c.file);
    }
}

TEST_F(LayersCheckerTest, LeavesIncludesItCannotPlaceAlone) {
    // An include beside the file, one of no file in the tree (generated or outside), the free libraries.
    file("engine/object.h", "#pragma once\n");
    // The first include resolves beside the file to its own layer, the second resolves nowhere,
    // and the two in angle brackets match no library prefix.
    file("engine/object.cpp", "#include \"object.h\"\n#include \"generated/version.h\"\n#include <nlohmann/json.hpp>\n"
                              "#include <sys/stat.h>\n");
    EXPECT_EQ(check(), std::vector<std::string>{});
}

}  // namespace
