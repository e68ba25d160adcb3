// Scene files: a scene as data (JSON), checked before it is built.
//
//   {"templates": {"Name": OBJECT, ...},   // built once per load, copied by "template" objects
//    "objects": [OBJECT, ...]}             // the scene's root objects, in order
//   OBJECT: {"name": "OK", "active": true, "rect": RECT, "components": [COMPONENT, ...], "children": [OBJECT, ...]}
//        or a copy of a template:
//           {"name": ..., "template": "Name", "active": ..., "rect": ...,
//            "components": [COMPONENT, ...],               // added after the template's own
//            "overrides": {"Child/Path" or ".": {"active": ..., "rect": RECT,
//                                                "components": [{"type": "Text", FIELD: VALUE}, ...]}}}
//           an override's values replace the template's: the n-th component of a type in the list
//           changes the n-th component of that type on the object, which the template must have.
//   Templates are the file's own "templates" or files of their own: templates/NAME.json beside the
//   scene, one OBJECT, template NAME, read when a file of the folder places it or refers to "#NAME".
//   RECT: {"anchorMin": [x,y], "anchorMax": [x,y], "pivot": [x,y], "anchoredPosition": [x,y],
//          "size": [w,h] (with the anchors given) or "sizeDelta": [w,h], "scale": s | [x,y] | [x,y,z],
//          "rotation": degrees}
//   COMPONENT: {"type": "Image", "enabled": true, FIELD: VALUE, ...}  fields by their reflected names
//
// References are paths resolved within the file ("/Canvas/OK", "/Canvas/OK.Button" for a named
// component class, "#Name" or "#Name/Child" inside a template, and inside a copy's own values the
// copy), then among the kept objects' roots.
// A path step that matches two siblings is a finding when a reference uses it. Templates sit under
// an inactive root object "[templates]", the last root of the scene, so searches for components
// find the scene's own first. A template cannot place another template.
//
// A load builds the whole tree inactive, creates components from the type registry, sets fields in
// a second pass (so references to later objects resolve), and the engine activates the scene when
// the builder returns. A file with any finding is not loaded: the findings are logged and the scene
// is left empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scene/assets.h"
#include "scene/reflect.h"

namespace jl {

struct SceneFinding {
    std::string file, objectPath, field, message;
    // "syntax", "structure", "unknown-type", "unknown-field", "unknown-enum", "wrong-type",
    // "missing-asset", "broken-reference", "duplicate-path", "bad-binding", "read-only".
    std::string kind;
};
// "file: /Path Type.field: message"
std::string describe(const SceneFinding& f);

std::vector<SceneFinding> validateSceneFile(const std::string& path, const Assets& assets);
// A template file on its own (templates/NAME.json: one object, template NAME), as a scene that
// placed it would build it.
std::vector<SceneFinding> validateTemplateFile(const std::string& path, const Assets& assets);
std::vector<SceneFinding> validateSceneText(const std::string& text, const std::string& fileName, const Assets& assets);

// Builds a scene file into `scene`, the scene being built: call it from a registerScene builder.
// False (with the findings) when the file does not validate; the caller returns that to the engine,
// which then leaves the scene empty.
bool buildSceneFromText(Engine& e, Scene& scene, const std::string& text, const std::string& fileName,
                        const Assets& assets, std::vector<SceneFinding>* findings);

// Registers one scene file under `name`; the file is read and checked each time the scene loads.
int registerSceneFile(Engine& e, const std::string& name, const std::string& path, std::shared_ptr<const Assets> assets);

// Registers the scenes of a folder: `build.json` ({"scenes": [names in build order]}) names them,
// each NAME being NAME.json (or NAME.scene.json) in the folder; without it, every *.json file but
// build.json and assets.json, sorted by file name, named by the file name without ".json" (and
// ".scene"); a JSON object with neither "objects" nor "templates" is other data (skeletons, say),
// not a scene. The folder's assets (assets.h) are loaded once for all of them. False (reasons in
// *errors) when something is missing or unreadable; listed scenes are registered all the same so
// build indices do not shift.
bool registerSceneDirectory(Engine& e, const std::string& dir, std::vector<std::string>* errors);
// The scenes of a folder by that rule, as (name, file) in build order; what is wrong goes to *errors.
std::vector<std::pair<std::string, std::string>> listSceneDirectory(const std::string& dir, std::vector<std::string>* errors);

// Host messages by object name and method name: the first component on the object whose type has an
// operation of that name taking a text (which gets the message's text) or nothing.
void installMessageDispatcher(Engine& e);

}  // namespace jl
