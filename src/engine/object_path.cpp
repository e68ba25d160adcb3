/*
 * Parses path text into an anchor and owned names, and separately cuts a dotted suffix off a
 * reference. The suffix pieces are views into the caller's text, so that text must outlive them.
 */
#include "engine/object_path.h"

namespace jl {

std::optional<ObjectPath> parseObjectPath(std::string_view text) {
    ObjectPath p;
    if (!text.empty() && text[0] == '/') p.anchor = ObjectPath::Anchor::Root;
    else if (!text.empty() && text[0] == '#') p.anchor = ObjectPath::Anchor::Template;
    if (p.anchor != ObjectPath::Anchor::Relative) text.remove_prefix(1);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // Tested after both trims, so "/" and "#" end here.
    if (text.empty()) return std::nullopt;
    for (;;) {
        auto slash = text.find('/');
        std::string_view name = text.substr(0, slash);
        if (name.empty()) return std::nullopt;
        p.names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return p;
}

TypeSuffix splitTypeSuffix(std::string_view text) {
    auto slash = text.rfind('/');
    auto dot = text.rfind('.');
    // "A.b/C" has no suffix, since its dot precedes the last slash.
    if (dot == std::string_view::npos || dot + 1 == text.size() || (slash != std::string_view::npos && dot < slash))
        return {text, {}};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace jl
