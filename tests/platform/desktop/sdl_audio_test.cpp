#include <gtest/gtest.h>

#include "platform/desktop/sdl_audio.h"

namespace jl {
namespace {

TEST(SdlAudioMix, AddsVoicesClampsLoopsAndMutes) {
    auto loud = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{30000, 30000, 30000});
    auto quiet = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{100, -100});
    std::vector<SdlAudio::Voice> voices{{loud, 0, false, 1.f, nullptr}, {loud, 0, false, 1.f, nullptr}, {quiet, 0, true, 0.5f, &voices}};
    int16_t out[4];
    SdlAudio::mix(voices, out, 4, false);
    EXPECT_EQ(out[0], 32767);  // clamped, not wrapped
    EXPECT_EQ(out[3], -50);    // the one-shots ended; the loop goes on at half volume
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].loop);
    SdlAudio::mix(voices, out, 4, true);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(voices.size(), 1u);  // muted voices still advance
}

}  // namespace
}  // namespace jl
