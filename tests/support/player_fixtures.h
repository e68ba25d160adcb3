// The two streamer characters' skeleton data of the live-stream fixtures.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skeleton/skeleton_data.h"

namespace jl::test {

inline std::shared_ptr<const SkeletonData> loadPlayer(const char* file) {
    std::string error;
    auto d = SkeletonData::loadFile(std::string(JL_TEST_DIR) + "/fixtures/scenes/live/skeletons/" + file, &error);
    EXPECT_TRUE(d) << error;
    return d;
}

}  // namespace jl::test
