/*
 * Puts scene and template JSON into one fixed layout and runs the format and validate commands
 * over files and folders. Both commands turn their paths into a list of files with kinds;
 * formatting then parses a file, lays it out, compares the result with the old text, and replaces
 * the file when they differ and the new text parses back to the same data. The layout follows a
 * context handed down the JSON tree, which picks the key order and says what may share a line.
 * Replacement goes through a temporary file in the target's folder, so leftovers of killed runs
 * are cleared from there first. Validation shares just the collecting step and loads the folder's
 * assets before checking a file.
 */
#include "scene/scene_format.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "scene/scene_file.h"

namespace jl {

namespace fs = std::filesystem;

namespace {

// Widest line in columns, counting indent, key and trailing comma. Components, single overrides
// and plain values are measured against it; a rect or a list of numbers stays on one line however
// long it gets.
constexpr size_t kWidth = 100;

// Where a value sits in a scene file decides its key order and whether it may share a line.
enum class Ctx { Top, TemplateMap, ObjectList, Object, Rect, ComponentList, Component, Overrides, Override, Value };

// Keys named here come first, in this order; a key that is missing from the list still gets
// written, after them. The lists are static because callers receive a reference. An override uses
// the object list, so its "active", "rect" and "components" stand in the same order as on an
// object.
const std::vector<std::string>& leadingKeys(Ctx c) {
    static const std::vector<std::string> top = {"templates", "objects"};
    static const std::vector<std::string> object = {"name", "template", "active", "rect", "components", "overrides", "children"};
    static const std::vector<std::string> rect = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "size", "sizeDelta", "scale", "rotation"};
    static const std::vector<std::string> component = {"type", "enabled"};
    static const std::vector<std::string> value = {"name", "type", "target", "op", "arg"};
    static const std::vector<std::string> none;
    switch (c) {
    case Ctx::Top: return top;
    case Ctx::Object:
    case Ctx::Override: return object;
    case Ctx::Rect: return rect;
    case Ctx::Component: return component;
    case Ctx::Value: return value;
    default: return none;
    }
}

// Steps one level down the tree: Top with "objects" gives ObjectList, an element of it gives
// Object, and its "rect" gives Rect. List elements come in with an empty key, which the list
// contexts ignore.
Ctx childCtx(Ctx parent, const std::string& key) {
    switch (parent) {
    case Ctx::Top:
        if (key == "templates") return Ctx::TemplateMap;
        if (key == "objects") return Ctx::ObjectList;
        return Ctx::Value;
    case Ctx::TemplateMap:
    case Ctx::ObjectList: return Ctx::Object;
    case Ctx::Object:
    case Ctx::Override:
        if (key == "rect") return Ctx::Rect;
        if (key == "components") return Ctx::ComponentList;
        if (key == "children" && parent == Ctx::Object) return Ctx::ObjectList;
        if (key == "overrides" && parent == Ctx::Object) return Ctx::Overrides;
        return Ctx::Value;
    case Ctx::ComponentList: return Ctx::Component;
    case Ctx::Overrides: return Ctx::Override;
    // Below a component, a rect or a plain value everything is a plain value, so a component field
    // that happens to be called "children" or "rect" is not laid out like an object's.
    default: return Ctx::Value;
    }
}

// As a component, the keys alpha, enabled, type, zeta come out as type, enabled, alpha, zeta. No
// key is dropped or repeated, which the later comparison with the original data depends on.
std::vector<std::string> orderedKeys(const Json& o, Ctx c) {
    std::vector<std::string> keys;
    for (auto& k : leadingKeys(c))
        if (o.contains(k)) keys.push_back(k);
    for (auto it = o.begin(); it != o.end(); ++it)  // the rest by name (the map's own order)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) keys.push_back(it.key());
    return keys;
}

std::string scalar(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::strict); }

// Columns as a reader counts them: UTF-8 continuation bytes take none.
size_t columns(const std::string& s) {
    size_t n = 0;
    // "é" is the bytes C3 A9: C3 is counted, A9 masks to 0x80 and is not, so the width is 1.
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

bool allNumbers(const Json& a) {
    return std::all_of(a.begin(), a.end(), [](const Json& x) { return x.is_number(); });
}

// The one-line form of a whole subtree, such as {"a": [1, 2]}. It takes its keys from orderedKeys
// just as block does, so a value keeps its key order when it grows too long and is broken up.
std::string inlineText(const Json& v, Ctx c) {
    if (v.is_array()) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + inlineText(v[i], childCtx(c, ""));
        return s + "]";
    }
    if (v.is_object()) {
        std::string s = "{";
        bool first = true;
        for (auto& k : orderedKeys(v, c)) {
            // Indexing a const Json needs a key that exists; these come from the object itself.
            s += (first ? "" : ", ") + scalar(Json(k)) + ": " + inlineText(v[k], childCtx(c, k));
            first = false;
        }
        return s + "}";
    }
    return scalar(v);
}

