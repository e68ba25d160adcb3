// Object paths, as scene files, the driver, host messages and code name objects:
//   "/Root/Child/Grandchild"  from a root of the loaded scenes (or of a scene file)
//   "#Template/Child"         from the root of a template (scene files)
//   "Child/Grandchild"        from an object, down its children
// Names are taken as they stand: spaces, dots and any UTF-8 ("/主页/选盘子"). One trailing '/' is
// dropped; an empty name (a path of only "/", two slashes in a row) makes the text no path at all.
// A reference may name a component of the object with ".Type" at the end (splitTypeSuffix); whether
// that dot belongs to the name or names a type is for the caller, who knows the types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jl {

struct ObjectPath {
    enum class Anchor { Relative, Root, Template };
    Anchor anchor = Anchor::Relative;
    // From the anchor down: for Root the root's name first, for Template the template's name first.
    std::vector<std::string> names;
};

// nullopt when `text` is not a path.
std::optional<ObjectPath> parseObjectPath(std::string_view text);

struct TypeSuffix {
    std::string_view path;  // the text before the suffix (all of it when there is none)
    std::string_view type;  // after the last '.' of the last name; empty when there is no such text
};
TypeSuffix splitTypeSuffix(std::string_view text);

}  // namespace jl
