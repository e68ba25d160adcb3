/*
 * Starts the looping music if a clip is assigned; without one it logs a warning and leaves the
 * audio source untouched.
 */
#include "game/flow/BackgroundMusicPlayer.h"

#include "engine/audio.h"
#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(BackgroundMusicPlayer)

void BackgroundMusicPlayer::onStart() {
    audioSource = getComponent<AudioSource>();
    if (!backgroundMusic) {
        Log::warning("Background music is not assigned!");
        return;
    }
    audioSource->clip = backgroundMusic;
    audioSource->loop = true;
    audioSource->play();
}

void BackgroundMusicPlayer::StopBackgroundMusic() {
    // Does nothing before start has taken the source.
    if (audioSource) audioSource->stop();
}

}  // namespace jl
