// A stored text that grew huge (a damaged or tampered save) reaches the log cut to a readable
// length, not copied whole into every line that names it.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "support/game_scene_fixture.h"

namespace jl::test {
namespace {

using StoredTextInLog = GameSceneTest;

TEST_F(StoredTextInLog, AHugeSavedSkinNameIsCutInEveryLine) {
    for (const char* key : {"SavedSkin_Player1", "SavedSkin_Player2"}) {
        e.store().clear();
        ASSERT_TRUE(e.store().setString(key, std::string(1 << 20, 'x')));
        LogCapture log;
        load("1");  // the streamer restores the saved skin when the scene starts
        bool named = false;
        for (auto& l : log.lines()) {
            EXPECT_LT(l.text.size(), 400u) << key << ": " << l.text.substr(0, 120);
            named = named || l.text.find("1048576 bytes") != std::string::npos;
        }
        EXPECT_TRUE(named) << key << ": no line names the saved skin";
    }
}

}  // namespace
}  // namespace jl::test