// value and block call each other down the tree and append to `out`. value ends the line, with the
// comma if one is due; block leaves its closing bracket's line open for that. The finished text
// therefore ends with exactly one newline.
class Writer {
public:
    std::string out;

    // `lead`: what the line already holds before the value (indent and key).
    void value(const Json& v, Ctx c, int indent, size_t lead, bool comma) {
        // These are never broken over lines. The test for empty values comes before the block
        // contexts, so an empty "children" list is written as [] and not as two lines.
        if (!v.is_structured() || v.empty() || c == Ctx::Rect || (v.is_array() && allNumbers(v))) {
            out += inlineText(v, c);
        } else if (c == Ctx::Object || c == Ctx::ObjectList || c == Ctx::TemplateMap || c == Ctx::ComponentList ||
                   c == Ctx::Overrides || c == Ctx::Top) {
            block(v, c, indent);
        } else {
            std::string one = inlineText(v, c);
            // With a lead of 8 and a comma to follow, a text of 91 columns makes 100 and stays on
            // the line; 92 makes 101 and goes to block.
            if (lead + columns(one) + (comma ? 1 : 0) <= kWidth) out += one;
            else block(v, c, indent);
        }
        if (comma) out += ',';
        out += '\n';
    }

private:
    // Children sit two spaces further in than `indent`, the closing bracket at `indent` itself.
    // The opening bracket continues the line that already holds the key.
    void block(const Json& v, Ctx c, int indent) {
        std::string pad(static_cast<size_t>(indent + 2), ' ');
        if (v.is_array()) {
            out += "[\n";
            for (size_t i = 0; i < v.size(); ++i) {
                out += pad;
                value(v[i], childCtx(c, ""), indent + 2, pad.size(), i + 1 < v.size());
            }
        } else {
            out += "{\n";
            auto keys = orderedKeys(v, c);
            for (size_t i = 0; i < keys.size(); ++i) {
                std::string lead = pad + scalar(Json(keys[i])) + ": ";
                out += lead;
                // The lead is passed in columns, not bytes, because a key may hold non-ASCII
                // characters.
                value(v[keys[i]], childCtx(c, keys[i]), indent + 2, columns(lead), i + 1 < keys.size());
            }
        }
        out += std::string(static_cast<size_t>(indent), ' ') + (v.is_array() ? "]" : "}");
    }
};

// Takes the bytes as they are, since formatSceneFile compares texts exactly: a file that differs
// just in its line endings is not canonical. An empty file reads as empty text and is then refused
// by the parser.
bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return !in.bad();
}

// The name of a temporary file written beside `target` by the process `pid`.
std::string tempName(const fs::path& target, long pid, int n) {
    // For menu.json this gives ".menu.json.fmt412-0.tmp". The ending keeps it from being taken for
    // a JSON file, and removeStaleTemps picks the name apart again, so the two must change
    // together.
    return "." + target.filename().string() + ".fmt" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

// Removes what an earlier run that was killed left in `dir`: ".<name>.fmt<pid>-<n>.tmp" of a
// process that is gone. Each folder once a run.
void removeStaleTemps(const fs::path& dir) {
    static std::set<std::string> cleaned;
    if (!cleaned.insert(dir.string()).second) return;
    std::error_code ec;
    // A bare file name has an empty parent path, which stands for the current folder. A folder
    // that cannot be opened yields no entries.
    for (auto& e : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, ec)) {
        std::string n = e.path().filename().string();
        // The last ".fmt" is the marker, as the target's own name may contain one. In
        // ".menu.json.fmt412-0.tmp" it is at 10 of 23 characters, so the tail is 5 characters from
        // 14: "412-0".
        size_t at = n.rfind(".fmt");
        if (n.size() < 10 || n[0] != '.' || !n.ends_with(".tmp") || at == std::string::npos || at == 0) continue;
        std::string tail = n.substr(at + 4, n.size() - at - 8);  // "<pid>-<n>"
        size_t dash = tail.find('-');
        // Demands digits, one dash, digits: "412-0" passes, while "412-", "-0", "4-1-2" and
        // "41x-0" are left alone. This keeps files that merely look similar from being deleted.
        if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size() ||
            tail.find_first_not_of("0123456789-") != std::string::npos || tail.find('-', dash + 1) != std::string::npos)
            continue;
        long pid = std::strtol(tail.c_str(), nullptr, 10);
        // This run writes its own only after the folder is clean: one with its number is a dead run's.
        bool alive = pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does,
        // under another user. A formatter still at work keeps its file. Number 0 would address the
        // caller's process group, not one process.
        if (pid <= 0 || alive) continue;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link with such a name stays. A failed
        // removal is ignored, since it does not hinder formatting.
        if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) fs::remove(e.path(), ec);
    }
}

