// The layout rectangle of a screen object and the 2D affine chain that places it in the world.
//
// Conventions (the same as the mature UI engines use):
//   - A rectangle's local space has its origin at its pivot; rect() is in that space.
//   - The parent rectangle is taken in the parent's local space. The anchor reference point is the
//     anchor box (anchorMin..anchorMax of the parent rect) sampled at this rect's pivot;
//     anchoredPosition is the pivot's offset from it, and size = parentSize * (anchorMax - anchorMin)
//     + sizeDelta.
//   - localPosition is the pivot in the parent's local space; the local matrix is
//     translate(localPosition) * rotate(localRotation) * scale(localScale).
//   - A root rect (no parent) sits in a zero-size parent at the origin: its localPosition,
//     anchoredPosition and world position are the same. World units are root canvas units.
//   - Rotation is in degrees, counter-clockwise, about the axis perpendicular to the screen; world
//     rotation is the sum of the chain's local rotations (not wrapped into [0, 360)).
// The parent pointer is not owned; the object core keeps it up to date. Nothing is cached, so
// every derived value is exact for the current fields of the whole chain.
#pragma once

#include <array>

#include "engine/math.h"

namespace jl {

// An axis-aligned rectangle by its min corner and size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Vec2 min() const { return {x, y}; }
    constexpr Vec2 max() const { return {x + width, y + height}; }
    constexpr Vec2 size() const { return {width, height}; }
    constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside.
    constexpr bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

// p' = (a*x + c*y + tx, b*x + d*y + ty). Doubles so that deep chains and round trips stay exact
// to float precision.
struct Affine2 {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine2 identity() { return {}; }
    // translate(t) * rotate(degrees) * scale(s)
    static Affine2 trs(Vec2 t, float degrees, Vec2 s);
    Affine2 operator*(const Affine2& o) const;  // this after o
    Vec2 apply(Vec2 p) const;
    double determinant() const { return a * d - b * c; }
    // False (and *out untouched) when the matrix has no inverse (a zero scale in the chain).
    bool inverse(Affine2* out) const;
};

class RectTransform {
public:
    RectTransform() = default;

    RectTransform* parentRect() const { return parent_; }
    // Raw pointer swap for the object core: the fields are kept as they are. A parent that would make
    // a cycle (this rect or one below it) is refused with an error line.
    void setParentRect(RectTransform* parent);
    // Reparent keeping localPosition, localRotation and localScale (anchoredPosition is solved for the
    // new parent rect), or with worldPositionStays the world position, rotation and scale. False, and
    // nothing changes, when the new parent would make a cycle.
    bool setParent(RectTransform* newParent, bool worldPositionStays = false);
    // True when `ancestor` is this rect or above it.
    bool isChildOf(const RectTransform* ancestor) const;

    Vec2 anchorMin() const { return anchorMin_; }  // = (0.5, 0.5)
    void setAnchorMin(Vec2 v) { anchorMin_ = v; }
    Vec2 anchorMax() const { return anchorMax_; }  // = (0.5, 0.5)
    void setAnchorMax(Vec2 v) { anchorMax_ = v; }
    void setAnchors(Vec2 min, Vec2 max) { anchorMin_ = min; anchorMax_ = max; }
    Vec2 anchoredPosition() const { return anchoredPosition_; }  // = (0, 0)
    void setAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
    Vec2 sizeDelta() const { return sizeDelta_; }  // = (100, 100)
    void setSizeDelta(Vec2 v) { sizeDelta_ = v; }
    // Changing the pivot keeps anchoredPosition, so the rectangle moves around the pivot.
    Vec2 pivot() const { return pivot_; }  // = (0.5, 0.5)
    void setPivot(Vec2 v) { pivot_ = v; }
    Vec3 localScale() const { return localScale_; }  // = (1, 1, 1)
    void setLocalScale(Vec3 v) { localScale_ = v; }
    float localRotation() const { return localRotation_; }  // = 0 degrees
    void setLocalRotation(float degrees) { localRotation_ = degrees; }

    // Local space, relative to the pivot: min corner = -pivot * size.
    Rect rect() const;
    Vec2 size() const;
    // Sets sizeDelta so that size() becomes `size` with the current anchors; the pivot stays put.
    void setSize(Vec2 size);

    // The pivot in the parent's local space (relative to the parent's pivot); z is kept as given.
    Vec3 localPosition() const;
    void setLocalPosition(Vec3 p);
    Vec3 worldPosition() const;
    // Ignored when the parent chain has a zero scale (no position maps back to a local one).
    void setWorldPosition(Vec3 p);
    float worldRotation() const;
    void setWorldRotation(float degrees);
    // Product of the chain's local scales.
    Vec3 lossyScale() const;

    // This rect's local space (relative to its pivot) to world, and back. worldToLocal gives (0, 0)
    // when the chain has a zero scale; use screenPointToLocalPointInRectangle to tell that apart.
    Vec2 localToWorld(Vec2 p) const;
    Vec2 worldToLocal(Vec2 p) const;
    Affine2 localMatrix() const;  // local space to parent's local space
    Affine2 worldMatrix() const;  // local space to world

    // Bottom-left, top-left, top-right, bottom-right, in world units; z is the pivot's world z.
    std::array<Vec3, 4> worldCorners() const;

private:
    struct Placement {
        Affine2 world;  // local space to world
        Vec2 size;
        double z = 0;       // world z of the pivot
        Vec3 scale{1, 1, 1};  // lossy scale
        double rotation = 0;  // world rotation, degrees
    };
    // One walk of the chain from the root down.
    Placement placement() const;
    static Placement rootPlacement();
    Vec2 localPositionIn(Vec2 parentSize, Vec2 parentPivot) const;
    Vec2 parentSize() const;
    Rect rectOfSize(Vec2 size) const;

    RectTransform* parent_ = nullptr;
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 anchoredPosition_{0, 0};
    Vec2 sizeDelta_{100, 100};
    Vec2 pivot_{0.5f, 0.5f};
    Vec3 localScale_{1, 1, 1};
    float localRotation_ = 0;
    float localZ_ = 0;
};

// A world point (canvas units) into `rect`'s local space relative to its pivot. False when the rect's
// chain has a zero scale; *local is then untouched.
bool screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 worldPoint, Vec2* local);
// True when the world point lies in the rectangle, edges included.
bool rectContainsWorldPoint(const RectTransform& rect, Vec2 worldPoint);

}  // namespace jl
