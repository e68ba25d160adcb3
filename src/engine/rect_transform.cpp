/*
 * Derives the size, position, rotation and scale of rectangles from their own fields and those of
 * their parents. The world getters rest on placement(), which recurses to the root and composes
 * the results on the way back down. The setters work backwards, solving the stored fields for a
 * wanted value under the current parent, so a new parent has to be in place before they run. The
 * free functions at the end take world points through the inverse matrix into local space.
 */
#include "engine/rect_transform.h"

#include <cmath>

#include "engine/log.h"

namespace jl {

namespace {
// Quarter turns are exact so that rotated rectangles keep exact edges for touch tests.
void sinCos(double degrees, double* s, double* c) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below, which then
    // meets its exact case.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    if (r == 0) { *s = 0; *c = 1; return; }
    if (r == 90) { *s = 1; *c = 0; return; }
    if (r == 180) { *s = 0; *c = -1; return; }
    if (r == 270) { *s = -1; *c = 0; return; }
    double rad = r * (3.14159265358979323846 / 180.0);
    *s = std::sin(rad);
    *c = std::cos(rad);
}
Vec2 toVec2(double x, double y) { return {static_cast<float>(x), static_cast<float>(y)}; }
}  // namespace

Affine2 Affine2::trs(Vec2 t, float degrees, Vec2 sc) {
    double s, c;
    sinCos(degrees, &s, &c);
    // The first two pairs are the images of the x and y axes. With 90 degrees and scale (2, 3)
    // they are (0, 2) and (-3, 0), so local (1, 0) lands 2 above t.
    return {c * sc.x, s * sc.x, -s * sc.y, c * sc.y, t.x, t.y};
}

