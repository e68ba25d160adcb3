/*
 * Turns a scene file's JSON text into engine objects, or into a list of findings that say what is
 * wrong with it. Checking and loading take the same road: parseScene makes a document of the text,
 * then a Loader builds from it, detached objects for a dry run or objects of the staging scene for
 * a real load. The Loader works in passes, building objects and components first and holding their
 * field values in queues, because a field may refer to an object found later. The passes share a
 * cursor of file, path, field and copy that places findings and steers references. The last
 * functions register a folder's scenes and route text messages to component operations.
 */
#include "scene/scene_file.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/log.h"
#include "engine/object_path.h"
#include "scene/scene_format.h"
#include "scene/scene_parse.h"

namespace jl {

namespace fs = std::filesystem;

// With all parts present this gives "Main.json: /Canvas/Title Text.color: message". Without an
// object path the field follows the file directly, as in "Main.json: objects: message".
std::string describe(const SceneFinding& f) {
    std::string s = f.file;
    if (!f.objectPath.empty()) s += ": " + f.objectPath;
    if (!f.field.empty()) s += (f.objectPath.empty() ? ": " : " ") + f.field;
    return s + ": " + f.message;
}

namespace {

// Wide enough that objects reach their own limit first. The document, its "objects" list and a
// root object take 3 levels and each child adds 2, so an object at depth 64 sits at level 131.
constexpr int kMaxTextDepth = 256;   // brackets, checked before parsing
// Roots count as depth 0 and only a greater depth is refused, so a chain of 65 objects still
// builds.
constexpr int kMaxObjectDepth = 64;  // nested objects
const char* const kTemplatesRoot = "[templates]";

// Read at its size in one go: a scene file can be megabytes, and a growing buffer copies it over
// and over through the cache just before it is parsed.
bool readFile(const std::string& path, std::string* out) {
    // Binary mode keeps the bytes read equal to the size the file system reports; newline
    // translation would make them differ on some platforms.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) {
        std::stringstream ss;  // not a plain file: read what it gives
        ss << in.rdbuf();
        *out = ss.str();
        return true;
    }
    // A file that grows after its size was taken is read only up to that size; one that shrinks is
    // cut back to what arrived, two lines below.
    out->resize(static_cast<size_t>(size));
    in.read(out->data(), static_cast<std::streamsize>(size));
    out->resize(static_cast<size_t>(in.gcount()));  // a file cut short while read
    // Running out of data early sets the end and fail flags too, so only the bad flag counts as a
    // failed read.
    return !in.bad();
}

// `templateNames` gets the template names the document may use (only when it parses).
bool parseScene(const std::string& text, const std::string& file, Json* doc, std::vector<SceneFinding>& out,
                std::set<std::string>& templateNames) {
    // The limit is handed to the counter as well as compared here, and a text at exactly 256
    // levels still passes.
    if (jsonNestingDepth(text, kMaxTextDepth) > kMaxTextDepth) {
        out.push_back({file, "", "", "nested deeper than " + std::to_string(kMaxTextDepth) + " levels", "syntax"});
        return false;
    }
    // Collected apart and merged only at the end, so a text that fails to parse adds no names to
    // the caller's set. loadTemplateFiles relies on this, as it passes its own work list here.
    std::set<std::string> names;
    try {
        *doc = parseSceneText(text, &names);
    } catch (const Json::exception& e) {
        // e.what() names the byte where parsing stopped (a truncated file ends early).
        out.push_back({file, "", "", std::string("not a valid scene file: ") + e.what(), "syntax"});
        return false;
    }
    // Valid JSON of another kind, such as a list or a number, is refused here, so that run and
    // buildNode can look up keys straight away.
    if (!doc->is_object()) {
        out.push_back({file, "", "", "a scene file is a JSON object {\"objects\": [...]}", "syntax"});
        return false;
    }
    templateNames.merge(names);
    return true;
}

// Builds one document, once: run fills the queues and maps below and never clears them. It holds
// pointers into the document and into its own members, so the document must outlive the run and a
// Loader must not be copied or moved.
class Loader {
public:
    // `scene` null: a dry run into detached objects that nothing ever activates.
    // `templatesDir`: where templates/NAME.json files are looked up ("" for none).
    Loader(Engine& e, Scene* scene, const Assets& assets, std::string file, std::string templatesDir,
           std::vector<SceneFinding>& out)
        : e_(e), scene_(scene), assets_(assets), file_(std::move(file)), templatesDir_(std::move(templatesDir)), out_(out) {
        // These callbacks capture this. What a codec or setter reports through ctx_ lands at
        // curPath_ and curField_, so both must be set before each call that takes ctx_.
        ctx_.resolveObject = [this](const std::string& p) { return resolve(p); };
        ctx_.assetExists = [this](const std::string& kind, const std::string& n) { return assets_.has(kind, n); };
        ctx_.loadSkeleton = [this](const std::string& n) -> std::shared_ptr<const void> { return assets_.skeleton(n); };
        ctx_.sink = [this](const char* kind, const std::string& what) { find(kind, curPath_, curField_, what); };
        // A dry run needs a parent for the file's root objects, since a root made without one
        // would go to a scene.
        if (!scene_) detachedMain_ = std::make_unique<Object>("[scene]");
    }

