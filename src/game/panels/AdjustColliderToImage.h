// Makes the 2D box collider on its object match the size of the image there.
#pragma once

#include "engine/collider.h"
#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class AdjustColliderToImage : public Component {
    JL_COMPONENT(AdjustColliderToImage)
public:
    Ref<Image> image;              // taken from its own object at start
    Ref<BoxCollider2D> boxCollider;  // taken from its own object at start

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.field("image", &AdjustColliderToImage::image).field("boxCollider", &AdjustColliderToImage::boxCollider);
    }

private:
    void AdjustColliderSize();
};

}  // namespace jl
