// Sound on the desktop: SDL audio and a small mixer that plays Ogg Vorbis clips by name from a
// folder (assets/sounds/<name>.ogg), decoded on first use. A source plays one clip at a time; one-shots
// (no source) overlap. Muting silences the mix without stopping what plays; while muted a clip not
// yet decoded is not decoded (a one-shot would end unheard, a loop waits for the sound to come back).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace jl {

class SdlAudio : public AudioOutput {
public:
    // Opens the default output device; without one (no sound card, CI) every call is a no-op.
    explicit SdlAudio(std::string soundsDir);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool open() const { return device_ != 0; }
    void play(const std::string& clip, bool loop, float volume, const void* source) override;
    void stop(const void* source) override;
    void setVolume(const void* source, float volume) override;
    void setMuted(bool m);
    bool muted() const { return muted_; }
    int voices() const;

    // The mixing step, public for tests: adds the voices into `out` (mono, 16-bit) and advances them.
    // A loop started while muted waits for its clip (samples null, clip named) and keeps its time
    // in pos; it is decoded when the sound comes back on.
    struct Voice {
        std::shared_ptr<const std::vector<int16_t>> samples;
        size_t pos = 0;
        bool loop = false;
        float volume = 1;
        const void* source = nullptr;
        std::string clip;
    };
    static void mix(std::vector<Voice>& voices, int16_t* out, int frames, bool muted);
    // Gives the waiting voices their clips (from `clip`, null when it does not load), each where
    // its time has got to; those without one go.
    using ClipSource = std::shared_ptr<const std::vector<int16_t>> (*)(void* ctx, const std::string& name);
    static void resume(std::vector<Voice>& voices, ClipSource clip, void* ctx);

private:
    std::shared_ptr<const std::vector<int16_t>> clip(const std::string& name);  // decoded on first use
    std::shared_ptr<const std::vector<int16_t>> decoded(const std::string& name) const;  // null until then
    static void callback(void* self, uint8_t* stream, int len);

    std::string dir_;
    uint32_t device_ = 0;
    int rate_ = 22050;
    bool muted_ = false;
    std::vector<Voice> voices_;
    std::map<std::string, std::shared_ptr<const std::vector<int16_t>>> clips_;
    std::set<std::string> missing_;
};

}  // namespace jl
