// Loops the background music on the audio source of its own object from start-up on, unless the
// player stopped the music ("Music" = 0 in the store, kept across starts). The optional buttons
// show which way it is: `musicOnButton` while it plays, `musicOffButton` while it is stopped.
#pragma once

#include "engine/assets.h"
#include "engine/object.h"
#include "engine/audio.h"

namespace jl {

class BackgroundMusicPlayer : public Component {
    JL_COMPONENT(BackgroundMusicPlayer)
public:
    AudioClip backgroundMusic;   // = none
    Ref<AudioSource> audioSource;  // = the audio source of this object, taken at start

    static constexpr const char* kMusicKey = "Music";
    Ref<Object> musicOnButton;   // = none
    Ref<Object> musicOffButton;  // = none

    void onStart() override;
    void StopBackgroundMusic();  // and keeps it stopped
    void PlayBackgroundMusic();  // and keeps it playing

    template <class B>
    static void reflect(B& t) {
        t.field("backgroundMusic", &BackgroundMusicPlayer::backgroundMusic)
            .readonly("audioSource", &BackgroundMusicPlayer::audioSource)
            .field("musicOnButton", &BackgroundMusicPlayer::musicOnButton)
            .field("musicOffButton", &BackgroundMusicPlayer::musicOffButton)
            .op("StopBackgroundMusic", &BackgroundMusicPlayer::StopBackgroundMusic)
            .op("PlayBackgroundMusic", &BackgroundMusicPlayer::PlayBackgroundMusic);
    }
};

}  // namespace jl
