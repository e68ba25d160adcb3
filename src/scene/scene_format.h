// Scene files in one canonical form, so that an edit shows as the lines it changes and two people's
// edits merge:
//   - 2-space indent; every scene object is a block of its own, one key a line, its name first
//     (then template, active, rect, components, overrides, children);
//   - a rect, an array of numbers and an empty array or object are always on one line; any other
//     value (a component, a binding) is on one line when it fits in 100 columns, else a block;
//   - keys in a fixed order: a component's "type" and "enabled" first, then its fields by name; a
//     binding's "target", "op", "arg"; everything else by name;
//   - texts as UTF-8, not escaped; numbers as read (an integer stays an integer); a newline at the end.
// The form depends only on the parsed JSON, so formatting twice gives what formatting once gave.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jl {

using Json = nlohmann::json;

enum class SceneFileKind {
    Scene,     // {"objects": [...], "templates": {...}}
    Template,  // one object, in a "templates" folder beside the scenes
    Other,     // data that is no scene (build.json, assets.json, skeleton data): left alone
};

// The files that `paths` name, each a file or a folder: a folder gives its scenes as the loader
// finds them (scene_file.h) and its templates/*.json; a file is taken for what it holds, so a list
// made by a shell glob can include build.json and assets.json. Missing paths go to *errors.
struct SceneFileEntry {
    std::string path;
    SceneFileKind kind;
};
std::vector<SceneFileEntry> collectSceneFiles(const std::vector<std::string>& paths, std::vector<std::string>* errors);
SceneFileKind sceneFileKind(const std::string& path);

// Parses `text` strictly: besides JSON's own rules, a key given twice in one object is an error
// (the second would silently win, and formatting would drop the first).
bool parseSceneJson(const std::string& text, Json* out, std::string* error);

// The deepest bracket nesting outside strings; stops counting past `stopAfter`.
int jsonNestingDepth(const std::string& text, int stopAfter);

// The canonical text of a parsed scene or template file.
std::string formatSceneJson(const Json& doc, SceneFileKind kind);

struct FormatOutcome {
    enum Status { Canonical, Rewritten, NotCanonical, Failed } status;
    std::string message;  // why it failed
};
// Formats one file in place (written beside it and renamed over it, so a reader never sees half a
// file), or with `checkOnly` only says whether it is canonical. A file that does not parse is left
// as it is.
FormatOutcome formatSceneFile(const std::string& path, SceneFileKind kind, bool checkOnly);

// `jellylive --format [--check] FILE|DIR...`: 0 when every file is (now) canonical; with --check,
// 1 and each file not in canonical form listed; 1 when a file cannot be read or parsed; 2 for bad usage.
int runFormatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `jellylive --validate [FILE|DIR...]`: checks the scene and template files against the assets of
// their folders (`defaultDir` when none is given); prints each finding, 1 when there is any.
int runValidateCommand(const std::vector<std::string>& args, const std::string& defaultDir, std::ostream& out);

}  // namespace jl