    // The order of the passes matters: the file's own objects, then templates, template fields,
    // copies, the copies' order among their siblings, and last the fields of copies and of
    // ordinary objects. A template must hold its values before it is copied, and a path such as
    // "/Canvas/Card" can lead into a copy only once that copy is placed.
    void run(Json& doc, std::set<std::string> templateNames) {
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects" && it.key() != "templates")
                find("unknown-field", "", "", "unknown key '" + it.key() + "' (a scene file has \"objects\" and \"templates\")");
        Json* objects = member(doc, "objects");
        if (objects && !objects->is_array()) {
            find("wrong-type", "", "objects", "expected a list of objects");
            objects = nullptr;
        }
        // buildNode and addComponent queue into whichever list this points at, so it is switched
        // before each pass that adds components.
        pendingTo_ = &mainPending_;
        // The index is the position in the file, counting entries that turn out to be copies or
        // fail to build. place uses it to put copies back in file order.
        if (objects)
            for (size_t i = 0; i < objects->size(); ++i)
                buildNode((*objects)[i], nullptr, "", "", static_cast<int>(i), 0, false);
        // The file's own templates, then those of the templates folder that anything here names.
        TemplateDefs defs;
        if (Json* templates = member(doc, "templates")) {
            if (!templates->is_object()) find("wrong-type", "", "templates", "expected an object of templates by name");
            else
                for (auto it = templates->begin(); it != templates->end(); ++it) defs[it.key()] = {&it.value(), &file_};
        }
        // Runs after the file's own templates are in defs, because a name found there keeps its
        // own definition and is not replaced by a file from the folder.
        loadTemplateFiles(std::move(templateNames), defs);
        if (!defs.empty()) {
            templatesRoot_ = makeObject(kTemplatesRoot, nullptr, true);
            // The holder is inactive, so the templates under it are not active in the scene; they
            // serve only as sources for copies and as targets of "#Name" paths.
            templatesRoot_->setActive(false);
            pendingTo_ = &templatePending_;
            for (auto& [name, def] : defs) {
                // A template from the folder reports its findings under its own file, so the
                // current file changes for each definition and goes back to the scene's file
                // afterwards.
                curFile_ = def.file;
                Object* root = buildNode(*def.desc, templatesRoot_, "#" + name, name, 0, 0, true);
                // A template whose root fails to build stays out of the map, and each copy of it
                // is then reported as having no template.
                if (root) templates_[name] = root;
            }
            curFile_ = &file_;
        }
        // Template fields first: a copy takes the template's values, then its own.
        for (auto& p : templatePending_) setFields(p);
        pendingTo_ = &copyPending_;
        for (auto& p : placements_) place(p);
        // A list's copies go to their places together: one at a time moves the rest of the list each time.
        for (auto& [parent, moves] : siblingMoves_) Object::setSiblingIndices(moves);
        for (auto& p : copyPending_) setFields(p);
        for (auto& p : mainPending_) setFields(p);
        // The holder was made before the root copies were, so it is moved behind all the file's
        // roots and does not take up a place among them.
        if (templatesRoot_ && scene_) templatesRoot_->setAsLastSibling();
    }

private:
    // The values of one component, held back until the objects they may refer to exist. One
    // component can have several entries, for instance its template values' copy followed by two
    // overrides; they are applied in queue order, so the later value stays.
    struct Pending {
        Component* comp;
        const TypeInfo* type;
        Json desc;                              // taken out of the document
        const std::string* path;                // kept by keepPath
        const std::string* file;                // where desc was written
        const std::string* copyOf = nullptr;    // a copy's own value: "#Template..." means the copy
        // Where a "#Name/..." path starts when its name is the one in copyOf.
        Object* copyRoot = nullptr;
    };
    // Both pointers lead either to the scene's document and file_, or to entries of fileTemplates_
    // and templateFiles_. Those are std::map entries, which stay in place as more are added.
    struct TemplateDef {
        Json* desc;
        const std::string* file;
    };
    using TemplateDefs = std::map<std::string, TemplateDef>;  // by name: built in name order
    // A copy asked for by the file. It waits until the templates are built and filled, so
    // buildNode only notes where it belongs.
    struct Placement {
        Json* desc;
        Object* parent;  // null: a root
        int index;       // among its siblings in the file
        std::string parentPath;
    };

    // The file comes from curFile_ and not from an argument, so callers that work on text from a
    // template file must have switched it first.
    void find(const char* kind, const std::string& path, const std::string& field, const std::string& what) {
        out_.push_back({*curFile_, path, field, what, kind});
    }

    // A name that stays a file name inside the templates folder.
    static bool fileTemplateName(const std::string& n) {
        // The length 4 is given so that the null character counts as one of the refused ones.
        // "Card" passes; "a/b", "C:x", ".." and an empty name do not, the leading dot being what
        // stops "..".
        return !n.empty() && n.size() <= 200 && n[0] != '.' && n.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
    }

    // `wanted`: the template names the scene's text may use.
    void loadTemplateFiles(std::set<std::string> wanted, TemplateDefs& defs) {
        // A work list: names are taken out one by one, and each template file that parses adds the
        // names its own text may use.
        if (templatesDir_.empty()) return;
        std::set<std::string> tried;
        while (!wanted.empty()) {
            // Copied before the erase, which would destroy the string a reference points to.
            std::string name = *wanted.begin();
            wanted.erase(wanted.begin());
            // Each name is handled once, so two template files that mention each other do not keep
            // the loop going. A name that is no plain file name is passed over without a finding.
            if (!tried.insert(name).second || !fileTemplateName(name)) continue;
            fs::path file = fs::path(templatesDir_) / (name + ".json");
            std::error_code ec;
            // Not a finding, since the set holds names the text may use, not ones it surely does.
            // If a copy does need the name and nothing defines it, place reports that.
            if (!fs::is_regular_file(file, ec)) continue;
            // The reference is to the string stored in the map, not to a temporary, because
            // definitions, queue entries and curFile_ go on pointing at it.
            const std::string& path = templateFiles_[name] = file.string();
            if (auto d = defs.find(name); d != defs.end()) {
                // The definition already there can be this very file: validateTemplateFile wraps a
                // template file as a document under its own name. Only a different file counts as
                // a clash, and either way the first definition stays.
                if (!fs::equivalent(*d->second.file, file, ec))
                    find("structure", "#" + name, "", "template '" + name + "' is defined here and in " + path);
                continue;
            }
            std::string text;
            Json& desc = fileTemplates_[name];
            if (!readFile(path, &text)) {
                out_.push_back({path, "", "", "cannot be opened", "syntax"});
                continue;
            }
            // A file that does not parse has its finding from parseScene and gets no definition,
            // so copies of it are reported as well.
            if (!parseScene(text, path, &desc, out_, wanted)) continue;
            defs[name] = {&desc, &path};
        }
    }