Affine2 Affine2::operator*(const Affine2& o) const {
    return {a * o.a + c * o.b,        b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d,        a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Vec2 Affine2::apply(Vec2 p) const { return toVec2(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }

bool Affine2::inverse(Affine2* out) const {
    double det = determinant();
    // The finite test also stops a NaN determinant, which compares unequal to 0.
    if (det == 0 || !std::isfinite(det)) return false;
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    *out = {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    return true;
}

// ---- parent chain ----

bool RectTransform::isChildOf(const RectTransform* ancestor) const {
    if (!ancestor) return false;
    // Starting at this rect itself is what lets both parent setters refuse self-parenting with the
    // same call. The loop ends because those setters keep the chain free of cycles.
    for (const RectTransform* r = this; r; r = r->parent_)
        if (r == ancestor) return true;
    return false;
}

void RectTransform::setParentRect(RectTransform* parent) {
    if (parent && parent->isChildOf(this)) {
        Log::error("RectTransform: a rectangle cannot be parented to itself or to one of its children");
        return;
    }
    parent_ = parent;
}

bool RectTransform::setParent(RectTransform* newParent, bool worldPositionStays) {
    if (newParent && newParent->isChildOf(this)) {
        Log::error("RectTransform: a rectangle cannot be parented to itself or to one of its children");
        return false;
    }
    if (!worldPositionStays) {
        // Read under the old parent, before the swap; the setter then solves anchoredPosition_
        // against the new parent's size and pivot.
        Vec3 lp = localPosition();
        parent_ = newParent;
        setLocalPosition(lp);
        return true;
    }
    // The world values must be captured before parent_ changes, as they are computed through it.
    Placement before = placement();
    Vec3 worldPos = worldPosition();
    parent_ = newParent;
    Placement p = newParent ? newParent->placement() : rootPlacement();
    // Rotations add along the chain: a world rotation of 90 under a parent at 30 leaves 60 here.
    localRotation_ = static_cast<float>(before.rotation - p.rotation);
    // A zero parent scale cannot be divided out; that axis keeps its local scale.
    auto solve = [](float lossy, float parentLossy, float keep) { return parentLossy != 0 ? lossy / parentLossy : keep; };
    localScale_ = {solve(before.scale.x, p.scale.x, localScale_.x), solve(before.scale.y, p.scale.y, localScale_.y),
                   solve(before.scale.z, p.scale.z, localScale_.z)};
    // Comes after the swap because it maps the point back through the new parent_.
    setWorldPosition(worldPos);
    return true;
}

RectTransform::Placement RectTransform::rootPlacement() { return Placement{Affine2::identity(), {0, 0}, 0, {1, 1, 1}, 0}; }

Vec2 RectTransform::localPositionIn(Vec2 parentSize, Vec2 parentPivot) const {
    // The anchor box sampled at the pivot, so stretched anchors place the pivot proportionally.
    Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    // The parent's min corner as seen from its pivot. A 200 x 100 parent with a centred pivot
    // gives (-100, -50); centred anchors add (100, 50), so a zero anchoredPosition_ puts this
    // pivot on the parent's.
    Vec2 parentMin = Vec2{0, 0} - parentPivot * parentSize;
    return parentMin + parentSize * anchor + anchoredPosition_;
}

RectTransform::Placement RectTransform::placement() const {
    Placement parent = rootPlacement();
    Vec2 parentPivot{0, 0};
    if (parent_) {
        parent = parent_->placement();
        parentPivot = parent_->pivot_;
    }
    Placement p;
    // With a parent 200 wide, anchors at 0.25 and 0.75 and a delta of 10, the width is 110. Scale
    // plays no part in size.
    p.size = parent.size * (anchorMax_ - anchorMin_) + sizeDelta_;
    Vec2 lp = localPositionIn(parent.size, parentPivot);
    // The parent's matrix stands on the left, so a point passes through this rect's transform
    // first.
    p.world = parent.world * Affine2::trs(lp, localRotation_, localScale_.xy());
    p.z = parent.z + static_cast<double>(localZ_) * parent.scale.z;
    p.scale = {parent.scale.x * localScale_.x, parent.scale.y * localScale_.y, parent.scale.z * localScale_.z};
    p.rotation = parent.rotation + localRotation_;
    return p;
}

Vec2 RectTransform::parentSize() const { return parent_ ? parent_->size() : Vec2{0, 0}; }

// ---- size ----

Vec2 RectTransform::size() const { return parentSize() * (anchorMax_ - anchorMin_) + sizeDelta_; }

// For a width of 150 in a 200 wide parent with anchors at 0 and 1, the stored delta is -50.
void RectTransform::setSize(Vec2 s) { sizeDelta_ = s - parentSize() * (anchorMax_ - anchorMin_); }

Rect RectTransform::rectOfSize(Vec2 s) const {
    Vec2 min = Vec2{0, 0} - pivot_ * s;
    return {min.x, min.y, s.x, s.y};
}

Rect RectTransform::rect() const { return rectOfSize(size()); }

// ---- positions ----

Vec3 RectTransform::localPosition() const {
    Vec2 lp = localPositionIn(parentSize(), parent_ ? parent_->pivot_ : Vec2{0, 0});
    return {lp.x, lp.y, localZ_};
}

void RectTransform::setLocalPosition(Vec3 p) {
    Vec2 current = localPositionIn(parentSize(), parent_ ? parent_->pivot_ : Vec2{0, 0});
    // Moving by the difference avoids undoing the anchor terms: from 30 to 50 adds 20, whatever
    // the anchors and pivots are.
    anchoredPosition_ += p.xy() - current;
    localZ_ = p.z;
}

Vec3 RectTransform::worldPosition() const {
    Placement p = placement();
    return {static_cast<float>(p.world.tx), static_cast<float>(p.world.ty), static_cast<float>(p.z)};
}

void RectTransform::setWorldPosition(Vec3 w) {
    Placement parent = parent_ ? parent_->placement() : rootPlacement();
    Affine2 inv;
    // Returns before any field is written, so z stays unchanged too.
    if (!parent.world.inverse(&inv)) return;
    Vec2 lp = inv.apply(w.xy());
    float z = localZ_;
    // Inverts the z step of placement(); with a zero parent z scale the local z is kept.
    if (parent.scale.z != 0) z = static_cast<float>((w.z - parent.z) / parent.scale.z);
    setLocalPosition({lp.x, lp.y, z});
}

float RectTransform::worldRotation() const { return static_cast<float>(placement().rotation); }

void RectTransform::setWorldRotation(float degrees) {
    double parentRotation = parent_ ? parent_->placement().rotation : 0.0;
    localRotation_ = static_cast<float>(degrees - parentRotation);
}

Vec3 RectTransform::lossyScale() const { return placement().scale; }

// ---- mapping ----

Affine2 RectTransform::localMatrix() const { return Affine2::trs(localPosition().xy(), localRotation_, localScale_.xy()); }

Affine2 RectTransform::worldMatrix() const { return placement().world; }

Vec2 RectTransform::localToWorld(Vec2 p) const { return worldMatrix().apply(p); }

Vec2 RectTransform::worldToLocal(Vec2 p) const {
    Vec2 out{0, 0};
    screenPointToLocalPointInRectangle(*this, p, &out);
    return out;
}

std::array<Vec3, 4> RectTransform::worldCorners() const {
    Placement p = placement();
    // Uses the size from the same placement, which saves a second walk up the chain.
    Rect r = rectOfSize(p.size);
    float z = static_cast<float>(p.z);
    auto at = [&](float x, float y) {
        Vec2 w = p.world.apply({x, y});
        return Vec3{w.x, w.y, z};
    };
    Vec2 lo = r.min(), hi = r.max();
    return {at(lo.x, lo.y), at(lo.x, hi.y), at(hi.x, hi.y), at(hi.x, lo.y)};
}

bool screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 worldPoint, Vec2* local) {
    Affine2 inv;
    if (!rect.worldMatrix().inverse(&inv)) return false;
    if (local) *local = inv.apply(worldPoint);
    return true;
}

bool rectContainsWorldPoint(const RectTransform& rect, Vec2 worldPoint) {
    Vec2 local;
    if (!screenPointToLocalPointInRectangle(rect, worldPoint, &local)) return false;
    // The test is made in local space, so a rotated rectangle is checked against its own edges and
    // not its world bounding box.
    return rect.rect().contains(local);
}

}  // namespace jl
