// Loops the background music on the audio source of its own object from start-up on.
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

    void onStart() override;
    void StopBackgroundMusic();

    template <class B>
    static void reflect(B& t) {
        t.field("backgroundMusic", &BackgroundMusicPlayer::backgroundMusic)
            .readonly("audioSource", &BackgroundMusicPlayer::audioSource)
            .op("StopBackgroundMusic", &BackgroundMusicPlayer::StopBackgroundMusic);
    }
};

}  // namespace jl