    static Json* member(Json& desc, const char* key) {
        auto it = desc.find(key);
        return it == desc.end() ? nullptr : &*it;
    }

    // With a parent the object simply goes under it. Without one it becomes a root of the scene
    // being built, or in a dry run a child of detachedMain_; the hidden template holder gets a
    // detached object of its own, apart from the file's objects.
    Object* makeObject(const std::string& name, Object* parent, bool hidden = false) {
        if (parent) return e_.createObject(name, parent);
        if (!scene_) {
            if (hidden) {
                detachedTemplates_ = std::make_unique<Object>(name);
                return detachedTemplates_.get();
            }
            return e_.createObject(name, detachedMain_.get());
        }
        return e_.createObject(name, nullptr);  // a root of the scene being built
    }

    // Builds one object and, through recursion, its children. It returns null for a refused
    // description and also for a template copy, which is only queued. Components are queued before
    // the children are visited, so a parent's fields are set before those of its children.
    Object* buildNode(Json& desc, Object* parent, const std::string& parentPath, const std::string& defaultName,
                      int index, int depth, bool inTemplate) {
        // A template's root has the path "#Name"; everything else extends its parent's path.
        bool templateRoot = inTemplate && depth == 0;
        // With no name to show, the position stands in for it: the third bad entry under "/Canvas"
        // is reported as "/Canvas/2".
        if (!desc.is_object()) {
            find("wrong-type", templateRoot ? parentPath : parentPath + "/" + std::to_string(index), "",
                 "an object is a JSON object {\"name\": ...}");
            return nullptr;
        }
        // The later lines override the earlier: "name" wins over the template's name, which wins
        // over the default and "GameObject". A "name" that is not a text is reported and the
        // fallback stays.
        std::string name = defaultName.empty() ? "GameObject" : defaultName;
        if (auto t = desc.find("template"); t != desc.end() && t->is_string()) name = t->get<std::string>();
        if (auto n = desc.find("name"); n != desc.end()) {
            if (n->is_string()) name = n->get<std::string>();
            else find("wrong-type", parentPath, "name", "expected a text");
        }
        // Gives "/Canvas/Title" for an object of the scene and "#Card/Icon" for one inside the
        // template Card, the forms references are written in.
        std::string path = templateRoot ? parentPath : parentPath + "/" + name;
        if (depth > kMaxObjectDepth) {
            find("structure", path, "", "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
            return nullptr;
        }
        // Has to come before the check of ordinary object keys, since a copy takes "overrides" and
        // no "children".
        if (desc.contains("template")) {
            if (inTemplate) {
                find("structure", path, "template", "a template cannot place another template");
                return nullptr;
            }
            static const char* const keys[] = {"template", "name", "active", "rect", "components", "overrides"};
            for (auto it = desc.begin(); it != desc.end(); ++it)
                if (std::none_of(std::begin(keys), std::end(keys), [&](const char* k) { return it.key() == k; }))
                    find("structure", path, it.key(), "a template copy takes only name, active, rect, components and overrides");
            // Keeps the address of the description, not a copy, so the document's lists must not
            // grow or shrink before place has run.
            placements_.push_back({&desc, parent, index, parentPath});
            return nullptr;
        }
        for (auto it = desc.begin(); it != desc.end(); ++it) {
            const std::string& k = it.key();
            if (k != "name" && k != "active" && k != "rect" && k != "components" && k != "children")
                find("unknown-field", path, k, "unknown object key '" + k + "'");
        }
        Object* o = makeObject(name, parent);
        // Root copies are missing here for now; place inserts them at their position in the file.
        if (!parent && !inTemplate) roots_.push_back(o);
        auto cs = desc.find("components");
        auto ch = desc.find("children");
        // Room for the whole lists in one go. Children that are template copies are counted too,
        // as they are added to the same object later.
        o->reserve(ch != desc.end() && ch->is_array() ? ch->size() : 0, cs != desc.end() && cs->is_array() ? cs->size() : 0);
        applyCommon(*o, desc, path);
        if (cs != desc.end()) {
            if (!cs->is_array()) find("wrong-type", path, "components", "expected a list of components");
            else
                for (auto& c : *cs) addComponent(*o, c, keepPath(path));
        }
        if (ch != desc.end()) {
            if (!ch->is_array()) find("wrong-type", path, "children", "expected a list of objects");
            else
                for (size_t i = 0; i < ch->size(); ++i)
                    buildNode((*ch)[i], o, path, "", static_cast<int>(i), depth + 1, inTemplate);
        }
        return o;
    }

    // "active" and "rect", shared by objects and template copies.
    void applyCommon(Object& o, const Json& desc, const std::string& path) {
        if (auto a = desc.find("active"); a != desc.end()) {
            if (a->is_boolean()) o.setActive(a->get<bool>());
            else find("wrong-type", path, "active", "expected true or false");
        }
        // The codecs used by applyRect report at curPath_, which it sets from this path.
        if (auto r = desc.find("rect"); r != desc.end()) applyRect(o.rect(), *r, path);
    }

    void applyRect(RectTransform& rt, const Json& r, const std::string& path) {
        if (!r.is_object()) {
            find("wrong-type", path, "rect", "expected an object of rectangle values");
            return;
        }
        curPath_ = path;
        // Reads one pair and hands it to the setter. A missing key, or a value the codec refuses,
        // leaves the rectangle's present value, which for a template copy is the template's.
        auto vec = [&](const char* key, auto set) {
            auto it = r.find(key);
            if (it == r.end()) return;
            curField_.assign("rect.").append(key);
            Vec2 v;
            if (Codec<Vec2>::read(v, *it, ctx_)) set(v);
        };
        for (auto it = r.begin(); it != r.end(); ++it) {
            static const char* const keys[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "size", "sizeDelta", "scale", "rotation"};
            if (std::none_of(std::begin(keys), std::end(keys), [&](const char* k) { return it.key() == k; }))
                find("unknown-field", path, "rect." + it.key(), "unknown rectangle key '" + it.key() + "'");
        }
        // Anchors and pivot first: size is read with the anchors the file gives.
        vec("anchorMin", [&](Vec2 v) { rt.setAnchorMin(v); });
        vec("anchorMax", [&](Vec2 v) { rt.setAnchorMax(v); });
        vec("pivot", [&](Vec2 v) { rt.setPivot(v); });
        vec("anchoredPosition", [&](Vec2 v) { rt.setAnchoredPosition(v); });
        vec("sizeDelta", [&](Vec2 v) { rt.setSizeDelta(v); });
        // Comes after sizeDelta, so when a file gives both, size is applied last.
        vec("size", [&](Vec2 v) { rt.setSize(v); });
        if (auto s = r.find("scale"); s != r.end()) {
            curField_ = "rect.scale";
            float k = 0;
            Vec3 v;
            // One number scales x and y alike and leaves z at 1: 2 gives {2, 2, 1}. A list of two,
            // [2, 3], gives {2, 3, 1}, and only a list of three sets z.
            if (s->is_number()) {
                if (detail::numberAs(*s, &k)) rt.setLocalScale({k, k, 1});
                else find("wrong-type", path, curField_, "number out of range");
            } else if (Codec<Vec3>::read(v, *s, ctx_)) {
                rt.setLocalScale({v.x, v.y, s->size() == 3 ? v.z : 1.f});
            }
        }
        if (auto a = r.find("rotation"); a != r.end()) {
            curField_ = "rect.rotation";
            float deg = 0;
            if (Codec<float>::read(deg, *a, ctx_)) rt.setLocalRotation(deg);
        }
        // The cursor is shared, so a field name left here would show up in findings that have
        // nothing to do with the rectangle.
        curField_.clear();
    }

    // A path for pending entries, kept once for the entries of one object made one after another.
    const std::string& keepPath(const std::string& path) {
        // Only the last path is compared, which is enough as an object's components are queued in
        // a row. The reference stays good while the Loader lives, because adding at the end of a
        // deque does not move its elements.
        if (paths_.empty() || paths_.back() != path) paths_.push_back(path);
        return paths_.back();
    }

    // The component's text moves to its pending entry; `path` is kept by keepPath.
    void addComponent(Object& o, Json& desc, const std::string& path) {
        // Read through a const view, since looking up a missing key on a changeable JSON object
        // would insert it.
        const Json& c = desc;
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            find("wrong-type", path, "components", "a component is {\"type\": \"Name\", fields...}");
            return;
        }
        std::string type = c["type"].get<std::string>();
        // Both tables must know the name: one gives the fields to set, the other the way to create
        // the component.
        const TypeInfo* ti = typeInfo(type);
        const ComponentType* ct = Engine::type(type);
        if (!ti || !ct || !ct->create) {
            find("unknown-type", path, type, "unknown component class '" + type + "'");
            return;
        }
        auto comp = ct->create();
        if (auto en = c.find("enabled"); en != c.end()) {
            if (en->is_boolean()) comp->setEnabled(en->get<bool>());  // not attached yet: no calls
            else find("wrong-type", path, type + ".enabled", "expected true or false");
        }
        Component* raw = o.addComponent(std::move(comp));
        // The description is moved out and not copied, so this entry of the document is used up;
        // the type name was copied above for that reason. The raw pointer refers to the component
        // the object now owns.
        pendingTo_->push_back({raw, ti, std::move(desc), &path, curFile_});
    }

