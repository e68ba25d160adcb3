/*
 * Passes clip requests to the one output that setAudioOutput stores; without an output, sounds are
 * dropped but sources still track their playing state. A source's own sound is keyed by its
 * address for later stop and volume calls, while one-shots pass nullptr.
 */
#include "engine/audio.h"

#include "engine/ui.h"

namespace jl {

namespace {
AudioOutput* g_audio = nullptr;
}
void setAudioOutput(AudioOutput* out) { g_audio = out; }

void playTapSound(const Object* pressed) {
    if (pressesAButton(pressed)) playClip("sfx_tap", 0.8f);
}

void playClip(const std::string& clip, float volume) {
    if (g_audio && !clip.empty()) g_audio->play(clip, false, volume, nullptr);
}

void AudioSource::play() {
    if (!clip) return;
    // Set even when muted or without an output.
    playing_ = true;
    if (g_audio && !mute) g_audio->play(clip.name, loop, volume, this);
}

void AudioSource::stop() {
    if (!playing_) return;
    playing_ = false;
    if (g_audio) g_audio->stop(this);
}

void AudioSource::setVolume(float v) {
    volume = v;
    if (playing_ && g_audio) g_audio->setVolume(this, v);
}

void AudioSource::playOneShot(const AudioClip& c) {
    if (g_audio && !mute && c) g_audio->play(c.name, false, volume, nullptr);
}

void AudioSource::onCreated() {
    if (playOnAwake) play();
}

void AudioSource::onDisabled() { stop(); }

}  // namespace jl
