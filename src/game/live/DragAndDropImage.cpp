/*
 * Moves the object with the pointer and settles its place on release. Each move is converted into
 * the parent's space, applied, then corrected in world space so that the whole box stays on the
 * root canvas. The release then chooses between the drag's start, the place held at start, and
 * leaving the object where it was dropped.
 */
#include "game/live/DragAndDropImage.h"

#include <algorithm>

#include "game/live/CharacterEatingInteraction.h"
#include "game/live/JellyCtrl.h"
#include "scene/reflect.h"

namespace jl {

void DragAndDropImage::onStart() { home_ = rect().anchoredPosition(); }

void DragAndDropImage::onBeginDrag(PointerEvent&) { initialPosition = rect().anchoredPosition(); }

void DragAndDropImage::onDrag(PointerEvent& e) {
    Vec2 local = e.position;  // a root's parent space is the world
    if (Object* parent = gameObject()->parent())
        if (!screenPointToLocalPointInRectangle(parent->rect(), e.position, &local)) return;
    // Reached only when the conversion succeeds; otherwise the picture keeps the position of the
    // last good move.
    rect().setLocalPosition({local.x, local.y, 0});
    keepInsideCanvas();
}

void DragAndDropImage::onEndDrag(PointerEvent&) {
    if (IsReturn) {
        rect().setAnchoredPosition(initialPosition);
        return;
    }
    // Left anywhere else, a jelly would wait there for ever and the show with it.
    Ref<CharacterEatingInteraction> show = CharacterEatingInteraction::Instance();
    // Only a jelly dropped during a show is sent home; other pictures, or a jelly with no show
    // present, stay put.
    if (auto* jelly = getComponent<JellyCtrl>(); jelly && show && !show->IsOnTarget(*jelly))
        rect().setAnchoredPosition(home_);
}

namespace {
struct Box {
    float minX, minY, maxX, maxY;
};
Box bounds(const RectTransform& r) {
    auto c = r.worldCorners();
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Vec3& p : c) {
        b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y), b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}
// How far [lo, hi] must move to lie inside [min, max]; centred when it is the wider.
float shiftInto(float lo, float hi, float min, float max) {
    // With limits 0 to 300, a span of -20 to 80 moves by 20, while 0 to 400 is too wide and moves
    // by 150 - 200 = -50.
    if (hi - lo > max - min) return (min + max) / 2 - (lo + hi) / 2;
    if (lo < min) return min - lo;
    if (hi > max) return max - hi;
    return 0;
}
}  // namespace

void DragAndDropImage::keepInsideCanvas() {
    Object* root = gameObject();
    while (root->parent()) root = root->parent();
    if (root == gameObject()) return;
    Box canvas = bounds(root->rect()), self = bounds(rect());
    float dx = shiftInto(self.minX, self.maxX, canvas.minX, canvas.maxX);
    float dy = shiftInto(self.minY, self.maxY, canvas.minY, canvas.maxY);
    if (dx == 0 && dy == 0) return;
    Vec3 p = rect().worldPosition();
    rect().setWorldPosition({p.x + dx, p.y + dy, p.z});
}

JL_REGISTER(DragAndDropImage)

}  // namespace jl
