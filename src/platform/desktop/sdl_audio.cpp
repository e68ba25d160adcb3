/*
 * Plays named clips through an SDL device whose callback mixes a shared list of voices. play()
 * fetches a clip from the cache, or decodes and resamples it, then adds a voice; SDL's audio
 * thread calls callback(), which has mix() sum the voices, advance them and drop finished
 * one-shots. Since both threads touch voices_, the methods that change it hold the device lock,
 * and file reading and decoding are done before that lock is taken. Without a device, play(),
 * stop() and setVolume() return at once.
 */
#include "platform/desktop/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/log.h"
#include "platform/audio/sound_decode.h"

namespace jl {

SdlAudio::SdlAudio(std::string soundsDir) : dir_(std::move(soundsDir)) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warning(jl::format("no sound: {0}", std::string(SDL_GetError())));
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    // With 0 as the allowed changes, SDL converts to the hardware's format itself, so the callback
    // can count on mono 16-bit samples.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        Log::warning(jl::format("no sound: {0}", std::string(SDL_GetError())));
        return;
    }
    rate_ = have.freq;
    // A device opens paused; the callback starts running only from here, after rate_ is set.
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudio::~SdlAudio() {
    // Closing ends the callback before the members it reads are destroyed.
    if (device_) SDL_CloseAudioDevice(device_);
}

// Converted once to the mixer's rate (mono 16-bit), linearly: the clips are short.
static std::vector<int16_t> resample(const std::vector<int16_t>& in, int from, int to) {
    if (from == to || in.empty() || from <= 0 || to <= 0) return in;
    size_t n = static_cast<size_t>(static_cast<double>(in.size()) * to / from);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Going from 11025 to 22050, output 3 sits at input position 1.5: halfway between samples
        // 1 and 2. At the end b stays on the last sample, so nothing is read past it.
        double pos = static_cast<double>(i) * from / to;
        size_t a = std::min(static_cast<size_t>(pos), in.size() - 1), b = std::min(a + 1, in.size() - 1);
        double t = pos - static_cast<double>(a);
        out[i] = static_cast<int16_t>(in[a] + (in[b] - in[a]) * t);
    }
    return out;
}

