/*
 * Each activation sends "SetGameName" to the host, whose answer fills whichever of the two labels
 * are set.
 */
#include "game/host/GameName.h"

#include "scene/reflect.h"

namespace jl {

JL_REGISTER(GameName)

void GameName::onEnabled() { SetEmail(); }

void GameName::SetEmail() { askHost("SetGameName", "setEmail", TestValue); }

void GameName::setEmail(std::string value) {
    if (value == Hidden) return hide();
    if (gameName_Label) gameName_Label->text = value;
    if (gameName) gameName->text = value;
}

}  // namespace jl
