// One press, one tap sound: the front-ends' press hook plays it, the scenes' buttons do not.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio.h"
#include "support/audio_recorder.h"
#include "support/game_scene_fixture.h"

using namespace jl;

namespace {

// Installs the press hook itself, so each press in a test goes through playTapSound as it would in
// a front-end. The recorder keeps the clips played, and taps() counts sfx_tap alone.
class TapSoundTest : public test::GameSceneTest {
protected:
    test::AudioRecorder audio;
    TapSoundTest() { e.input().onPress = [](Object* pressed) { playTapSound(pressed); }; }
    long taps() { return std::count(audio.played.begin(), audio.played.end(), "sfx_tap"); }
};

TEST_F(TapSoundTest, EachButtonPressSoundsOnce) {
    struct Case {
        const char* scene;
        // The order matters: in scene 1, Play closes the loading card that covers the workshop
        // buttons.
        std::vector<const char*> buttons;  // tapped in this order
    };
    const Case cases[] = {
        {"1", {"/Canvas/Loading/Play", "/Canvas/Workshop/Bar/Content/1", "/Canvas/Workshop/OK", "/Canvas/Mute"}},
        {"TeaShop", {"/Canvas/Start/Play", "/Canvas/Mute"}},
    };
    e.store().setInt("HasClickedStartButton", 1);
    for (const Case& c : cases) {
        load(c.scene);
        for (const char* b : c.buttons) {
            SCOPED_TRACE(std::string(c.scene) + " " + b);
            // Cleared before the wait, so a tap clip played by something that opens by itself
            // would also break the count of 1.
            audio.played.clear();
            e.runSeconds(3);  // whatever opens first has opened
            tap(b);
            EXPECT_EQ(taps(), 1);
        }
    }
}

TEST_F(TapSoundTest, APressOnNothingOrADisabledButtonIsSilent) {
    load("1");
    tapAt({0, -2000});
    Object* replay = at("/Canvas/Finished/Replay");
    replay->getComponent<Button>()->interactable = false;
    // Called directly, because the Finished panel is closed at this point and a tap could not
    // reach its button.
    playTapSound(replay);
    EXPECT_EQ(taps(), 0);
}

}  // namespace
