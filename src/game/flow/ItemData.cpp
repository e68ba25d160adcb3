/*
 * Makes skin-name words by lowercasing the enum names.
 */
#include "game/flow/ItemData.h"

#include <cctype>

#include "scene/reflect.h"

namespace jl {

namespace {
std::string lower(std::string s) {
    // The unsigned cast matters: tolower is undefined for negative char values.
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}
}  // namespace

std::string colorWord(ItemData::ColorType c) { return lower(enumText(c)); }
std::string shapeWord(ItemData::ShapeType s) { return lower(enumText(s)); }

}  // namespace jl
