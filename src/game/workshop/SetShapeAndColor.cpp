/*
 * Joins the words for the chosen shape and colour into one skin path and applies it at start.
 */
#include "game/workshop/SetShapeAndColor.h"

#include "game/flow/GameManager.h"
#include "scene/reflect.h"

namespace jl {

std::string SetShapeAndColor::GetSkinName(const std::string& shape, const std::string& color) {
    // Empty stands for no skin; onStart tests for it, so SetSkin's empty-name error is not logged.
    if (shape == "none" || color == "none") return {};
    return shape + "/" + shape + "-" + color;
}

void SetShapeAndColor::onStart() {
    auto& choice = need(GameManager::Instance()->jellyShapeClorItemData, "GameManager.jellyShapeClorItemData");
    std::string name = GetSkinName(shapeWord(choice.Shape()), colorWord(choice.Color()));
    if (!name.empty()) SetSkin(name);
}

JL_REGISTER(SetShapeAndColor)

}  // namespace jl
