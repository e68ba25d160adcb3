/*
 * Moves the image with the pointer in its parent's space and, when IsReturn is set, puts it back
 * where the drag began.
 */
#include "live/DragAndDropImage.h"

namespace jl {

void DragAndDropImage::onBeginDrag(PointerEvent&) { initialPosition = rect().anchoredPosition(); }

void DragAndDropImage::onDrag(PointerEvent& e) {
    Vec2 local = e.position;  // a root's parent space is the world
    // A position that cannot be mapped into the parent leaves the image where it is.
    if (Object* parent = gameObject()->parent())
        if (!screenPointToLocalPointInRectangle(parent->rect(), e.position, &local)) return;
    rect().setLocalPosition({local.x, local.y, 0});
}

void DragAndDropImage::onEndDrag(PointerEvent&) {
    if (IsReturn) rect().setAnchoredPosition(initialPosition);
}

JL_REGISTER(DragAndDropImage)

}  // namespace jl
