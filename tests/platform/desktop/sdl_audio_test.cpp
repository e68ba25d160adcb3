#include <gtest/gtest.h>

#include "platform/desktop/sdl_audio.h"

namespace jl {
namespace {

TEST(SdlAudioMix, AddsVoicesClampsLoopsAndMutes) {
    auto loud = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{30000, 30000, 30000});
    auto quiet = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{100, -100});
    std::vector<SdlAudio::Voice> voices{{loud, 0, false, 1.f, nullptr, ""}, {loud, 0, false, 1.f, nullptr, ""}, {quiet, 0, true, 0.5f, &voices, ""}};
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

TEST(SdlAudioMix, ALoopWaitingForItsClipKeepsItsTimeAndResumesWhereItGotTo) {
    auto clip = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{1, 2, 3, 4, 5});
    auto beep = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{700, 700});
    int tag = 0;
    std::vector<SdlAudio::Voice> voices{{nullptr, 0, true, 1.f, &tag, "bgm"},
                                        {nullptr, 0, true, 1.f, nullptr, "gone"},
                                        {beep, 0, true, 1.f, nullptr, ""}};
    int16_t out[4];
    SdlAudio::mix(voices, out, 4, true);
    SdlAudio::mix(voices, out, 3, true);
    ASSERT_EQ(voices.size(), 3u);  // waiting loops stay, with their time
    EXPECT_EQ(voices[0].pos, 7u);
    SdlAudio::resume(voices, [](void* ctx, const std::string& name) -> std::shared_ptr<const std::vector<int16_t>> {
        return name == "bgm" ? *static_cast<std::shared_ptr<const std::vector<int16_t>>*>(ctx) : nullptr;
    }, &clip);
    ASSERT_EQ(voices.size(), 2u);  // "gone" does not load
    EXPECT_EQ(voices[0].source, &tag);
    EXPECT_EQ(voices[0].pos, 2u);  // 7 frames into a 5-frame loop
    EXPECT_EQ(voices[1].samples, beep);  // a playing voice is left as it was
    SdlAudio::mix(voices, out, 2, false);
    EXPECT_EQ(out[0], 3 + 700);
    EXPECT_EQ(out[1], 4 + 700);
}

}  // namespace
}  // namespace jl
