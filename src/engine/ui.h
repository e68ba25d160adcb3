// UI elements: image, button, text labels, slider, alpha group, horizontal layout group, scroll view,
// mask and the event listener that collects pointer-click handlers. Sound is in engine/audio.h, the
// 2D box collider in engine/collider.h.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/object.h"

namespace jl {

// Handlers of a click. Scene bindings run first, then handlers added by code, in the order added.
// The list is taken when the event fires, so a handler that hides the button does not stop the rest.
// A handler that belongs to a component is skipped and dropped once that component is destroyed.
class ClickEvent {
public:
    int addListener(std::function<void()> fn);                    // a plain callback
    int addListener(Component* owner, std::function<void()> fn);  // dropped with its owner
    void removeListener(int id);
    void removeAllListeners();  // those added by code; scene bindings stay
    int addPersistent(Component* owner, std::function<void()> fn, std::string description = {});
    void invoke();
    int listenerCount() const { return static_cast<int>(runtime_.size()); }
    int persistentCount() const { return static_cast<int>(persistent_.size()); }
    int count() const { return listenerCount() + persistentCount(); }
    std::vector<std::string> persistentDescriptions() const;

private:
    struct Listener {
        int id;
        std::function<void()> fn;
        Ref<Component> owner;
        bool owned;
        std::string description;
    };
    void run(std::vector<Listener>& list);
    std::vector<Listener> persistent_;
    std::vector<Listener> runtime_;
    int nextId_ = 1;
};

class Image : public Component {
    JL_COMPONENT(Image)
public:
    Sprite sprite;                  // = none; none draws a plain rectangle
    Color color;                    // = white, opaque
    bool raycastTarget = true;      // = true
    bool preserveAspect = false;    // = false
    float fillAmount = 1;           // = 1
};

// Shared by both text label kinds.
class TextBase : public Component {
public:
    std::string text;               // = ""
    float fontSize = 24;            // = 24, canvas units
    Color color{0, 0, 0, 1};        // = black
    int alignment = 4;              // = 4, 0..8 from top-left to bottom-right (4 = middle centre)
    std::string shown() const;      // `text` in the player's language, as it is drawn
    float preferredWidth() const;   // unconstrained width of the shown text at `fontSize`
    float preferredHeight() const;
};
// The text label.
class Text : public TextBase {
    JL_COMPONENT(Text)
};
// The separate basic text label kind.
class BasicText : public TextBase {
    JL_COMPONENT(BasicText)
};

class Button;
// A component that stands in front of the click of the button on its object (a parental gate, a
// second question): it may keep the click and run the button's handlers later, or never.
class ClickGuard {
public:
    virtual ~ClickGuard() = default;
    // True when the guard keeps this click.
    virtual bool holdClick(Button& button) = 0;
};

class Button : public Component, public PointerClickHandler, public PointerDownHandler, public PointerUpHandler {
    JL_COMPONENT(Button)
public:
    bool interactable = true;  // = true; a button that is not interactable gives no click
    ClickEvent onClick;
    bool isPressed() const { return pressed_; }
    void onPointerClick(PointerEvent&) override;
    void onPointerDown(PointerEvent&) override { pressed_ = true; }
    void onPointerUp(PointerEvent&) override { pressed_ = false; }

private:
    bool pressed_ = false;
};

class Slider : public Component {
    JL_COMPONENT(Slider)
public:
    float minValue = 0;  // = 0
    float maxValue = 1;  // = 1
    float value() const { return value_; }
    void setValue(float v);  // clamped; tells the listeners when it changes
    float normalizedValue() const;
    std::vector<std::function<void(float)>> onValueChanged;
    // The bar that shows the value: its anchors span from the left edge to the value's fraction.
    Ref<Object> fillRect;
    void onEnabled() override;

private:
    void updateFill();
    float value_ = 0;
};

// Opacity of an object and its children.
class AlphaGroup : public Component {
    JL_COMPONENT(AlphaGroup)
public:
    float alpha = 1;            // = 1
    bool interactable = true;   // = true
    bool blocksRaycasts = true; // = true
};

class HorizontalLayoutGroup : public Component {
    JL_COMPONENT(HorizontalLayoutGroup)
public:
    float spacing = 0;          // = 0
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool childControlWidth = false;      // = false; true: children take their preferred width
    bool childForceExpandWidth = false;  // = false
    // Places the active children left to right from the left padding, vertically centred.
    void layout();
    // Sum of the active children's widths, the spacing between them and the padding.
    float preferredWidth() const;
    void onEnabled() override;
    void onDisabled() override;
};

// Scrolls its content (a child of the viewport) by a drag, which a button inside hands over once it
// passes the input's drag threshold, and by the wheel. After a drag the content glides on and slows
// down; it never goes past either end.
class ScrollView : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler,
                   public ScrollHandler {
    JL_COMPONENT(ScrollView)
public:
    enum Visibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };
    Ref<Object> content;
    Ref<Object> viewport;
    Ref<Object> horizontalScrollbar;
    bool horizontal = true;   // = true
    bool vertical = false;    // = false
    int horizontalScrollbarVisibility = AutoHide;  // = 1 "hide when not needed"
    bool inertia = true;            // = true
    float decelerationRate = 0.135f;  // = 0.135, the share of its speed the glide keeps each second
    float scrollSensitivity = 60;   // = 60, world units one wheel notch scrolls
    float horizontalNormalizedPosition() const;
    void setHorizontalNormalizedPosition(float v);  // 0 = left end, 1 = right end
    Vec2 velocity() const { return velocity_; }     // of the content, world units a second
    // Re-evaluates the scrollbar's visibility for the current content width (end of frame too). In
    // mode 2 a hidden bar's height goes to the viewport, which grows downwards with its top kept.
    void layout();
    void onEnabled() override;
    void onDisabled() override;
    void onUpdate() override;
    void onBeginDrag(PointerEvent&) override;
    void onDrag(PointerEvent&) override;
    void onEndDrag(PointerEvent&) override;
    void onScroll(PointerEvent&) override;

private:
    Object* viewObject() const { return viewport.get() ? viewport.get() : gameObject(); }
    // Moves the content's local position to p, kept between the two ends on each axis that scrolls;
    // returns which axes had to be held back.
    std::pair<bool, bool> moveContent(Vec2 p);
    Vec2 contentPosition() const;
    Vec2 pointerInView(Vec2 world) const;
    float viewportGrownBy_ = 0;  // what mode 2 added to the viewport's height, taken back when it ends
    bool dragging_ = false;
    Vec2 dragPointerStart_, dragContentStart_, lastPosition_;
    Vec2 velocity_;
};

