#include "game/live/ViewerRequestController.h"

#include "engine/engine.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

bool ViewerRequestController::isFirst = false;

namespace {
const StaticReset staticsReset{[] { ViewerRequestController::isFirst = false; }};
}  // namespace

void ViewerRequestController::onStart() {
    if (requestAtStart) requestAtStart->GetRandomRequestJelly();
}

void ViewerRequestController::ShowViewerRequest() { startRoutine(WaitActive()); }

void ViewerRequestController::ShowViewerRequestDoWait() {
    if (!isFirst) startRoutine(ActiveGame());
}

Routine ViewerRequestController::WaitActive() {
    co_await WaitSeconds(1.f);
    requestPopup->setActive(true);
    co_await WaitSeconds(3.f);
    requestPopup->setActive(false);
}

Routine ViewerRequestController::ActiveGame() {
    isFirst = true;
    // The flag comes down however the routine ends: a popup cut short by a scene reload (or a fault)
    // must not block every later request for the rest of the run.
    struct Lower {
        ~Lower() { isFirst = false; }
    } lower;
    requestPopup->setActive(true);
    co_await WaitSeconds(3.f);
    requestPopup->setActive(false);
}

JL_REGISTER(ViewerRequestController)

}  // namespace jl
