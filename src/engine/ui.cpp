/*
 * Runs click listeners, sliders, rows of children and scroll views. A button click passes the
 * guards on its object before its event calls the persistent and then the runtime listeners. A
 * drag records where it began, moves the content by the finger's whole path since then, and leaves
 * a speed that the per-frame update lets fade; drag, wheel and glide share one clamped move. Row
 * groups and scroll views join a common list while enabled, and layoutAll() works through it.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/i18n.h"

namespace jl {

// ---------------------------------------------------------------- ClickEvent

int ClickEvent::addListener(std::function<void()> fn) {
    // Both lists draw their ids from nextId_, so an id names one listener across the two.
    runtime_.push_back({nextId_, std::move(fn), {}, false, {}});
    return nextId_++;
}

int ClickEvent::addListener(Component* owner, std::function<void()> fn) {
    // The extra flag records that an owner was given, so run() can tell a listener that never had
    // one from one whose owner is gone.
    runtime_.push_back({nextId_, std::move(fn), owner, owner != nullptr, {}});
    return nextId_++;
}

int ClickEvent::addPersistent(Component* owner, std::function<void()> fn, std::string description) {
    persistent_.push_back({nextId_, std::move(fn), owner, owner != nullptr, std::move(description)});
    return nextId_++;
}

// Searches the runtime list alone: the id of a persistent listener removes nothing, and
// removeAllListeners() spares those too.
void ClickEvent::removeListener(int id) {
    runtime_.erase(std::remove_if(runtime_.begin(), runtime_.end(), [&](auto& l) { return l.id == id; }), runtime_.end());
}

void ClickEvent::removeAllListeners() { runtime_.clear(); }

std::vector<std::string> ClickEvent::persistentDescriptions() const {
    std::vector<std::string> out;
    for (auto& l : persistent_) out.push_back(l.description);
    return out;
}

void ClickEvent::run(std::vector<Listener>& list) {
    // Handlers may add or remove listeners while they run, so the loop walks a copy. One added to
    // this list meanwhile waits for the next click; one removed meanwhile is still called this
    // time.
    auto snapshot = list;
    std::vector<int> dead;
    for (auto& l : snapshot) {
        if (l.owned && !l.owner) {
            dead.push_back(l.id);
            continue;
        }
        Engine::guarded("click handler", l.owned ? l.owner.get() : nullptr, l.fn);
    }
    // Matches by id, not by index, because the handlers may have changed the list since the copy
    // was made.
    if (!dead.empty())
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](auto& l) { return std::find(dead.begin(), dead.end(), l.id) != dead.end(); }),
                   list.end());
}

void ClickEvent::invoke() {
    // The runtime list is copied only after the persistent handlers have run, so a runtime
    // listener they add is called in this same click.
    run(persistent_);
    run(runtime_);
}

// ---------------------------------------------------------------- elements

std::string TextBase::shown() const { return tr(text); }
float TextBase::preferredWidth() const { return Engine::current().fonts().preferredWidth(shown(), fontSize); }
float TextBase::preferredHeight() const { return Engine::current().fonts().preferredHeight(shown(), fontSize); }

void Button::onPointerClick(PointerEvent&) {
    if (!interactable || !isActiveAndEnabled()) return;
    // Indexes and reads the size again on each pass, because a guard may add components and so
    // move the array. The first guard to hold the click ends it; later guards are not asked.
    for (size_t i = 0; i < gameObject()->components().size(); ++i) {
        Component* c = gameObject()->components()[i].get();
        auto* guard = dynamic_cast<ClickGuard*>(c);
        if (guard && c->isActiveAndEnabled() && !c->isDestroyed() && guard->holdClick(*this)) return;
    }
    onClick.invoke();
}

void Slider::setValue(float v) {
    // The ends are sorted first since std::clamp needs low <= high, and a slider may run backwards
    // (minValue 10, maxValue 0).
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    bool changed = v != value_;
    value_ = v;
    updateFill();  // also when unchanged: the fill may have been set since
    if (!changed) return;
    // Works on a copy, as a listener may change the list. value_ is already set, so a listener
    // that sets the same value again ends at the check above instead of recursing.
    auto listeners = onValueChanged;
    for (auto& l : listeners) Engine::guarded("slider value changed", this, [&] { l(v); });
}

float Slider::normalizedValue() const {
    // Avoids dividing by zero. A reversed range works below: from 10 to 0, value 4 gives (4 - 10)
    // / (0 - 10) = 0.6.
    if (maxValue == minValue) return 0;
    return (value_ - minValue) / (maxValue - minValue);
}

void Slider::onEnabled() { updateFill(); }

void Slider::updateFill() {
    Object* fill = fillRect.get();
    if (!fill) return;
    RectTransform& r = fill->rect();
    // Stretches the fill from the parent's left edge to the value's share of its width: value 3 in
    // 0..10 puts the right anchor at 0.3. Any sizeDelta.x of the fill is added on top.
    r.setAnchors({0, r.anchorMin().y}, {normalizedValue(), r.anchorMax().y});
}

float HorizontalLayoutGroup::preferredWidth() const {
    float w = paddingLeft + paddingRight;
    int n = 0;
    Object* o = gameObject();
    for (int i = 0; i < o->childCount(); ++i) {
        Object* c = o->child(i);
        if (!c->activeSelf() || c->isDestroyed()) continue;
        float cw = c->rect().size().x;
        if (childControlWidth)
            if (auto* t = c->getComponent<TextBase>()) cw = t->preferredWidth();
        w += cw;
        ++n;
    }
    // Spacing goes between children only: paddings 10 + 10, widths 50 and 30 and spacing 5 give
    // 105.
    if (n > 1) w += spacing * static_cast<float>(n - 1);
    return w;
}

void HorizontalLayoutGroup::layout() {
    Object* o = gameObject();
    const RectTransform& pr = o->rect();
    Vec2 psize = pr.size();
    // Children are placed in the parent's rect, measured from its left edge.
    float x = paddingLeft;
    for (int i = 0; i < o->childCount(); ++i) {
        Object* c = o->child(i);
        if (!c->activeSelf() || c->isDestroyed()) continue;
        RectTransform& r = c->rect();
        // Read before the anchors change, because size() depends on them. Once both anchors meet
        // in one point, sizeDelta alone is the size.
        Vec2 size = r.size();
        if (childControlWidth)
            if (auto* t = c->getComponent<TextBase>()) size.x = t->preferredWidth();
        r.setAnchorMin({0, 0.5f});
        r.setAnchorMax({0, 0.5f});
        r.setSizeDelta(size);
        Vec2 pivot = r.pivot();
        float yOffset = (paddingBottom - paddingTop) * 0.5f;
        // Anchored position is the pivot's, so the pivot's share of the width is added to the left
        // edge: x = 10, width 50, pivot 0.5 gives 35. Vertically the child's centre lands on
        // yOffset whatever its pivot.
        r.setAnchoredPosition({x + pivot.x * size.x, yOffset + (pivot.y - 0.5f) * size.y});
        x += size.x + spacing;
    }
    (void)psize;
}

// Compares the content's local position with the viewport's own rect, which holds when the content
// is an unscaled direct child of the viewport. Gives 0 without content or when the content fits.
float ScrollView::horizontalNormalizedPosition() const {
    Object* c = content.get();
    Object* v = viewport.get() ? viewport.get() : gameObject();
    if (!c) return 0;
    float cw = c->rect().size().x, vw = v->rect().size().x;
    if (cw <= vw) return 0;
    // Content's left edge relative to the viewport's left edge.
    float contentLeft = c->rect().localPosition().x - c->rect().pivot().x * cw;
    float viewLeft = -v->rect().pivot().x * vw;
    return std::clamp((viewLeft - contentLeft) / (cw - vw), 0.f, 1.f);
}

void ScrollView::setHorizontalNormalizedPosition(float t) {
    Object* c = content.get();
    Object* v = viewport.get() ? viewport.get() : gameObject();
    if (!c) return;
    t = std::clamp(t, 0.f, 1.f);
    float cw = c->rect().size().x, vw = v->rect().size().x;
    // Content that fits has no overflow, so any t lines up the two left edges.
    float overflow = std::max(0.f, cw - vw);
    float viewLeft = -v->rect().pivot().x * vw;
    float contentLeft = viewLeft - t * overflow;
    Vec3 lp = c->rect().localPosition();
    lp.x = contentLeft + c->rect().pivot().x * cw;
    c->rect().setLocalPosition(lp);
}

Vec2 ScrollView::contentPosition() const {
    Object* c = content.get();
    if (!c) return {};
    Vec3 lp = c->rect().localPosition();
    return {lp.x, lp.y};
}

Vec2 ScrollView::pointerInView(Vec2 world) const { return viewObject()->rect().worldToLocal(world); }

std::pair<bool, bool> ScrollView::moveContent(Vec2 p) {
    Object* c = content.get();
    if (!c) return {false, false};
    const RectTransform& vr = viewObject()->rect();
    Vec2 cs = c->rect().size(), vs = vr.size(), cp = c->rect().pivot(), vp = vr.pivot();
    Vec3 lp = c->rect().localPosition();
    bool held[2] = {false, false};
    // On each axis the content's near edge runs from the view's near edge (the start) to where its
    // far edge meets the view's far edge; content that fits does not move.
    auto axis = [](float want, float cSize, float vSize, float cPivot, float vPivot, float& out, bool& held) {
        float overflow = cSize - vSize;
        if (overflow <= 0) return;
        float viewNear = -vPivot * vSize;
        float nearEdge = want - cPivot * cSize;
        // With a view of 200, content of 500 and pivots of 0.5, the near edge may lie in [-400,
        // -100]. A wanted position of 200 puts it at -50, so it is clamped to -100, the position
        // becomes 150 and the axis counts as held.
        float clamped = std::clamp(nearEdge, viewNear - overflow, viewNear);
        held = clamped != nearEdge;
        out = clamped + cPivot * cSize;
    };
    if (horizontal) axis(p.x, cs.x, vs.x, cp.x, vp.x, lp.x, held[0]);
    if (vertical) axis(p.y, cs.y, vs.y, cp.y, vp.y, lp.y, held[1]);
    c->rect().setLocalPosition(lp);
    return {held[0], held[1]};
}

void ScrollView::onBeginDrag(PointerEvent& e) {
    dragging_ = true;
    velocity_ = {};
    // From where the finger went down, so the point it grabbed stays under it.
    dragPointerStart_ = pointerInView(e.pressPosition);
    dragContentStart_ = lastPosition_ = contentPosition();
}

void ScrollView::onDrag(PointerEvent& e) {
    if (!dragging_) return;
    // Measured from the start of the drag, not from the last event, so clamping loses nothing: a
    // finger that overshoots the end by 30 must come back 30 before the content moves.
    moveContent(dragContentStart_ + (pointerInView(e.position) - dragPointerStart_));
}

void ScrollView::onEndDrag(PointerEvent&) {
    dragging_ = false;
    if (!inertia) velocity_ = {};
}

void ScrollView::onScroll(PointerEvent& e) {
    Vec2 d = e.scrollDelta;
    // One axis only: the wheel's turn scrolls it whichever way the wheel turns.
    if (horizontal && !vertical && std::fabs(d.y) > std::fabs(d.x)) d = {d.y, 0};
    if (vertical && !horizontal && std::fabs(d.x) > std::fabs(d.y)) d = {0, d.x};
    velocity_ = {};
    // Scrolling on shows what lies right of and below the view: the content moves left and up.
    moveContent(contentPosition() + Vec2{-d.x, d.y} * scrollSensitivity);
}

void ScrollView::onUpdate() {
    float dt = Engine::current().deltaTime();
    // The speed below divides by dt, so a frame without elapsed time is skipped.
    if (dt <= 0) return;
    Vec2 pos = contentPosition();
    if (dragging_) {
        // The glide after release keeps the speed of the last moments of the drag.
        Vec2 now = (pos - lastPosition_) * (1 / dt);
        // The weight follows the frame time: 1/60 s blends in a sixth of the newest speed, 0.1 s
        // or more takes it whole. A finger held still feeds in zeros, so releasing it after a
        // pause gives little or no glide.
        velocity_ = lerp(velocity_, now, std::min(1.f, dt * 10));
        lastPosition_ = pos;
        return;
    }
    if (velocity_.x == 0 && velocity_.y == 0) return;
    auto [heldX, heldY] = moveContent(pos + velocity_ * dt);
    // The rate is the share of speed left after one second, whatever the frame rate: with 0.25,
    // half a second leaves half.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
    if (heldX || std::fabs(velocity_.x) < 1) velocity_.x = 0;
    if (heldY || std::fabs(velocity_.y) < 1) velocity_.y = 0;
    lastPosition_ = contentPosition();
}

void ScrollView::layout() {
    Object* bar = horizontalScrollbar.get();
    Object* v = viewport.get() ? viewport.get() : gameObject();
    bool expandable = v != gameObject() && bar;
    if (bar && horizontalScrollbarVisibility != Permanent) {
        Object* c = content.get();
        float viewWidth = v->rect().size().x;
        // The small margin keeps float rounding from showing the bar for content that just fits.
        bool needed = c && c->rect().size().x > viewWidth + 1e-3f;
        if (bar->activeSelf() != needed) bar->setActive(needed);
    }
    float want = expandable && horizontalScrollbarVisibility == AutoHideAndExpandViewport && !bar->activeSelf()
                     ? bar->rect().size().y
                     : 0.f;
    if (!expandable && viewportGrownBy_ == 0) return;
    // viewportGrownBy_ holds the growth already applied, so only the difference is added. When a
    // bar 20 high hides, the view grows by 20, the next pass adds 0, and showing the bar again
    // takes the 20 back.
    float delta = want - viewportGrownBy_;
    if (delta == 0) return;
    RectTransform& r = v->rect();
    r.setSizeDelta(r.sizeDelta() + Vec2{0, delta});
    // Growth spreads around the pivot, so the view is shifted to keep its top edge in place: with
    // pivot 0.5 and delta 20 it moves down 10, and the bottom edge drops by 20.
    r.setAnchoredPosition(r.anchoredPosition() - Vec2{0, delta * (1 - r.pivot().y)});
    viewportGrownBy_ = want;
}

// ---------------------------------------------------------------- listeners and helpers

bool pressesAButton(const Object* o) {
    auto* b = o ? o->getComponent<Button>() : nullptr;
    return b && b->interactable;
}

// Repeated calls for one object share a single listener, added on first use; a null object gives
// null.
EventListener* EventListener::get(Object* o) {
    if (!o) return nullptr;
    if (auto* l = o->getComponent<EventListener>()) return l;
    return o->addComponent<EventListener>();
}

unsigned componentKinds(const Component& c) {
    // All bits set means not worked out yet. The casts see the object's dynamic type, so a first
    // call from inside a constructor would store an incomplete answer for good.
    if (c.kinds_ == ~0u) {
        auto* p = const_cast<Component*>(&c);
        unsigned k = 0;
        if (dynamic_cast<PointerDownHandler*>(p)) k |= kPointerDown;
        if (dynamic_cast<PointerUpHandler*>(p)) k |= kPointerUp;
        if (dynamic_cast<PointerClickHandler*>(p)) k |= kPointerClick;
        if (dynamic_cast<BeginDragHandler*>(p)) k |= kBeginDrag;
        if (dynamic_cast<DragHandler*>(p)) k |= kDrag;
        if (dynamic_cast<EndDragHandler*>(p)) k |= kEndDrag;
        if (dynamic_cast<ScrollHandler*>(p)) k |= kScroll;
        if (dynamic_cast<Mask*>(p)) k |= kMask;
        c.kinds_ = k;
    }
    return c.kinds_;
}

// Returns the first component that has at least one of the given kinds. It checks the component's
// own enabled flag, not whether the object is active.
Component* enabledOfKind(const Object& o, unsigned kinds) {
    for (auto& c : o.components())
        if ((componentKinds(*c) & kinds) && c->enabled() && !c->isDestroyed()) return c.get();
    return nullptr;
}

bool hasPointerHandler(const Object& o) { return enabledOfKind(o, kTakesPointer) != nullptr; }

namespace {
std::vector<Ref<Component>>& layoutList() {
    static std::vector<Ref<Component>> list;
    return list;
}
void trackLayout(Component* c, bool on) {
    auto& l = layoutList();
    // Drops dead entries and the component itself before adding, so enabling twice never lists it
    // twice.
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& r) { return !r || r.get() == c; }), l.end());
    if (on) l.push_back(c);
}
int depth(const Object* o) {
    int d = 0;
    for (; o; o = o->parent()) ++d;
    return d;
}
}  // namespace

void HorizontalLayoutGroup::onEnabled() { trackLayout(this, true); }
void HorizontalLayoutGroup::onDisabled() { trackLayout(this, false); }
void ScrollView::onEnabled() { trackLayout(this, true); }
void ScrollView::onDisabled() {
    trackLayout(this, false);
    // A hidden list neither finishes a drag nor glides on when it is shown again.
    dragging_ = false;
    velocity_ = {};
}

void layoutAll() {
    auto& l = layoutList();
    if (l.empty()) return;
    // Deepest first, so a group measures children that are already laid out.
    std::vector<std::pair<int, Component*>> order;
    // Depth is negated so that an ascending sort puts the deepest first; equal depths keep the
    // order in which they were enabled. The separate array also lets the list change when a scroll
    // view shows or hides its bar, but it holds raw pointers, so components must outlive the pass.
    for (auto& r : l)
        if (Component* c = r.get(); c && c->isActiveAndEnabled()) order.emplace_back(-depth(c->gameObject()), c);
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [d, c] : order) {
        if (auto* g = dynamic_cast<HorizontalLayoutGroup*>(c)) g->layout();
        else if (auto* s = dynamic_cast<ScrollView*>(c)) s->layout();
    }
}

}  // namespace jl
