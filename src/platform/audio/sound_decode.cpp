/*
 * Decodes a whole Ogg Vorbis file to 16-bit samples with stb_vorbis and can average the channels
 * to mono. The library's buffer is copied into the result and freed on success and failure alike.
 */
#include "platform/audio/sound_decode.h"

#include <climits>
#include <cstdlib>

// stb_vorbis is a single-file library: this file holds its implementation (Debian's libstb-dev).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#endif
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace jl {

DecodedSound decodeOggVorbis(const uint8_t* data, size_t size) {
    DecodedSound out;
    if (!data || size == 0) {
        out.error = "empty file";
        return out;
    }
    // The decoder takes the length as an int, so a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX)) {
        out.error = "file too large";
        return out;
    }
    int channels = 0, rate = 0;
    short* pcm = nullptr;
    int frames = stb_vorbis_decode_memory(data, static_cast<int>(size), &channels, &rate, &pcm);
    if (frames < 0 || !pcm || channels <= 0 || rate <= 0) {
        // Freeing null is harmless, so one branch serves a failed decode and unusable output.
        std::free(pcm);
        out.error = "not an Ogg Vorbis file";
        return out;
    }
    out.rate = rate;
    out.channels = channels;
    // A frame holds one sample for each channel: 1000 stereo frames copy 2000 values.
    out.samples.assign(pcm, pcm + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::free(pcm);
    return out;
}

std::vector<int16_t> downmixToMono(const DecodedSound& s) {
    // Also catches the 0 channels of a failed decode, which would otherwise divide by zero below.
    if (s.channels <= 1) return s.samples;
    size_t frames = s.samples.size() / static_cast<size_t>(s.channels);
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        // Frame 3 of a stereo sound is samples 6 and 7. The int sum has room for loud input: 30000
        // and 20000 make 50000, which averages to 25000.
        for (int c = 0; c < s.channels; ++c) sum += s.samples[f * static_cast<size_t>(s.channels) + static_cast<size_t>(c)];
        mono[f] = static_cast<int16_t>(sum / s.channels);
    }
    return mono;
}

}  // namespace jl