// Clips its children to its rectangle (drawing and pointer hits).
class Mask : public Component {
    JL_COMPONENT(Mask)
public:
    bool showMaskGraphic = true;  // = true
};

// Collects pointer-click handlers on its object; get() creates it there when there is none.
class EventListener : public Component, public PointerClickHandler {
    JL_COMPONENT(EventListener)
public:
    ClickEvent onClick;
    void onPointerClick(PointerEvent&) override { onClick.invoke(); }
    static EventListener* get(Object* o);
};

// The bits of componentKinds: asked on every object of a hit test, where dynamic_cast costs.
enum ComponentKind : unsigned {
    kPointerDown = 1u << 0, kPointerUp = 1u << 1, kPointerClick = 1u << 2,
    kBeginDrag = 1u << 3, kDrag = 1u << 4, kEndDrag = 1u << 5, kScroll = 1u << 6,
    kTakesPointer = (1u << 7) - 1,  // any of the handlers above
    kMask = 1u << 7,
};
// The first enabled component of o that is of any of `kinds`; null when none.
Component* enabledOfKind(const Object& o, unsigned kinds);

// Whether a press on `o` presses a button that can be pressed (the front-ends' tap sound).
bool pressesAButton(const Object* o);
bool hasPointerHandler(const Object& o);  // any enabled component that takes pointer events
void layoutAll();  // every enabled layout group and scroll view, deepest first (end of frame)

}  // namespace jl
