/*
 * Reads the stored switch once at start to set playback and the button pair; later stop and play
 * calls drive the source and rewrite the switch for the next start.
 */
#include "game/flow/BackgroundMusicPlayer.h"

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/settings_store.h"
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
    // A store without the key reads as 1, so music plays on a first run.
    bool on = engine().store().getInt(kMusicKey, 1) != 0;
    if (on) audioSource->play();
    if (musicOnButton) musicOnButton->setActive(on);
    if (musicOffButton) musicOffButton->setActive(!on);
}

void BackgroundMusicPlayer::StopBackgroundMusic() {
    if (audioSource) audioSource->stop();
    engine().store().setInt(kMusicKey, 0);
}

void BackgroundMusicPlayer::PlayBackgroundMusic() {
    if (audioSource) audioSource->play();
    engine().store().setInt(kMusicKey, 1);
}

}  // namespace jl
