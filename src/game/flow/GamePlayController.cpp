/*
 * Moves the play-through from panel to panel by polling flags on the workshop and the live stream
 * each frame.
 */
#include "game/flow/GamePlayController.h"

#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

void GamePlayController::onStart() {
    if (MakeGelatoPanel->currentStep == MakeJellyController::ButtonStep::完成) {
        MakeGelatoPanel->gameObject()->setActive(false);
        CompletePanel->gameObject()->setActive(true);
    }
}

void GamePlayController::onUpdate() {
    if (MakeGelatoPanel->isCompelete && !isNext) {
        Log::info(format("MakeGelatoPanel 完成，isNext = {0}", isNext));
        MakeGelatoPanel->gameObject()->setActive(false);
        CompletePanel->gameObject()->setActive(true);
        // Latches the step; otherwise every later frame would start another wait.
        isNext = true;
        startRoutine(WaitForNext(kCompletionSeconds));
    }
    // Repeats each frame while the stream is over, setting the same panel states again.
    if (gamePlayLivePanel->isOver) showFinished();
}

void GamePlayController::showFinished() {
    Log::info("游戏结束条件已满足，开始执行游戏结束逻辑");
    gamePlayLivePanel->gameObject()->setActive(false);
    finishedPanel->setActive(true);
}

Routine GamePlayController::WaitForNext(float time) {
    co_await WaitSeconds(time);
    Log::info("等待完成，开始切换面板");
    CompletePanel->gameObject()->setActive(false);
    gamePlayLivePanel->gameObject()->setActive(true);
    // Checked again here so that a stream already over gives way at once, without waiting for the
    // next update.
    if (gamePlayLivePanel->isOver) showFinished();
}

JL_REGISTER(GamePlayController)

}  // namespace jl
