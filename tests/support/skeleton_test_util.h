// Loading helpers shared by the skeleton tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skeleton/skeleton_data.h"

namespace jl::test {

inline std::string skeletonFixture(const std::string& file) {
    return std::string(JL_TEST_DIR) + "/fixtures/skeleton/" + file;
}

// The shared sample character (skins default/skin1/skin2, the streamer's animations).
inline std::shared_ptr<const SkeletonData> loadCharacter() {
    std::string error;
    auto data = SkeletonData::loadFile(skeletonFixture("character.json"), &error);
    EXPECT_TRUE(data) << error;
    return data;
}

inline std::shared_ptr<const SkeletonData> loadInline(const std::string& json) {
    std::string error;
    auto data = SkeletonData::loadJson(json, "inline.json", &error);
    EXPECT_TRUE(data) << error;
    return data;
}

}  // namespace jl::test