// Written to a new file beside the target, flushed to disk and renamed over it: the target is
// either the old file or the new one, whatever happens meanwhile. The new file keeps the old one's
// mode, owner and group; a file with other hard links is refused (a new file would leave them
// with the old text), and a symbolic link is followed, so the link stays.
bool replaceFile(const std::string& path, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
    if (ec) return *error = "cannot follow the link: " + ec.message(), false;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) return *error = std::string("cannot be read: ") + std::strerror(errno), false;
    if (st.st_nlink > 1)
        return *error = "has " + std::to_string(st.st_nlink) + " hard links; rewriting it would split them, so it is left as it is", false;
    fs::path tmp;
    int fd = -1;
    // The temporary file goes in the target's own folder because a rename cannot cross file
    // systems. O_EXCL refuses a name that is already there, even a link, and the next number is
    // tried; another error ends the search at once. Mode 0600 keeps the text from other users
    // until the old mode is set below.
    for (int n = 0; n < 100 && fd < 0; ++n) {
        tmp = target.parent_path() / tempName(target, ::getpid(), n);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return *error = std::string("cannot write beside it: ") + std::strerror(errno), false;
    std::string why;
    bool ok = true;
    struct stat mine;
    // Asked for only when the ids differ, as an ordinary user generally may not give files away,
    // and the file usually has the right owner already.
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        ok = false;
        why = std::string("its owner or group cannot be kept (") + std::strerror(errno) + "), so it is left as it is";
    }
    // Comes after the owner change, which can clear the set-user-ID and set-group-ID bits. The
    // mask keeps the permission and special bits and drops the file type.
    if (ok && ::fchmod(fd, st.st_mode & 07777) != 0) ok = false, why = std::strerror(errno);
    size_t done = 0;
    // write may take just part of the text: after 4096 of 10000 bytes the next call starts at 4096
    // with 5904 left. A result of 0 counts as failure, or the loop would never end.
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
        else why = std::strerror(errno);
    }
    // Must come before the rename; otherwise a crash could leave the target's name on a file whose
    // data never reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false, why = std::strerror(errno);
    // The descriptor is closed on the failure path too, and an earlier error keeps its message.
    if (::close(fd) != 0 && ok) ok = false, why = std::strerror(errno);
    if (ok) {
        fs::rename(tmp, target, ec);
        if (ec) ok = false, why = ec.message();
    }
    if (!ok) {
        // Until the rename succeeds the target is untouched, so dropping the temporary file is all
        // the undoing needed. The reason is already in `why`; the result of the removal is not
        // looked at.
        fs::remove(tmp, ec);
        *error = "cannot be written: " + why;
        return false;
    }
    // The new text already stands under the target's name here, so a folder that cannot be opened
    // or flushed does not turn the result into a failure.
    int dfd = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // the rename itself is durable too
        ::close(dfd);
    }
    return true;
}

bool isJsonFile(const fs::path& p) { return p.extension() == ".json"; }

}  // namespace

// Counts brackets without parsing, skipping those in strings: {"a": [1, "]"]} gives 2. It stops
// once the limit is passed, so a result of stopAfter + 1 means "at least that deep". Surplus
// closing brackets take the count below zero, but the parser gives up at the first of them.
int jsonNestingDepth(const std::string& text, int stopAfter) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        if (inString) {
            // The character after a backslash is passed over, so \" does not end the string.
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
            continue;
        }
        if (ch == '"') inString = true;
        else if (ch == '[' || ch == '{') deepest = std::max(deepest, ++depth);
        else if (ch == ']' || ch == '}') --depth;
        if (deepest > stopAfter) break;
    }
    return deepest;
}

