// A jelly record: an item record that also carries the finished jelly's pictures for one shape and
// colour. Lookups take the first record in list order whose shape and colour both match.
#pragma once

#include <memory>
#include <vector>

#include "game/flow/ItemData.h"

namespace jl {

// An array of sprites that several records may hold as one object.
using SpriteArray = std::shared_ptr<std::vector<Sprite>>;

class JellyData : public ItemData {
public:
    JellyData() = default;

    Sprite GetShapeColorImage() const override { return shapeColorImage; }
    void setShapeColorImage(Sprite s) { shapeColorImage = std::move(s); }

    Sprite jellyImage;  // = none // the jelly as it sits on the tray
    // = empty // one frame per bite; a scene-stored array is never absent
    SpriteArray eatAnimationSprites = std::make_shared<std::vector<Sprite>>();

    template <class B>
    static void reflect(B& b) {
        reflectItem<JellyData>(b);
        b.field("shapeColorImage", &JellyData::shapeColorImage)
            .field("jellyImage", &JellyData::jellyImage)
            .field("eatAnimationSprites", &JellyData::eatAnimationSprites);
    }

private:
    Sprite shapeColorImage;  // = none
};

// The first record in list order whose shape and colour both match; null when none does.
inline std::shared_ptr<JellyData> findJelly(const std::vector<std::shared_ptr<JellyData>>& list,
                                            ItemData::ShapeType shape, ItemData::ColorType color) {
    for (auto& d : list)
        if (d && d->Shape() == shape && d->Color() == color) return d;
    return nullptr;
}

}  // namespace jl
