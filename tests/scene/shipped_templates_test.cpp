// The shipped scenes' template copies build the very tree that writing each copy out in full builds:
// every object, its active flag and rectangle, every component with every field a scene can set.
// The expansion here is done on the JSON, on its own, so it checks the loader's copies, overrides
// and added components against a plain reading of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scene/scene_file.h"
#include "scene/scene_format.h"

using namespace jl;

namespace {

namespace fs = std::filesystem;

Json readJson(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}

// "#T", "#T/Child" or "#T.Type" inside a copy of T names the copy.
void retarget(Json& v, const std::string& tmpl, const std::string& copyPath) {
    // The name must end the string or be followed by "/" or ".", so that "#Tile" does not match
    // "#TileBig". For a copy at "/Row/A", "#Tile/Icon" becomes "/Row/A/Icon". Arrays and objects
    // are walked through their values; keys are left alone.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        std::string head = "#" + tmpl;
        if (s == head || s.starts_with(head + "/") || s.starts_with(head + ".")) v = copyPath + s.substr(head.size());
    } else if (v.is_structured()) {
        for (auto& x : v) retarget(x, tmpl, copyPath);
    }
}

// Finds the object an override key means, starting from the copy's root: "." is the root itself,
// and "A/B" goes down one child name at a time. A name that is not there gives null.
Json* childByPath(Json& object, const std::string& rel) {
    if (rel == ".") return &object;
    Json* at = &object;
    std::stringstream parts(rel);
    for (std::string part; std::getline(parts, part, '/');) {
        Json* next = nullptr;
        for (auto& c : (*at)["children"])
            if (c.value("name", "") == part) next = &c;
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

// Writes template copies out in full without any help from the loader. It refers to the document
// and does not copy it, so the document must outlive it.
struct Expander {
    const Json& doc;
    fs::path templatesDir;

    // The scene's own templates are looked at before the folder. A file that gives no name takes
    // it from the file name, because the copy's path is later built from its name.
    Json templateOf(const std::string& name) const {
        if (doc.contains("templates") && doc["templates"].contains(name)) return doc["templates"][name];
        Json t = readJson(templatesDir / (name + ".json"));
        if (!t.contains("name")) t["name"] = name;
        return t;
    }

    // An ordinary object is copied and its children expanded one by one, with the path growing on
    // the way down. A placed copy starts from the template, takes the placement's own values, then
    // the overrides, and has its references moved last. What comes from a template is not expanded
    // again, since templates do not place copies.
    Json object(const Json& desc, const std::string& parentPath) const {
        if (!desc.contains("template")) {
            Json out = desc;
            std::string path = parentPath + "/" + desc.value("name", "GameObject");
            if (out.contains("children")) {
                out["children"] = Json::array();
                for (auto& c : desc["children"]) out["children"].push_back(object(c, path));
            }
            return out;
        }
        std::string tmpl = desc["template"];
        Json copy = templateOf(tmpl);
        if (desc.contains("name")) copy["name"] = desc["name"];
        if (desc.contains("active")) copy["active"] = desc["active"];
        // These are named because value() returns a temporary, and looping over items() of a
        // temporary would read it after it is gone.
        const Json none = Json::object(), rect = desc.value("rect", none), overrides = desc.value("overrides", none);
        // Merged key by key, so a size from the template survives a placement that gives only a
        // position. Assigning the whole rectangle would lose it.
        for (auto& [k, v] : rect.items()) copy["rect"][k] = v;
        // Added components go to the end of the list, behind the template's. Counting by type
        // below therefore reaches the template's components first.
        for (auto& c : desc.value("components", Json::array())) copy["components"].push_back(c);
        for (auto& [rel, ov] : overrides.items()) {
            Json* target = childByPath(copy, rel);
            EXPECT_NE(target, nullptr) << rel;
            if (!target) continue;
            if (ov.contains("active")) (*target)["active"] = ov["active"];
            const Json ovRect = ov.value("rect", none);
            for (auto& [k, v] : ovRect.items()) (*target)["rect"][k] = v;
            // Counts how many entries of a type this override has had. The second Probe entry gets
            // n = 1: the first Probe met lowers it to 0, the second is patched, and after that n
            // is negative so no later one matches. The count goes down only on a matching type
            // because the type is compared first.
            std::map<std::string, int> seen;
            for (auto& patch : ov.value("components", Json::array())) {
                int n = seen[patch["type"]]++;
                for (auto& c : (*target)["components"])
                    if (c["type"] == patch["type"] && n-- == 0)
                        for (auto& [k, v] : patch.items()) c[k] = v;
            }
        }
        // Comes last so that references in added components and overrides are moved too, and so
        // that the path uses the name the placement gave.
        retarget(copy, tmpl, parentPath + "/" + copy["name"].get<std::string>());
        return copy;
    }

    Json scene() const {
        Json out = doc;
        out["objects"] = Json::array();
        for (auto& o : doc["objects"]) out["objects"].push_back(object(o, ""));
        return out;
    }
};

// Looks for the key "template" at any depth. A field such as itemTemplate does not count, since a
// reference to a template is not a placed copy.
bool usesTemplates(const Json& v) {
    if (v.is_object() && v.contains("template")) return true;
    if (v.is_structured())
        for (auto& x : v)
            if (usesTemplates(x)) return true;
    return false;
}

Json vec(Vec2 v) { return {v.x, v.y}; }

// One line per object and per component, in tree order, before anything runs.
void dump(const Object& o, const std::string& path, std::vector<std::string>& out) {
    const RectTransform& r = o.rect();
    Vec3 s = r.localScale();
    // The active flag is the object's own, so an object switched off inside a tree is seen where
    // it was set.
    out.push_back(path + " active=" + (o.activeSelf() ? "1" : "0") + " rect=" +
                  Json{vec(r.anchorMin()), vec(r.anchorMax()), vec(r.pivot()), vec(r.anchoredPosition()), vec(r.sizeDelta()),
                       {s.x, s.y, s.z}, r.localRotation()}.dump());
    for (auto& c : o.components()) {
        // Takes the fields a scene can set and that have a getter; values that code alone changes
        // are left out, as no scene text could account for them.
        Json fields = Json::object();
        if (const TypeInfo* t = typeInfoOf(*c))
            for (auto& f : t->fields)
                if (f.sceneSettable && f.get) fields[f.name] = f.get(c.get());
        out.push_back(path + " " + c->typeName() + (c->enabled() ? "" : " (off)") + " " + fields.dump());
    }
    // The index in the path makes a changed order show up and keeps siblings of the same name
    // apart.
    for (int i = 0; i < o.childCount(); ++i)
        dump(*o.child(i), path + "/" + std::to_string(i) + ":" + o.child(i)->name(), out);
}

// Builds the text inside a scene's build function, the place where an engine and a scene are at
// hand, and notes the tree there. Loading calls that function before it returns, so the references
// it captured are still valid. A finding fails the test at once, whichever of the two texts it
// came from.
std::vector<std::string> builtTree(const std::string& text, const std::string& file, const Assets& assets) {
    std::vector<std::string> lines;
    Engine e;
    e.registerScene("S", [&](Engine& eng, Scene& scene) {
        std::vector<SceneFinding> findings;
        bool ok = buildSceneFromText(eng, scene, text, file, assets, &findings);
        for (auto& f : findings) ADD_FAILURE() << describe(f);
        // The root holding the hidden templates is left out: a scene written out in full need not
        // build the same templates, and only the visible trees are meant to agree.
        if (ok)
            for (auto& root : scene.roots)
                if (root->name() != "[templates]") dump(*root, "/" + root->name(), lines);
        return false;  // nothing runs: the tree as the file built it
    });
    e.loadSceneNow(0);
    return lines;
}

TEST(ShippedTemplates, CopiesBuildTheTreeTheirExpansionBuilds) {
    fs::path dir = fs::path(JL_SOURCE_DIR) / "assets" / "scenes";
    Assets assets;
    ASSERT_TRUE(assets.load(dir.string()));
    int converted = 0;
    for (auto& [name, file] : listSceneDirectory(dir.string(), nullptr)) {
        Json doc = readJson(file);
        if (!usesTemplates(doc)) continue;
        ++converted;
        SCOPED_TRACE(file);
        Json expanded = Expander{doc, dir / "templates"}.scene();
        // If a placement were left over, the loader would expand it on both sides and the
        // comparison would be of the loader with itself.
        ASSERT_FALSE(usesTemplates(expanded));
        auto copies = builtTree(doc.dump(), file, assets);
        auto plain = builtTree(expanded.dump(), file, assets);
        // Two empty trees would be equal, so an empty result must fail. The sizes are then
        // compared before the lines are matched by index.
        ASSERT_FALSE(copies.empty());
        ASSERT_EQ(copies.size(), plain.size());
        for (size_t i = 0; i < copies.size(); ++i) ASSERT_EQ(copies[i], plain[i]) << "line " << i;
    }
    // Scenes without copies are skipped, so this count keeps the test from passing when there was
    // nothing to compare.
    EXPECT_GE(converted, 1) << "no shipped scene places a template";
}

}  // namespace
