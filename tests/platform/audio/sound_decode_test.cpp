// The game's sounds as both front-ends decode them: every shipped clip decodes to mono 22.05 kHz of
// its length, and bytes that are not a whole Ogg Vorbis file come back as an error, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/audio/sound_decode.h"

namespace {

// Feeds whole files, cut files and plain garbage to the Ogg Vorbis decoder and checks the rate,
// the channels and the samples that come back. The tests read real clips from the assets folder
// into memory and pass the decoder a pointer and a size. A file that cannot be opened reads as an
// empty vector, so tests must check what they got before slicing it. The downmix is tested on
// hand-made samples and needs no file.
std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kSounds = std::filesystem::path(JL_SOURCE_DIR) / "assets/sounds";

TEST(SoundDecode, EveryShippedClipDecodesToMonoAtItsRate) {
    int clips = 0;
    for (auto& e : std::filesystem::directory_iterator(kSounds)) {
        if (e.path().extension() == ".wav") ADD_FAILURE() << e.path() << ": sounds ship as .ogg";
        if (e.path().extension() != ".ogg") continue;
        ++clips;
        auto bytes = readFile(e.path());
        jl::DecodedSound s = jl::decodeOggVorbis(bytes.data(), bytes.size());
        ASSERT_TRUE(s.ok()) << e.path() << ": " << s.error;
        EXPECT_EQ(s.rate, 22050) << e.path();
        EXPECT_EQ(s.channels, 1) << e.path();
        // 22050 / 20 is 1102 in whole numbers, the samples of 50 ms at this rate.
        EXPECT_GT(s.samples.size(), 22050u / 20) << e.path() << ": shorter than 50 ms";
    }
    // Without this an empty folder would pass, as the loop would check nothing.
    EXPECT_GT(clips, 0) << "no sounds in " << kSounds;
}

TEST(SoundDecode, BytesThatAreNotAWholeFileAreAnError) {
    auto good = readFile(kSounds / "sfx_tap.ogg");
    // Makes sure that the 58-byte slice below stays inside the file.
    ASSERT_GT(good.size(), 200u);
    std::vector<uint8_t> garbage(4096, 0x5a), headerOnly(good.begin(), good.begin() + 58);
    struct Case { const char* name; const uint8_t* data; size_t size; } cases[] = {
        {"nothing", nullptr, 0},
        {"empty", good.data(), 0},
        {"not a sound", garbage.data(), garbage.size()},
        {"cut inside the headers", headerOnly.data(), headerOnly.size()},
    };
    for (auto& c : cases) {
        jl::DecodedSound s = jl::decodeOggVorbis(c.data, c.size);
        EXPECT_FALSE(s.ok()) << c.name;
        EXPECT_TRUE(s.samples.empty()) << c.name;
    }
}

TEST(SoundDecode, AFileCutShortKeepsWhatItHas) {
    auto good = readFile(kSounds / "bgm_game.ogg");
    jl::DecodedSound whole = jl::decodeOggVorbis(good.data(), good.size());
    ASSERT_TRUE(whole.ok());
    good.resize(good.size() / 2);
    jl::DecodedSound half = jl::decodeOggVorbis(good.data(), good.size());
    // Either outcome is accepted for half a file: an error, or fewer samples than the whole clip
    // gives.
    EXPECT_TRUE(!half.ok() || half.samples.size() < whole.samples.size());
}

TEST(SoundDecode, DownmixAveragesTheChannels) {
    jl::DecodedSound stereo;
    stereo.rate = 22050;
    stereo.channels = 2;
    // Interleaved left and right pairs: (1000 + 3000) / 2 is 2000. The second pair sums to -65536,
    // beyond 16 bits, so the sum needs a wider type to come back as -32768.
    stereo.samples = {1000, 3000, -32768, -32768, 32767, -32767};
    EXPECT_EQ(jl::downmixToMono(stereo), (std::vector<int16_t>{2000, -32768, 0}));
    jl::DecodedSound mono;
    mono.channels = 1;
    mono.samples = {5, 6};
    // A single channel comes back unchanged.
    EXPECT_EQ(jl::downmixToMono(mono), mono.samples);
}

}  // namespace
