// A list of jelly records answering picture lookups by shape and colour.
#pragma once

#include <memory>
#include <vector>

#include "engine/object.h"
#include "game/flow/JellyData.h"

namespace jl {

class JellyManager : public Component {
    JL_COMPONENT(JellyManager)
public:
    // The shapeColorImage of the first record of that shape and colour; none (and a warning) otherwise.
    Sprite GetJellyImage(ItemData::ShapeType shape, ItemData::ColorType color);

    template <class B>
    static void reflect(B& t) {
        t.field("jellyDatas", &JellyManager::jellyDatas);
    }

private:
    std::vector<std::shared_ptr<JellyData>> jellyDatas;  // = {} // set in the scene
};

}  // namespace jl