    // Fields are set in the order the class declares them (a property after the fields it reads),
    // whatever the order in the file.
    void setFields(Pending& p) {
        // Puts the cursor back to what it was when the entry was queued, because references and
        // findings depend on it and the entries of a queue can come from different files and
        // copies.
        curFile_ = p.file;
        curCopyOf_ = p.copyOf;
        curCopyRoot_ = p.copyRoot;
        curPath_ = *p.path;
        // This pass over the file's keys only reports. The pass over the class's fields sets the
        // values and would not notice a key the class does not have.
        for (auto it = p.desc.begin(); it != p.desc.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type" || k == "enabled") continue;
            const FieldInfo* f = p.type->field(k);
            if (!f) find("unknown-field", *p.path, p.type->name + "." + k, p.type->name + " has no field '" + k + "'");
            else if (!f->sceneSettable || !f->set)
                find("read-only", *p.path, p.type->name + "." + k, "'" + k + "' is read only: a scene file cannot set it");
        }
        // If the class declares min, max and then value, a file that lists value first still gets
        // it set last.
        for (auto& f : p.type->fields) {
            if (!f.sceneSettable || !f.set) continue;
            auto it = p.desc.find(f.name);
            if (it == p.desc.end()) continue;
            curField_.assign(p.type->name).append(".").append(f.name);
            f.set(p.comp, *it, ctx_);
        }
        // Called after all the entry's fields are set, so it sees the final values, with the class
        // name alone as the field for its findings.
        if (p.type->checkNames) {
            curField_ = p.type->name;
            p.type->checkNames(*p.comp, ctx_);
        }
        // Without this reset a later reference or finding would still be tied to this entry's file
        // and copy.
        curField_.clear();
        curFile_ = &file_;
        curCopyOf_ = nullptr;
        curCopyRoot_ = nullptr;
    }

