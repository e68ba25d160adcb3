// Sound: the output the front-end sets, one-shot clips, the tap sound and the audio source component.
#pragma once

#include <string>

#include "engine/assets.h"
#include "engine/object.h"

namespace jl {

// What plays sound: set by the front-end; headless it only records.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const std::string& clip, bool loop, float volume, const void* source) = 0;
    virtual void stop(const void* source) = 0;
    virtual void setVolume(const void* source, float volume) {}  // a playing source's, from now on
};
void setAudioOutput(AudioOutput* out);  // nullptr: silent
// A one-shot sound not tied to a source (an animation's event); nothing without an output.
void playClip(const std::string& clip, float volume = 1);
// The front-ends' press hook: the tap sound, once for each press that lands on a button taking it.
// The scenes bind no tap sound of their own, so a press sounds once.
void playTapSound(const Object* pressed);

class AudioSource : public Component {
    JL_COMPONENT(AudioSource)
public:
    AudioClip clip;            // = none
    bool loop = false;         // = false
    bool playOnAwake = false;  // = false
    float volume = 1;          // = 1
    bool mute = false;         // = false
    bool isPlaying() const { return playing_; }
    void play();
    void stop();
    void playOneShot(const AudioClip& clip);
    void setVolume(float v);  // also what is playing now
    void onCreated() override;
    void onDisabled() override;

private:
    bool playing_ = false;
};

}  // namespace jl
