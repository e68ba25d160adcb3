// The stage flow of one play-through: workshop, completion panel, live stream, finished panel.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"
#include "game/flow/CompleteConterller.h"
#include "game/live/CharacterEatingInteraction.h"
#include "game/workshop/MakeJellyController.h"

namespace jl {

class GamePlayController : public Component {
    JL_COMPONENT(GamePlayController)
public:
    static constexpr float kCompletionSeconds = 2.f;  // the completion panel's time on screen

    Ref<MakeJellyController> MakeGelatoPanel;           // = none // the workshop; its object is the panel
    Ref<CompleteConterller> CompletePanel;              // = none // its object is the completion panel
    Ref<CharacterEatingInteraction> gamePlayLivePanel;  // = none // its object is the live-stream panel
    Ref<Object> finishedPanel;                          // = none

    void onStart() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.field("MakeGelatoPanel", &GamePlayController::MakeGelatoPanel)
            .field("CompletePanel", &GamePlayController::CompletePanel)
            .field("gamePlayLivePanel", &GamePlayController::gamePlayLivePanel)
            .field("finishedPanel", &GamePlayController::finishedPanel)
            .readonly("isNext", &GamePlayController::isNext);
    }

private:
    bool isNext = false;  // the workshop's completion has been handled; never cleared

    void showFinished();
    Routine WaitForNext(float time);
};

}  // namespace jl
