// The home screen's start: loads the level scene after the stored "Level" (scene "1" on a first run).
#pragma once

#include "engine/object.h"

namespace jl {

class homeSrc : public Component {
    JL_COMPONENT(homeSrc)
public:
    static constexpr const char* LevelKey = "Level";

    void 开始游戏();

    template <class B>
    static void reflect(B& t) {
        t.op("开始游戏", &homeSrc::开始游戏);
    }
};

}  // namespace jl
