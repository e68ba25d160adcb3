// The parse of a scene or template file for loading: the document Json::parse gives, made for large
// files, and the names of the templates it may use.
#pragma once

#include <set>
#include <string>

#include "scene/reflect.h"

namespace jl {

// The document Json::parse(text) gives, or the exception it throws (a repeated key: the last counts).
// Each list is made at its final size once its last value is read, not grown value by value, which
// would move and free its values again and again and leave holes among the document's memory.
// `templateNames`, when given, gets the template names the document may use, so no second walk of
// it is needed: the text of each object's last "template" key, and the first name of each
// "#Name..." path among its texts, also without a ".Type" suffix.
Json parseSceneText(const std::string& text, std::set<std::string>* templateNames);

}  // namespace jl
