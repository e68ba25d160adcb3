// A skeleton view plays the clips its animations' event keys name, once each, while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/audio_recorder.h"
#include "engine/ui.h"
#include "skeleton/skeleton_view.h"
#include "support/skeleton_test_util.h"

namespace jl {
namespace {

TEST(SkeletonViewEvents, EventKeysPlayTheirClipsAsTheViewRuns) {
    test::AudioRecorder out;
    {
        Engine e;
        Object* o = e.createObject("Streamer");
        auto* view = o->addComponent<SkeletonView>();
        view->skeletonDataAsset = test::loadInline(R"({"bones": [{"name": "b"}], "animations": [
            {"name": "eat", "duration": 1, "timelines": [{"type": "event", "keys": [{"time": 0.5, "value": "sfx_bite"}]}]}]})");
        view->initialize(true);
        view->setAnimation(0, "eat", false);
        e.runSeconds(0.4);
        EXPECT_TRUE(out.played.empty());
        e.runSeconds(2);
        EXPECT_EQ(out.played, std::vector<std::string>{"sfx_bite"});
        o->setActive(false);  // a hidden view does not run, so it makes no sound
        view->setAnimation(0, "eat", false);
        e.runSeconds(2);
        EXPECT_EQ(out.played.size(), 1u);
    }
}

}  // namespace
}  // namespace jl