bool parseSceneJson(const std::string& text, Json* out, std::string* error) {
    constexpr int kMaxDepth = 256;  // the parser recurses: deeper text is refused before parsing
    if (jsonNestingDepth(text, kMaxDepth) > kMaxDepth)
        return *error = "nested deeper than " + std::to_string(kMaxDepth) + " levels", false;
    // One set of seen keys for each object still open, innermost last. The same key in a nested or
    // neighbouring object is therefore no duplicate.
    std::vector<std::set<std::string>> open;
    std::string duplicate;
    // Returns true throughout, so it watches the parse without filtering anything. The first
    // repeated key is the one reported.
    auto cb = [&](int, Json::parse_event_t ev, Json& parsed) {
        if (ev == Json::parse_event_t::object_start) open.emplace_back();
        else if (ev == Json::parse_event_t::object_end && !open.empty()) open.pop_back();
        else if (ev == Json::parse_event_t::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second &&
                 duplicate.empty())
            duplicate = parsed.get<std::string>();
        return true;
    };
    try {
        *out = Json::parse(text, cb);
    } catch (const Json::exception& e) {
        return *error = std::string("not valid JSON: ") + e.what(), false;
    }
    // The parsed value can hold just one of the two entries, so writing it back would lose the
    // other. *out is already filled at this point; callers must go by the return value.
    if (!duplicate.empty()) return *error = "the key '" + duplicate + "' is given twice in one object", false;
    return true;
}

// A template file is a single object, while a scene starts from its "templates" and "objects".
// Throws a Json exception when a string is not UTF-8.
std::string formatSceneJson(const Json& doc, SceneFileKind kind) {
    Writer w;
    w.value(doc, kind == SceneFileKind::Template ? Ctx::Object : Ctx::Top, 0, 0, false);
    return w.out;
}

// File name and folder decide first, and the content is read only if they do not. An unreadable
// file or a top-level array counts as a scene, so that formatting or validating it reports the
// problem instead of passing over it.
SceneFileKind sceneFileKind(const std::string& path) {
    fs::path p(path);
    std::string name = p.filename().string();
    if (name == "build.json" || name == "assets.json") return SceneFileKind::Other;
    if (p.parent_path().filename() == "templates") return SceneFileKind::Template;
    std::string text;
    Json j;
    std::string error;
    // A file that does not parse is taken for a broken scene, as the loader takes it.
    if (readFile(path, &text) && parseSceneJson(text, &j, &error) && j.is_object() && !j.contains("objects") &&
        !j.contains("templates"))
        return SceneFileKind::Other;
    return SceneFileKind::Scene;
}

// A folder gives its scenes in build order, then its templates by path. A file named directly is
// left out without an error when its kind is Other. Repeats are kept: a folder and a file inside
// it yield that file twice.
std::vector<SceneFileEntry> collectSceneFiles(const std::vector<std::string>& paths, std::vector<std::string>* errors) {
    std::vector<SceneFileEntry> files;
    for (auto& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            for (auto& [name, file] : listSceneDirectory(path, errors)) {
                // build.json can name a scene that has no file, and such an entry must not reach
                // the readers.
                if (fs::exists(file, ec)) files.push_back({file, SceneFileKind::Scene});
            }
            std::vector<std::string> templates;
            // The templates folder is optional: without it the iterator is empty. Its order is
            // unspecified, hence the sort.
            for (auto& entry : fs::directory_iterator(fs::path(path) / "templates", ec))
                if (entry.is_regular_file(ec) && isJsonFile(entry.path())) templates.push_back(entry.path().string());
            std::sort(templates.begin(), templates.end());
            for (auto& t : templates) files.push_back({t, SceneFileKind::Template});
        } else if (fs::is_regular_file(path, ec)) {
            SceneFileKind kind = sceneFileKind(path);
            if (kind != SceneFileKind::Other) files.push_back({path, kind});
        } else if (errors) {
            errors->push_back(path + ": no such file or folder");
        }
    }
    return files;
}

FormatOutcome formatSceneFile(const std::string& path, SceneFileKind kind, bool checkOnly) {
    std::string text, error;
    Json doc;
    if (!readFile(path, &text)) return {FormatOutcome::Failed, "cannot be read"};
    if (!parseSceneJson(text, &doc, &error)) return {FormatOutcome::Failed, error};
    std::string canonical;
    try {
        canonical = formatSceneJson(doc, kind);
    } catch (const Json::exception& e) {  // a text that is not UTF-8
        return {FormatOutcome::Failed, e.what()};
    }
    // A check changes nothing on disk, so it leaves leftovers alone. Otherwise they are cleared
    // before the comparison, so that they go even when the file needs no rewriting. The link is
    // followed as in replaceFile, to reach the folder where the temporary file will be made.
    if (!checkOnly) {
        std::error_code ec;
        fs::path target = fs::is_symlink(path, ec) ? fs::canonical(path, ec) : fs::path(path);
        removeStaleTemps(target.parent_path());
    }
    if (canonical == text) return {FormatOutcome::Canonical, ""};
    if (checkOnly) return {FormatOutcome::NotCanonical, ""};
    // Never write what would read back as other data than the file held.
    Json again;
    if (!parseSceneJson(canonical, &again, &error) || again != doc) return {FormatOutcome::Failed, "the formatter lost data; left as it is"};
    if (!replaceFile(path, canonical, &error)) return {FormatOutcome::Failed, error};
    return {FormatOutcome::Rewritten, ""};
}

