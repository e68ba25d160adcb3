/*
 * Checks three parts of the desktop front-end by direct calls on values built in each test: the
 * filter that turns raw pointer events into down, move and up, the mixer that sums voices into a
 * sample buffer, and the parser for the window's arguments. The filter and the voice list carry
 * state from call to call, so the order of the calls inside a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include "platform/desktop/sdl_audio.h"
#include "platform/desktop/window_app.h"

namespace jl {
namespace {

using Out = PointerFilter::Out;

// Drops the world points so that a test can compare just the sequence of events.
std::vector<Out::Kind> kinds(const std::vector<Out>& v) {
    std::vector<Out::Kind> k;
    for (auto& o : v) k.push_back(o.kind);
    return k;
}

TEST(PointerFilter, SmallWobblesStayATapAndDragsStartPastTheThreshold) {
    PointerFilter f;
    // The arguments are the window position, the world point and the pointer id. The threshold is
    // judged on the window position, while the world point is what the events carry.
    EXPECT_EQ(kinds(f.down({100, 100}, {1, 1}, 0)), (std::vector<Out::Kind>{Out::Down}));
    EXPECT_TRUE(f.move({103, 102}, {2, 2}, 0).empty());  // under the threshold
    EXPECT_EQ(kinds(f.up({3, 3}, 0)), (std::vector<Out::Kind>{Out::Up}));  // a click, no drag
    EXPECT_FALSE(f.pressed());

    f.down({100, 100}, {1, 1}, 0);
    EXPECT_EQ(kinds(f.move({110, 100}, {5, 5}, 0)), (std::vector<Out::Kind>{Out::Move}));
    // This point is only 1 away from the press at (100, 100), less than the wobble swallowed
    // above. It is still reported because the drag has already begun.
    EXPECT_EQ(kinds(f.move({101, 100}, {6, 6}, 0)), (std::vector<Out::Kind>{Out::Move}));  // once dragging, every move
    auto up = f.up({7, 7}, 0);
    ASSERT_EQ(kinds(up), (std::vector<Out::Kind>{Out::Move, Out::Up}));  // the drag ends where it lifted
    EXPECT_EQ(up[1].world, (Vec2{7, 7}));
}

TEST(PointerFilter, OnlyThePointerThatWentDownCounts) {
    PointerFilter f;
    f.down({0, 0}, {0, 0}, 1);
    EXPECT_TRUE(f.down({50, 50}, {5, 5}, 2).empty());  // a second finger
    EXPECT_TRUE(f.move({90, 90}, {9, 9}, 2).empty());
    EXPECT_TRUE(f.up({9, 9}, 2).empty());
    // The ignored events of pointer 2 must not have ended or changed the press of pointer 1.
    EXPECT_EQ(kinds(f.up({0, 0}, 1)), (std::vector<Out::Kind>{Out::Up}));
    EXPECT_TRUE(f.up({0, 0}, 1).empty());  // an up without a down
}

TEST(SdlAudioMix, AddsVoicesClampsLoopsAndMutes) {
    auto loud = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{30000, 30000, 30000});
    auto quiet = std::make_shared<const std::vector<int16_t>>(std::vector<int16_t>{100, -100});
    // Two one-shots of three samples play over a two-sample loop at half volume. The address in
    // the last voice only serves as a non-null source tag.
    std::vector<SdlAudio::Voice> voices{{loud, 0, false, 1.f, nullptr}, {loud, 0, false, 1.f, nullptr}, {quiet, 0, true, 0.5f, &voices}};
    int16_t out[4];
    // The first sample is 30000 + 30000 + 50 = 60050, which clamps to 32767. By the fourth both
    // one-shots have run out and the loop is on its second sample again: -100 * 0.5 = -50.
    SdlAudio::mix(voices, out, 4, false);
    EXPECT_EQ(out[0], 32767);  // clamped, not wrapped
    EXPECT_EQ(out[3], -50);    // the one-shots ended; the loop goes on at half volume
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_TRUE(voices[0].loop);
    SdlAudio::mix(voices, out, 4, true);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(voices.size(), 1u);  // muted voices still advance
}

TEST(WindowOptions, ParsesAndRejects) {
    WindowOptions o;
    std::string err;
    EXPECT_TRUE(parseWindowOptions({"--scene", "Home", "--size", "640x360", "--frames", "10", "--mute"}, &o, &err)) << err;
    EXPECT_EQ(o.scene, "Home");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.frames, 10);
    EXPECT_TRUE(o.mute);
    EXPECT_TRUE(parseWindowOptions({"--bench", "300", "--bench-clear", "200"}, &o, &err)) << err;
    EXPECT_EQ(o.bench, 300);
    EXPECT_EQ(o.benchClear, 200);
    EXPECT_EQ(o.gl, "auto");
    for (const char* path : {"glx", "egl", "auto"}) {
        EXPECT_TRUE(parseWindowOptions({"--gl", path}, &o, &err)) << err;
        EXPECT_EQ(o.gl, path);
    }
    // "10x10" is well formed but still refused, and "GLX" fails because the values are
    // case-sensitive.
    for (auto bad : std::vector<std::vector<std::string>>{{"--size", "640"}, {"--size", "10x10"}, {"--frames", "-1"},
                                                          {"--seed"}, {"--bogus"}, {"--bench", "0"},
                                                          {"--bench-clear"}, {"--bench-clear", "x"},
                                                          {"--gl"}, {"--gl", "GLX"}, {"--gl", "vulkan"},
                                                          {"--dump-frame"}}) {
        WindowOptions w;
        EXPECT_FALSE(parseWindowOptions(bad, &w, &err)) << bad[0];
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
}  // namespace jl
