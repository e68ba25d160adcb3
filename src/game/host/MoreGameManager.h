// An element the host may hide: it asks with "SetMoreGame" each time it becomes active, and a press of its
// button opens the host's page of more games.
#pragma once

#include "game/host/HostConfigured.h"

namespace jl {

class MoreGameManager : public HostToggle {
    JL_COMPONENT(MoreGameManager)
public:
    void SetMoreGame();
    void MoreGame();  // opens the host's page of more games
    void setMoreGame(std::string value) { answer(value); }  // called back by the host

    template <class B>
    static void reflect(B& t) {
        reflectShared<MoreGameManager>(t);
        t.op("SetMoreGame", &MoreGameManager::SetMoreGame)
            .op("MoreGame", &MoreGameManager::MoreGame)
            .hostCallback("setMoreGame", &MoreGameManager::setMoreGame);
    }

protected:
    void sendSetting() override { SetMoreGame(); }
    void onPressed() override;
};

}  // namespace jl