std::shared_ptr<const std::vector<int16_t>> SdlAudio::decoded(const std::string& name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

std::shared_ptr<const std::vector<int16_t>> SdlAudio::clip(const std::string& name) {
    if (auto samples = decoded(name)) return samples;
    std::string path = dir_ + "/" + name + ".ogg";
    std::vector<int16_t> samples;
    std::string why;
    if (std::ifstream in{path, std::ios::binary}) {
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        DecodedSound sound = decodeOggVorbis(bytes.data(), bytes.size());
        if (sound.ok()) samples = resample(downmixToMono(sound), sound.rate, rate_);
        else why = sound.error;
    } else {
        why = "no file " + path;
    }
    if (!why.empty()) {
        // missing_ only keeps the warning to one per name; a later request tries the file again.
        if (missing_.insert(name).second) Log::warning(jl::format("sound '{0}' does not load: {1}", name, why));
        return nullptr;
    }
    // Voices share these samples with the cache instead of copying them.
    auto shared = std::make_shared<const std::vector<int16_t>>(std::move(samples));
    clips_[name] = shared;
    return shared;
}

void SdlAudio::play(const std::string& name, bool loop, float volume, const void* source) {
    if (!device_) return;
    auto samples = muted_ ? decoded(name) : clip(name);
    bool playable = samples && !samples->empty();
    // Muted, a clip not decoded yet stays so: a loop waits for the sound to come back, a one-shot
    // would end unheard (it still ends what its source played).
    bool waits = !samples && muted_ && loop;
    bool endsSource = !samples && muted_ && source;
    if (!playable && !waits && !endsSource) return;
    SDL_LockAudioDevice(device_);
    // The source's old voice goes before the count is checked, so replacing a clip works even with
    // 32 voices playing. Beyond that limit a new sound is dropped.
    if (source) std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
    if ((playable || waits) && voices_.size() < 32)
        voices_.push_back({samples, 0, loop, std::clamp(volume, 0.f, 1.f), source, waits ? name : std::string()});
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::resume(std::vector<Voice>& voices, ClipSource clip, void* ctx) {
    for (auto& v : voices) {
        if (v.samples || v.clip.empty()) continue;
        v.samples = clip(ctx, v.clip);
        // The time waited is wrapped into the clip: pos 50000 in a clip of 22050 samples becomes
        // 5900.
        if (v.samples && !v.samples->empty()) v.pos %= v.samples->size();
    }
    std::erase_if(voices, [](const Voice& v) { return !v.samples || v.samples->empty(); });
}

void SdlAudio::stop(const void* source) {
    if (!device_ || !source) return;
    SDL_LockAudioDevice(device_);
    std::erase_if(voices_, [&](const Voice& v) { return v.source == source; });
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::setVolume(const void* source, float volume) {
    if (!device_ || !source) return;
    SDL_LockAudioDevice(device_);
    for (Voice& v : voices_)
        if (v.source == source) v.volume = std::clamp(volume, 0.f, 1.f);
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::setMuted(bool m) {
    if (!device_) {
        muted_ = m;
        return;
    }
    // The waiting loops' clips are decoded before the mixer sees them (it never decodes).
    std::vector<std::string> waiting;
    if (!m) {
        SDL_LockAudioDevice(device_);
        for (auto& v : voices_)
            if (!v.samples && !v.clip.empty()) waiting.push_back(v.clip);
        SDL_UnlockAudioDevice(device_);
    }
    for (auto& name : waiting) clip(name);
    // Voices get their samples and muted_ changes under one lock, so no callback sees one without
    // the other. The lookup here is decoded(), which never reads a file.
    SDL_LockAudioDevice(device_);
    if (!m)
        resume(voices_, [](void* self, const std::string& name) { return static_cast<SdlAudio*>(self)->decoded(name); }, this);
    muted_ = m;
    SDL_UnlockAudioDevice(device_);
}

int SdlAudio::voices() const { return static_cast<int>(voices_.size()); }

void SdlAudio::mix(std::vector<Voice>& voices, int16_t* out, int frames, bool muted) {
    std::vector<int32_t> acc(static_cast<size_t>(frames), 0);
    for (auto& v : voices) {
        if (!v.samples) {  // waiting for its clip: only its time goes on
            v.pos += static_cast<size_t>(frames);
            continue;
        }
        const auto& s = *v.samples;
        // Volume becomes a gain in 256ths: 0.5 gives 128, and a sample of 1000 adds 500. Sums are
        // kept in 32 bits and clamped only at the end, so loud voices together do not wrap around.
        auto gain = static_cast<int32_t>(v.volume * 256.f);
        for (int i = 0; i < frames && !s.empty(); ++i) {
            if (v.pos >= s.size()) {
                if (!v.loop) break;
                v.pos = 0;
            }
            acc[static_cast<size_t>(i)] += s[v.pos++] * gain / 256;
        }
    }
    // Loops and voices still waiting for a clip stay.
    std::erase_if(voices, [](const Voice& v) { return v.samples && !v.loop && v.pos >= v.samples->size(); });
    for (int i = 0; i < frames; ++i)
        out[i] = muted ? 0 : static_cast<int16_t>(std::clamp<int32_t>(acc[static_cast<size_t>(i)], -32768, 32767));
}

void SdlAudio::callback(void* self, uint8_t* stream, int len) {
    auto* a = static_cast<SdlAudio*>(self);
    // len counts bytes; at two bytes per mono sample, 1024 bytes are 512 frames.
    mix(a->voices_, reinterpret_cast<int16_t*>(stream), len / 2, a->muted_);
}

}  // namespace jl
