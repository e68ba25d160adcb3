// The game's sounds are Ogg Vorbis files (assets/sounds/<name>.ogg); the window and the browser
// decode them with the same decoder, so a clip sounds the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jl {

struct DecodedSound {
    int rate = 0;      // samples a second
    int channels = 0;  // 1 or more, interleaved
    std::vector<int16_t> samples;
    std::string error;  // why it did not decode; empty when it did
    bool ok() const { return error.empty(); }
};

// Decodes a whole Ogg Vorbis file held in memory. A file that is not one (or is cut short before
// its first audio) comes back with an error and no samples.
DecodedSound decodeOggVorbis(const uint8_t* data, size_t size);

// Mixes interleaved channels down to mono.
std::vector<int16_t> downmixToMono(const DecodedSound& s);

}  // namespace jl
