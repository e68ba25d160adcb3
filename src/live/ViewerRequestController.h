// Shows and hides the viewer-request popup on a timer.
#pragma once

#include "engine/object.h"
#include "engine/routine.h"

namespace jl {

class ViewerRequestController : public Component {
    JL_COMPONENT(ViewerRequestController)
public:
    Ref<Object> requestPopup;  // = none // the object carrying RequestPopupJelly

    // True while a popup started by ShowViewerRequestDoWait is on screen; process-wide.
    static bool isFirst;

    void ShowViewerRequest();
    void ShowViewerRequestDoWait();

    template <class B>
    static void reflect(B& t) {
        t.field("requestPopup", &ViewerRequestController::requestPopup)
            .staticField("isFirst", &ViewerRequestController::isFirst)
            .op("ShowViewerRequest", &ViewerRequestController::ShowViewerRequest)
            .op("ShowViewerRequestDoWait", &ViewerRequestController::ShowViewerRequestDoWait);
    }

private:
    Routine WaitActive();
    Routine ActiveGame();
};

}  // namespace jl