    // Makes one copy: instantiate the template, apply the name and common values, add the copy's
    // own components, then its overrides. The field values are only queued here and are set once
    // all the copies are in place.
    void place(const Placement& p) {
        Json& desc = *p.desc;
        // The key is there, as buildNode queues only descriptions that have it; its value has not
        // been checked yet.
        const Json& t = *desc.find("template");
        std::string shownPath = p.parentPath + "/" + (desc.contains("name") && desc["name"].is_string()
                                                          ? desc["name"].get<std::string>()
                                                          : (t.is_string() ? t.get<std::string>() : "?"));
        if (!t.is_string()) {
            find("wrong-type", shownPath, "template", "expected a template name");
            return;
        }
        auto it = templates_.find(t.get<std::string>());
        if (it == templates_.end()) {
            find("broken-reference", shownPath, "template", "no template '" + t.get<std::string>() + "'");
            return;
        }
        // Null stands for the scene's root level. In a dry run the root copies go under
        // detachedMain_, like the file's other roots.
        Object* parent = p.parent ? p.parent : (scene_ ? nullptr : detachedMain_.get());
        Object* copy = e_.instantiate(*it->second, parent);
        // Only noted here; run moves all the copies of a parent together once the last one is
        // made.
        siblingMoves_[parent].push_back({copy, p.index});
        if (auto n = desc.find("name"); n != desc.end()) {
            if (n->is_string()) copy->setName(n->get<std::string>());
            else find("wrong-type", shownPath, "name", "expected a text");
        }
        applyCommon(*copy, desc, shownPath);
        // Marks where this copy's entries begin. The loop below ties everything from here on, own
        // components and overrides alike, to the copy, so that "#Card/Icon" in their values means
        // this copy's Icon and not the template's.
        size_t own = pendingTo_->size();
        if (auto cs = desc.find("components"); cs != desc.end()) {
            if (!cs->is_array()) find("wrong-type", shownPath, "components", "expected a list of components");
            else
                for (auto& c : *cs) addComponent(*copy, c, keepPath(shownPath));
        }
        if (auto ov = desc.find("overrides"); ov != desc.end()) applyOverrides(*copy, *ov, shownPath);
        for (size_t i = own; i < pendingTo_->size(); ++i) {
            (*pendingTo_)[i].copyOf = &it->first;
            (*pendingTo_)[i].copyRoot = copy;
        }
        if (!p.parent) {
            // Copies arrive in file order, so inserting at the file index restores the order: for
            // A, copy B, C the list is {A, C} and B goes in at 1. The minimum covers roots that
            // failed to build and left the list shorter than the index.
            size_t at = std::min(roots_.size(), static_cast<size_t>(p.index));
            roots_.insert(roots_.begin() + static_cast<long>(at), copy);
        }
    }

