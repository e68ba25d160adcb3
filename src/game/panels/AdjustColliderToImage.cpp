/*
 * Fits a box collider to the image on the same object once, at start; later size changes are not
 * followed.
 */
#include "game/panels/AdjustColliderToImage.h"

#include "scene/reflect.h"

namespace jl {

JL_REGISTER(AdjustColliderToImage)

void AdjustColliderToImage::onStart() {
    image = getComponent<Image>();
    boxCollider = getComponent<BoxCollider2D>();
    AdjustColliderSize();
}

void AdjustColliderToImage::AdjustColliderSize() {
    boxCollider->size = image->rect().sizeDelta();
    boxCollider->offset = {0, 0};
}

}  // namespace jl
