/*
 * Turns the colour of the current choice into a skin name at start; the word "none" leaves the
 * view's skin as it was.
 */
#include "game/workshop/SetBottle.h"

#include "game/flow/GameManager.h"
#include "scene/reflect.h"

namespace jl {

void SetBottle::onStart() {
    auto& choice = need(GameManager::Instance()->jellyShapeClorItemData, "GameManager.jellyShapeClorItemData");
    std::string word = colorWord(choice.Color());
    if (word == "none") return;
    SetSkin("color/" + word);
}

JL_REGISTER(SetBottle)

}  // namespace jl