    // {"PATH within the copy" or ".": {"active": ..., "rect": {...}, "components": [{"type": T, fields...}]}}:
    // the values given replace the template's; the n-th entry of a type changes the object's n-th
    // component of that type.
    void applyOverrides(Object& copy, Json& overrides, const std::string& copyPath) {
        if (!overrides.is_object()) {
            find("wrong-type", copyPath, "overrides", "expected an object of overrides by path within the copy");
            return;
        }
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            const std::string& rel = it.key();
            std::string path = rel == "." ? copyPath : copyPath + "/" + rel;
            // Set because walk reports ambiguous steps at the cursor, and cleared after it.
            curPath_ = copyPath;
            curField_ = "overrides";
            // Only relative paths are accepted, such as "Panel/Icon", so an override cannot reach
            // outside its copy through a path that starts with "/" or "#".
            auto relPath = parseObjectPath(rel);
            Object* target = rel == "." ? &copy
                             : relPath && relPath->anchor == ObjectPath::Anchor::Relative ? walk(&copy, relPath->names, 0, copyPath)
                                                                                           : nullptr;
            curField_.clear();
            if (!target) {
                find("broken-reference", copyPath, "overrides", "the copy has no object '" + rel + "'");
                continue;
            }
            Json& o = it.value();
            if (!o.is_object()) {
                find("wrong-type", path, "overrides", "an override is {\"active\", \"rect\", \"components\"}");
                continue;
            }
            for (auto k = o.begin(); k != o.end(); ++k)
                if (k.key() != "active" && k.key() != "rect" && k.key() != "components")
                    find("unknown-field", path, k.key(), "an override takes active, rect and components");
            applyCommon(*target, o, path);
            auto cs = o.find("components");
            if (cs == o.end()) continue;
            if (!cs->is_array()) {
                find("wrong-type", path, "components", "expected a list of components");
                continue;
            }
            // Counts the entries of each type for this object: the first Image entry gets n = 0,
            // the second n = 1. An entry that finds no component is counted too.
            std::map<std::string, int> seen;
            for (auto& desc : *cs) {
                const Json& c = desc;
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    find("wrong-type", path, "components", "a component override is {\"type\": \"Name\", fields...}");
                    continue;
                }
                std::string type = c["type"].get<std::string>();
                int n = seen[type]++;
                Component* comp = nullptr;
                for (auto& each : target->components())
                    if (each->typeName() == type && n-- == 0) {
                        comp = each.get();
                        break;
                    }
                // Null both when there is no such component and when its class has no field table,
                // so one check covers the two.
                const TypeInfo* ti = comp ? typeInfoOf(*comp) : nullptr;
                if (!ti) {
                    find("broken-reference", path, type, "the template has no " + type + " here to override");
                    continue;
                }
                if (auto en = c.find("enabled"); en != c.end()) {
                    // Staged, so nothing is called yet.
                    if (en->is_boolean()) comp->setEnabled(en->get<bool>());
                    else find("wrong-type", path, type + ".enabled", "expected true or false");
                }
                // Queued like a new component's values but for a component that exists already:
                // only the fields given are set and the others keep what came from the template.
                pendingTo_->push_back({comp, ti, std::move(desc), &keepPath(path), curFile_});
            }
        }
    }

    // One step of a path among `list` (a file's roots or an object's children); two matches make the
    // reference ambiguous.
    template <class Get>
    Object* step(int n, Get get, const std::string& name, const std::string& soFar) {
        // Gives the first live match in list order, even when there are more; the ambiguity is
        // then a finding but the reference still resolves. Destroyed objects neither match nor
        // count.
        Object* found = nullptr;
        int matches = 0;
        for (int i = 0; i < n; ++i) {
            Object* o = get(i);
            if (o && !o->isDestroyed() && o->name() == name) {
                if (!found) found = o;
                ++matches;
            }
        }
        if (matches > 1)
            find("duplicate-path", curPath_, curField_,
                 "reference path '" + soFar + "' matches " + std::to_string(matches) + " objects");
        return found;
    }

    // Down `names` from the first'th on, each step checked for two matches; soFar names `from`.
    Object* walk(Object* from, const std::vector<std::string>& names, size_t first, std::string soFar) {
        // Stops as soon as a step finds nothing, and a null start gives null. For
        // "/Canvas/Panel/Title" it is called with the object Canvas and first = 1, and soFar grows
        // to "/Canvas/Panel" and then "/Canvas/Panel/Title".
        for (size_t k = first; from && k < names.size(); ++k) {
            soFar += "/" + names[k];
            Object* cur = from;
            from = stepAmong(cur, cur->childCount(), [cur](int i) { return cur->child(i); }, names[k], soFar);
        }
        return from;
    }

    // One step among a list (an object's children, the file's roots) of `count` read by `get`; a
    // wide list by its name index.
    template <class Get>
    Object* stepAmong(const void* list, int count, Get get, const std::string& name, const std::string& soFar) {
        // Up to 16 entries are scanned directly; from 17 on the index is used.
        if (count <= kIndexedChildren) return step(count, get, name, soFar);
        auto [first, n] = named(list, count, get, name);
        // The same step runs over the few objects of that name, so skipping destroyed objects and
        // reporting duplicates work alike for short and wide lists.
        return step(static_cast<int>(n), [first = first](int i) { return first[i].second; }, name, soFar);
    }

    // A wide list by name, in list order, so that a scene of many references into it does not scan
    // all of it for each; made anew when the list changed in length.
    static constexpr int kIndexedChildren = 16;
    using NamedChild = std::pair<std::string, Object*>;
    struct ChildIndex {
        // No list has this length, so the first lookup fills the index, even for an empty list.
        int count = -1;
        std::vector<NamedChild> byName;  // by name, then in child order: one block for all
    };
    // The objects of that name: the first and how many.
    template <class Get>
    std::pair<const NamedChild*, size_t> named(const void* list, int count, Get get, const std::string& name) {
        // The list's address is only a key here. A change in length is the only one noticed, so
        // names and order must not change between lookups while the length stays the same.
        ChildIndex& index = childIndex_[list];
        if (index.count != count) {
            index.count = count;
            index.byName.clear();
            index.byName.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) index.byName.emplace_back(get(i)->name(), get(i));
            // Stable, so objects of the same name keep their list order and step still returns the
            // first of them.
            std::stable_sort(index.byName.begin(), index.byName.end(),
                             [](const NamedChild& a, const NamedChild& b) { return a.first < b.first; });
        }
        // equal_range compares an entry with a name in both directions, hence the two overloads.
        struct ByName {
            bool operator()(const NamedChild& a, const std::string& b) const { return a.first < b; }
            bool operator()(const std::string& a, const NamedChild& b) const { return a < b.first; }
        };
        auto [lo, hi] = std::equal_range(index.byName.begin(), index.byName.end(), name, ByName{});
        // Without a match the count is 0 and the pointer is not read. It is good only until this
        // index is made anew, so callers use it at once.
        return {index.byName.data() + (lo - index.byName.begin()), static_cast<size_t>(hi - lo)};
    }
    std::unordered_map<const void*, ChildIndex> childIndex_;  // by object, or &roots_

    // Turns the text of a reference into an object. Null means nothing was found or the form is
    // not accepted; relative paths are refused because a field has no object to start from here.
    Object* resolve(const std::string& text) {
        auto path = parseObjectPath(text);
        if (!path || path->anchor == ObjectPath::Anchor::Relative) return nullptr;
        const std::string& first = path->names[0];
        if (path->anchor == ObjectPath::Anchor::Template) {
            // Inside a copy's own values the template's name means the copy. Any other template
            // name, and each one outside a copy, leads to the template itself.
            if (curCopyOf_ && first == *curCopyOf_) return walk(curCopyRoot_, path->names, 1, "#" + first);
            auto it = templates_.find(first);
            if (it == templates_.end()) return nullptr;
            return walk(it->second, path->names, 1, "#" + first);
        }
        Object* root = stepAmong(&roots_, static_cast<int>(roots_.size()), [this](int i) { return roots_[static_cast<size_t>(i)]; },
                                 first, "/" + first);
        // The file's own roots come first, so a kept object is found only when no root of the file
        // has that name. The first live one is taken, with no check for a second.
        if (!root) {  // then the objects kept across loads
            auto& kept = e_.keptScene()->roots;
            for (auto& r : kept)
                if (!r->isDestroyed() && r->name() == first) {
                    root = r.get();
                    break;
                }
        }
        return walk(root, path->names, 1, "/" + first);
    }

    Engine& e_;
    Scene* scene_;
    const Assets& assets_;
    std::string file_, templatesDir_;
    std::vector<SceneFinding>& out_;
    const std::string* curFile_ = &file_;  // the file whose text is being read, for findings
    // Set only while an entry of a template copy is applied, and null otherwise; resolve reads
    // both together.
    const std::string* curCopyOf_ = nullptr;
    Object* curCopyRoot_ = nullptr;
    std::map<std::string, Json> fileTemplates_;        // read from the templates folder
    std::map<std::string, std::string> templateFiles_;  // their paths
    ReadContext ctx_;
    // Where findings that come through ctx_ are placed. They also serve step, which has no path
    // argument of its own.
    std::string curPath_, curField_;
    std::unique_ptr<Object> detachedMain_, detachedTemplates_;
    Object* templatesRoot_ = nullptr;
    std::vector<Object*> roots_;  // the file's root objects, in order
    // Built template roots by name. A placement's queue entries point at the keys, so nothing may
    // be erased during the run.
    std::map<std::string, Object*> templates_;
    // Three queues because they are filled and applied in different orders: the file's own
    // components are queued first but set last.
    std::vector<Pending> mainPending_, templatePending_, copyPending_;
    std::deque<std::string> paths_;  // the pending entries' paths; a deque keeps them in place
    std::vector<Pending>* pendingTo_ = &mainPending_;
    std::vector<Placement> placements_;
    // In a dry run the root copies are listed under detachedMain_ instead of null.
    std::map<Object*, std::vector<std::pair<Object*, int>>> siblingMoves_;  // by parent, null for roots
};

