// Shows and hides the viewer-request popup on a timer.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"
#include "game/live/RequestPopupJelly.h"

namespace jl {

class ViewerRequestController : public Component {
    JL_COMPONENT(ViewerRequestController)
public:
    Ref<Object> requestPopup;  // = none // the object carrying RequestPopupJelly
    // = none // set: this popup's request is made as the controller starts, so the child sees it
    // before making the jelly, and the show compares that request (nothing else need draw one)
    Ref<RequestPopupJelly> requestAtStart;

    // True while a popup started by ShowViewerRequestDoWait is on screen; process-wide.
    static bool isFirst;

    void ShowViewerRequest();
    void ShowViewerRequestDoWait();

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("requestPopup", &ViewerRequestController::requestPopup)
            .field("requestAtStart", &ViewerRequestController::requestAtStart)
            .staticField("isFirst", &ViewerRequestController::isFirst)
            .op("ShowViewerRequest", &ViewerRequestController::ShowViewerRequest)
            .op("ShowViewerRequestDoWait", &ViewerRequestController::ShowViewerRequestDoWait);
    }

private:
    Routine WaitActive();
    Routine ActiveGame();
};

}  // namespace jl