// Returns 2 for wrong usage, 1 when something failed or a check found a file to format, and 0
// otherwise; rewriting a file counts as success. A failed file does not stop the rest. With
// --check, `out` gets bare paths and the messages go to `err`, so the list can be piped on.
int runFormatCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool check = false;
    std::vector<std::string> paths;
    for (auto& a : args) {
        if (a == "--check") check = true;
        else if (a.starts_with("--")) return err << "jellylive: --format: unknown option " << a << "\n", 2;
        else paths.push_back(a);
    }
    if (paths.empty()) return err << "jellylive: --format wants a scene file or folder\n", 2;
    std::vector<std::string> errors;
    auto files = collectSceneFiles(paths, &errors);
    for (auto& e : errors) err << "jellylive: " << e << "\n";
    // Paths that could not be collected count as failures from the start, so one mistyped path
    // gives 1 even if the other files are fine.
    int notCanonical = 0, rewritten = 0, failed = static_cast<int>(errors.size());
    for (auto& f : files) {
        FormatOutcome r = formatSceneFile(f.path, f.kind, check);
        if (r.status == FormatOutcome::Failed) {
            err << f.path << ": " << r.message << "\n";
            ++failed;
        } else if (r.status == FormatOutcome::NotCanonical) {
            out << f.path << "\n";
            ++notCanonical;
        } else if (r.status == FormatOutcome::Rewritten) {
            out << "formatted " << f.path << "\n";
            ++rewritten;
        }
    }
    if (check && notCanonical)
        err << notCanonical << " of " << files.size() << " file(s) not in canonical form: run jellylive --format on them\n";
    return failed || notCanonical ? 1 : 0;
}

// Every argument is a path here, and defaultDir stands in when there are none. Each problem is
// printed on `out` and counted, and a count above zero makes the result 1.
int runValidateCommand(const std::vector<std::string>& args, const std::string& defaultDir, std::ostream& out) {
    std::vector<std::string> errors;
    auto files = collectSceneFiles(args.empty() ? std::vector<std::string>{defaultDir} : args, &errors);
    int findings = 0;
    for (auto& e : errors) {
        out << e << "\n";
        ++findings;
    }
    int scenes = 0, templates = 0;
    for (auto& f : files) {
        // Assets belong to the scene folder; a template's is the folder above its own.
        fs::path dir = fs::path(f.path).parent_path();
        // "game/templates/OK.json" has the parent "game/templates", so its assets come from
        // "game". For "templates/OK.json" the step leaves an empty path, which becomes "." below.
        if (f.kind == SceneFileKind::Template) dir = dir.parent_path();
        std::string folder = dir.empty() ? "." : dir.string();
        // Loaded anew for each file, since the files may come from different folders. An asset
        // error is thus printed and counted once per file: one error in a folder of three files
        // makes three findings.
        Assets assets;
        std::vector<std::string> assetErrors;
        assets.load(folder, &assetErrors);
        std::vector<std::string> listErrors;  // the folder's own listing reports them
        // The scene names must be in before the validation below, which gets them through
        // `assets`.
        for (auto& scene : listSceneDirectory(folder, &listErrors)) assets.addScene(scene.first);
        for (auto& e : assetErrors) {
            out << f.path << ": " << e << "\n";
            ++findings;
        }
        auto found = f.kind == SceneFileKind::Template ? validateTemplateFile(f.path, assets) : validateSceneFile(f.path, assets);
        for (auto& finding : found) {
            out << describe(finding) << "\n";
            ++findings;
        }
        ++(f.kind == SceneFileKind::Template ? templates : scenes);
    }
    // Also printed, with zero counts, when the paths held no scene or template at all; that counts
    // as success.
    if (findings == 0) out << scenes << " scene file(s) and " << templates << " template file(s), no findings\n";
    return findings ? 1 : 0;
}

}  // namespace jl