// `doc` is used up; `templateNames` are those its text may use.
void runLoader(Engine& e, Scene* scene, Json& doc, std::set<std::string> templateNames, const Assets& assets,
               const std::string& file, const std::string& templatesDir, std::vector<SceneFinding>& out) {
    // An exception from building or from a setter ends the run and becomes one more finding; those
    // gathered before it stay in out. The Loader is a temporary, so a dry run's detached objects
    // go with it.
    try {
        Loader(e, scene, assets, file, templatesDir, out).run(doc, std::move(templateNames));
    } catch (const std::exception& ex) {
        out.push_back({file, "", "", std::string("cannot be read: ") + ex.what(), "structure"});
    }
}

// The dry run builds detached objects; they need an engine to exist, not to run.
void dryRun(Json& doc, std::set<std::string> templateNames, const Assets& assets, const std::string& file,
            const std::string& templatesDir, std::vector<SceneFinding>& out) {
    // An engine that is already current is used as it is. Otherwise one is made that lasts for
    // this call, and so outlives the Loader and its detached objects.
    std::unique_ptr<Engine> scratch;
    if (!Engine::currentOrNull()) scratch = std::make_unique<Engine>();
    runLoader(Engine::current(), nullptr, doc, std::move(templateNames), assets, file, templatesDir, out);
}

// A scene's templates folder is beside it; a text with no folder in its name has none.
std::string templatesBeside(const std::string& file) {
    // "scenes/Main.json" gives "scenes/templates" and "Main.json" gives an empty text, which turns
    // the folder lookup off in loadTemplateFiles.
    fs::path dir = fs::path(file).parent_path();
    return dir.empty() ? std::string() : (dir / "templates").string();
}

std::vector<SceneFinding> validateText(const std::string& text, const std::string& fileName, const std::string& templatesDir,
                                       const Assets& assets) {
    std::vector<SceneFinding> out;
    Json doc;
    std::set<std::string> templateNames;
    // A text that does not parse ends here with its syntax finding alone, as there is no document
    // to build from.
    if (!parseScene(text, fileName, &doc, out, templateNames)) return out;
    dryRun(doc, std::move(templateNames), assets, fileName, templatesDir, out);
    return out;
}

}  // namespace

std::vector<SceneFinding> validateSceneText(const std::string& text, const std::string& fileName, const Assets& assets) {
    // The name need not belong to a real file; it labels the findings and says where to look for
    // templates.
    return validateText(text, fileName, templatesBeside(fileName), assets);
}

std::vector<SceneFinding> validateSceneFile(const std::string& path, const Assets& assets) {
    std::string text;
    if (!readFile(path, &text)) return {{path, "", "", "cannot be opened", "syntax"}};
    std::string dir = templatesBeside(path);
    // This path was just opened as a file, so a bare name means the working directory and its
    // templates folder is looked up there, unlike in validateSceneText.
    return validateText(text, path, dir.empty() ? "templates" : dir, assets);
}

// A template file holds a single object, not a scene. It is checked by wrapping it as a scene with
// one template and no objects, so the same Loader rules apply to it.
std::vector<SceneFinding> validateTemplateFile(const std::string& path, const Assets& assets) {
    std::string text;
    if (!readFile(path, &text)) return {{path, "", "", "cannot be opened", "syntax"}};
    std::vector<SceneFinding> out;
    Json object;
    std::set<std::string> templateNames;
    if (!parseScene(text, path, &object, out, templateNames)) return out;
    // For "Card.json" this makes {"templates": {"Card": {...}}}, so findings show paths such as
    // "#Card/Icon".
    Json doc = {{"templates", {{fs::path(path).stem().string(), std::move(object)}}}};
    fs::path dir = fs::path(path).parent_path();
    // The file's own folder is the templates folder here, so other names in its text are looked up
    // beside it. A bare name needs ".", because an empty folder would turn the lookup off.
    dryRun(doc, std::move(templateNames), assets, path, dir.empty() ? "." : dir.string(), out);
    return out;
}

bool buildSceneFromText(Engine& e, Scene& scene, const std::string& text, const std::string& fileName,
                        const Assets& assets, std::vector<SceneFinding>* findings) {
    std::vector<SceneFinding> local;
    auto& out = findings ? *findings : local;
    // The caller's list may already hold findings, so success is judged by whether this call added
    // some, not by whether the list is empty.
    size_t before = out.size();
    // The scene must be the active one and still staging, as the Loader makes roots with no parent
    // and leaves it to the engine which scene they join.
    if (!scene.staging || e.activeScene() != &scene) {
        out.push_back({fileName, "", "", "a scene file is built only inside its scene's builder", "structure"});
        return false;
    }
    Json doc;
    std::set<std::string> templateNames;
    if (!parseScene(text, fileName, &doc, out, templateNames)) return false;
    // Built straight into the staging scene, which activates nothing: a file with findings is
    // dropped whole by the engine when the builder answers false, as if it had been checked first.
    runLoader(e, &scene, doc, std::move(templateNames), assets, fileName, templatesBeside(fileName), out);
    // Even one finding, such as an unknown key, makes the result false. The scene can hold
    // half-built objects by then, so the caller must drop it.
    return out.size() == before;
}

int registerSceneFile(Engine& e, const std::string& name, const std::string& path, std::shared_ptr<const Assets> assets) {
    // The file is read when the engine calls the builder, not at registration, so a missing or
    // changed file shows only then. The name, path and assets are captured by value, and the
    // shared pointer keeps the assets alive as long as the builder.
    return e.registerScene(name, [name, path, assets](Engine& eng, Scene& scene) {
        std::vector<SceneFinding> findings;
        std::string text;
        bool ok = readFile(path, &text);
        if (!ok) findings.push_back({path, "", "", "cannot be opened", "syntax"});
        else ok = buildSceneFromText(eng, scene, text, path, *assets, &findings);
        if (!ok) {
            for (auto& f : findings) Log::error(describe(f));
            Log::error(format("Scene '{0}' was not loaded: {1} problem(s) in {2}", name, findings.size(), path));
        }
        return ok;
    });
}

// Gives the scenes in the order of build.json when there is one, else by sorted file path.
// Problems go to errors if it is not null, and the names that could be used are returned all the
// same.
std::vector<std::pair<std::string, std::string>> listSceneDirectory(const std::string& dir, std::vector<std::string>* errors) {
    std::vector<std::pair<std::string, std::string>> scenes;  // name, file
    auto fail = [&](const std::string& why) {
        if (errors) errors->push_back(why);
    };
    std::error_code ec;
    fs::path build = fs::path(dir) / "build.json";
    if (fs::exists(build, ec)) {
        std::string text;
        // Parsing without exceptions gives a discarded value on bad text, and an unreadable file
        // is turned into the same value, so the next line deals with both.
        Json j = readFile(build.string(), &text) ? Json::parse(text, nullptr, false) : Json(Json::value_t::discarded);
        if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
            fail(build.string() + ": expected {\"scenes\": [names in build order]}");
            return scenes;
        }
        for (auto& n : j["scenes"]) {
            if (!n.is_string() || n.get<std::string>().empty()) {
                fail(build.string() + ": a scene name must be a text");
                continue;
            }
            std::string name = n.get<std::string>();
            fs::path file = fs::path(dir) / (name + ".json");
            // NAME.json wins when both forms exist; NAME.scene.json is taken only when the plain
            // one is missing.
            if (!fs::exists(file, ec) && fs::exists(fs::path(dir) / (name + ".scene.json"), ec))
                file = fs::path(dir) / (name + ".scene.json");
            // A scene without a file is reported but still listed, so the scenes after it keep
            // their places in the build order.
            if (!fs::exists(file, ec)) fail(file.string() + ": scene '" + name + "' has no file");
            scenes.emplace_back(name, file.string());
        }
    } else {
        std::vector<fs::path> files;
        for (auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file(ec) && entry.path().extension() == ".json" &&
                entry.path().filename() != "build.json" && entry.path().filename() != "assets.json" &&
                entry.path().filename() != "prices.json")
                files.push_back(entry.path());
        // A directory is walked in no fixed order; sorting gives the same list each time.
        std::sort(files.begin(), files.end());
        for (auto& f : files) {
            // Other JSON data kept beside the scenes (skeleton data, say) is not a scene.
            std::string text;
            // Left out only when it parses as an object with neither key. An unreadable or
            // malformed file stays in the list, so its problem is reported when it is loaded
            // instead of the scene silently missing.
            if (readFile(f.string(), &text)) {
                Json j = Json::parse(text, nullptr, false);
                if (j.is_object() && !j.contains("objects") && !j.contains("templates")) continue;
            }
            std::string name = f.stem().string();
            // "Main.scene.json" has the stem "Main.scene" and becomes "Main". The length test
            // keeps a file named just ".scene.json" from ending up with an empty name.
            if (name.size() > 6 && name.ends_with(".scene")) name.resize(name.size() - 6);
            scenes.emplace_back(name, f.string());
        }
    }
    return scenes;
}

// Only a path that is not a folder stops this early. After other problems it still registers what
// it found and answers false, so false does not mean that nothing was registered.
bool registerSceneDirectory(Engine& e, const std::string& dir, std::vector<std::string>* errors) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (errors) errors->push_back(dir + ": not a folder");
        return false;
    }
    auto assets = std::make_shared<Assets>();
    bool ok = assets->load(dir, errors);
    // Kept in a list of its own so that a problem makes the result false even when the caller
    // passed no errors list.
    std::vector<std::string> listErrors;
    auto scenes = listSceneDirectory(dir, &listErrors);
    // All names are added before the first scene is registered; the builders share this one Assets
    // object and so see the full list.
    for (auto& s : scenes) assets->addScene(s.first);
    if (!listErrors.empty()) ok = false;
    if (errors) errors->insert(errors->end(), listErrors.begin(), listErrors.end());
    for (auto& [name, file] : scenes) registerSceneFile(e, name, file, assets);
    return ok;
}

void installMessageDispatcher(Engine& e) {
    // Only operations declared as host callbacks take messages: a message is outside input, and the
    // rest (paying, saving, clearing) must stay reachable from the game's own buttons alone.
    e.setMessageDispatcher([](Object& target, const std::string& method, const std::string& arg) {
        // The first live component with a fitting operation takes the message and the rest are not
        // asked. One that has the method but not as a text host callback is passed over.
        for (size_t i = 0; i < target.components().size(); ++i) {
            Component& c = *target.components()[i];
            if (c.isDestroyed()) continue;
            const TypeInfo* t = typeInfoOf(c);
            const OpInfo* op = t ? t->op(method) : nullptr;
            if (!op || !op->hostCallback || op->argKind != "text") continue;
            Json text = arg;
            std::string error;
            if (!callOperation(c, method, &text, &error))
                Log::error(format("Message {0} to '{1}' failed: {2}", method, target.name(), error));
            // True even when the call failed: the message found its receiver, and the failure is
            // in the log.
            return true;
        }
        return false;
    });
}

}  // namespace jl
