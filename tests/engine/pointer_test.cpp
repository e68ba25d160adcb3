// Pointer targets, drag and click delivery, click handler order.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "engine/modal_panel.h"
#include "engine/ui.h"

using namespace jl;

namespace {

// Takes every pointer call and logs it by a short name, so one list shows both which calls arrived
// and their order. The position of the latest drag is kept as well.
class Grab : public Component, public PointerDownHandler, public PointerUpHandler, public BeginDragHandler,
             public DragHandler, public EndDragHandler, public PointerClickHandler {
    JL_COMPONENT(Grab)
public:
    std::vector<std::string> got;
    void onPointerDown(PointerEvent&) override { got.push_back("down"); }
    void onPointerUp(PointerEvent&) override { got.push_back("up"); }
    void onBeginDrag(PointerEvent&) override { got.push_back("begin"); }
    void onDrag(PointerEvent& e) override { got.push_back("drag"); last = e.position; }
    void onEndDrag(PointerEvent&) override { got.push_back("end"); }
    void onPointerClick(PointerEvent&) override { got.push_back("click"); }
    Vec2 last;
};

// With the default centred pivot, pos is the middle of the box: {0, 0} with size {100, 100} spans
// -50 to 50 on both axes. Under a parent, pos counts from the parent's centre.
Object* box(Engine& e, const char* name, Vec2 pos, Vec2 size, Object* parent = nullptr) {
    Object* o = e.createObject(name, parent);
    o->rect().setAnchoredPosition(pos);
    o->rect().setSizeDelta(size);
    return o;
}

using V = std::vector<std::string>;

TEST(Pointer, TopmostHandlerUnderPointerGetsDownAndDragThenEndWithoutClick) {
    Engine e;
    Object* under = box(e, "Under", {0, 0}, {100, 100});
    auto* gu = under->addComponent<Grab>();
    Object* over = box(e, "Over", {0, 0}, {100, 100});
    auto* go = over->addComponent<Grab>();
    box(e, "Plain", {0, 0}, {100, 100});  // drawn last, but has no handler: lets the pointer through
    e.input().queuePointerDown({10, 10});
    e.tick();
    // The first move past the press begins the drag and delivers its first drag call in the same
    // frame. The second move gives only another drag.
    e.input().queuePointerMove({20, 10});
    e.tick();
    e.input().queuePointerMove({30, 10});
    e.tick();
    // After a drag the release gives up and then end, but no click, although the pointer is still
    // over the object it pressed.
    e.input().queuePointerUp({30, 10});
    e.tick();
    EXPECT_TRUE(gu->got.empty());
    EXPECT_EQ(go->got, (V{"down", "begin", "drag", "drag", "up", "end"}));
    EXPECT_EQ(go->last, (Vec2{30, 10}));
}

TEST(Pointer, ChildWithoutHandlerPassesDownToNearestAncestorWithOneAndClickWithoutMove) {
    Engine e;
    Object* parent = box(e, "P", {0, 0}, {200, 200});
    auto* g = parent->addComponent<Grab>();
    // C spans 40 to 60 on both axes, so the press at (50, 50) lands on it. With no handler there,
    // the calls go to P.
    box(e, "C", {50, 50}, {20, 20}, parent);
    e.input().queuePointerDown({50, 50});
    e.tick();
    e.input().queuePointerUp({50, 50});
    e.tick();
    EXPECT_EQ(g->got, (V{"down", "up", "click"}));
}

TEST(Pointer, EveryPressIsToldAsItLandsEvenATapWhoseClickDestroysItsButton) {
    Engine e;
    Object* o = box(e, "Button", {0, 0}, {100, 100});
    auto* button = o->addComponent<Button>();
    // The destroy takes effect at the end of the frame, so the object is still there for the rest
    // of the click.
    button->onClick.addListener([&] { e.destroy(o); });  // as a click that loads another scene
    std::vector<std::pair<Object*, bool>> told;  // what was pressed, and whether it pressed a button
    // Whether a button was pressed is asked inside the callback, at the moment of the press. After
    // the tick the button is gone and the question could not be answered.
    e.input().onPress = [&](Object* p) { told.push_back({p, pressesAButton(p)}); };
    // Press and release are both queued before one tick, so the whole tap, the click and the
    // destroy happen in a single frame. The press must still be reported once.
    e.input().queuePointerDown({10, 10});
    e.input().queuePointerUp({10, 10});
    e.tick();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, o);
    EXPECT_TRUE(told[0].second);
    // A press that hits nothing is reported too, with a null object, which pressesAButton accepts.
    e.input().queuePointerDown({500, 500});  // on nothing
    e.tick();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].first, nullptr);
    EXPECT_FALSE(told[1].second);
}

TEST(Pointer, APressOnAButtonThatCannotBePressedIsNoButtonPress) {
    Engine e;
    Object* o = box(e, "Button", {0, 0}, {100, 100});
    auto* button = o->addComponent<Button>();
    // Handling pointer calls is not enough to count as a button: this object takes presses but has
    // no Button.
    Object* plain = box(e, "Handler", {300, 0}, {100, 100});
    plain->addComponent<Grab>();
    EXPECT_TRUE(pressesAButton(o));
    button->interactable = false;
    EXPECT_FALSE(pressesAButton(o));
    EXPECT_FALSE(pressesAButton(plain));
    EXPECT_FALSE(pressesAButton(nullptr));
}

TEST(Pointer, MaskClipsHitsOutsideItsRect) {
    Engine e;
    Object* mask = box(e, "Mask", {0, 0}, {50, 50});
    mask->addComponent<Mask>();
    // Inner spans -200 to 200 but the mask only -25 to 25. The press at x = 150 is inside Inner
    // and still misses, while x = 10 lies within both.
    Object* inner = box(e, "Inner", {0, 0}, {400, 400}, mask);
    auto* g = inner->addComponent<Grab>();
    e.input().queuePointerDown({150, 0});
    e.tick();
    EXPECT_TRUE(g->got.empty());
    // Ends the first press before a new one begins. Grab never got that press, so it gets no up
    // for it, and the list holds the second down alone.
    e.input().queuePointerUp({150, 0});
    e.input().queuePointerDown({10, 0});
    e.tick();
    EXPECT_EQ(g->got, (V{"down"}));
}

TEST(Pointer, DisabledComponentGetsNothing) {
    Engine e;
    Object* o = box(e, "O", {0, 0}, {100, 100});
    // Two handlers of the same type on one object show that delivery is decided per component:
    // switching one off leaves the other with the full sequence.
    auto* a = o->addComponent<Grab>();
    auto* b = o->addComponent<Grab>();
    b->setEnabled(false);
    e.input().queuePointerDown({0, 0}, o);
    e.input().queuePointerUp({0, 0});
    e.tick();
    EXPECT_EQ(a->got, (V{"down", "up", "click"}));
    EXPECT_TRUE(b->got.empty());
}

TEST(Pointer, TheHitTestFindsWhatIsDrawnOnTop) {
    Engine e;
    Object* first = box(e, "First", {0, 0}, {200, 200});
    first->addComponent<Grab>();
    Object* firstChild = box(e, "FirstChild", {0, 0}, {50, 50}, first);
    firstChild->addComponent<Grab>();
    // Second spans x 50 to 150 and overlaps the right part of First. SecondChild covers x 80 to
    // 120 and Later x 95 to 105, so at (100, 0) all three lie over First's right edge.
    Object* second = box(e, "Second", {100, 0}, {100, 100});
    Object* secondChild = box(e, "SecondChild", {0, 0}, {40, 40}, second);  // no handler of its own
    Object* later = box(e, "Later", {0, 0}, {10, 10}, second);
    auto* laterGrab = later->addComponent<Grab>();
    struct Case {
        Vec2 at;
        Object* expected;
    };
    const Case cases[] = {
        {{-80, 0}, first},        // only the first
        {{-20, 0}, firstChild},   // a child over its parent
        {{100, 0}, later},        // the later sibling's child over the earlier sibling's
        {{90, 15}, first},        // plain objects over a handler let it through
        {{500, 0}, nullptr},      // on nothing
    };
    for (const Case& c : cases) EXPECT_EQ(e.hitTest(c.at), c.expected) << c.at.x << "," << c.at.y;
    (void)secondChild;
    // With its only handler disabled, Later lets the pointer through like a plain object. The hit
    // falls to First, whose right edge at x = 100 counts as inside.
    laterGrab->setEnabled(false);
    EXPECT_EQ(e.hitTest({100, 0}), first);
    laterGrab->setEnabled(true);
    EXPECT_EQ(e.hitTest({100, 0}), later);
}

TEST(Pointer, AKeptObjectIsHitAgainOnceTheModalPanelIsClosedWhicheverWay) {
    // Each case is another way for a panel to stop being open. All must bring the kept object
    // back, so the open state cannot hang on one particular call.
    struct Case {
        const char* how;
        std::function<void(Engine&, Object* panel)> close;
    };
    const Case cases[] = {
        {"hidden", [](Engine&, Object* p) { p->setActive(false); }},
        {"its parent hidden", [](Engine&, Object* p) { p->parent()->setActive(false); }},
        {"the component disabled", [](Engine&, Object* p) { p->getComponent<ModalPanel>()->setEnabled(false); }},
        {"destroyed", [](Engine& e, Object* p) { e.destroy(p); }},
        {"the component destroyed", [](Engine& e, Object* p) { e.destroy(p->getComponent<ModalPanel>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh engine for each case, so no panel or kept object is left over from the one
        // before.
        Engine e;
        Object* kept = box(e, "Kept", {0, 0}, {100, 100});
        kept->addComponent<Grab>();
        e.keepAcrossLoads(kept);
        // Exists so that the panel can be hidden through its parent, without its own active flag
        // changing.
        Object* holder = box(e, "Holder", {0, 0}, {0, 0});
        Object* panel = box(e, "Panel", {300, 0}, {100, 100}, holder);
        panel->addComponent<ModalPanel>();
        e.tick();
        EXPECT_TRUE(modalPanelOpen(e));
        EXPECT_EQ(e.hitTest({0, 0}), nullptr);  // neither drawn nor hit while the panel is open
        EXPECT_EQ(e.hitTest({300, 0}), panel);
        c.close(e, panel);
        // The two destroy cases take effect only at the end of a frame, so the check has to wait
        // for a tick.
        e.tick();
        EXPECT_FALSE(modalPanelOpen(e));
        EXPECT_EQ(e.hitTest({0, 0}), kept);
    }
    // A panel open in one engine is nothing to another.
    Engine a;
    a.createObject("Panel")->addComponent<ModalPanel>();
    a.tick();
    Engine b;
    EXPECT_TRUE(modalPanelOpen(a));
    EXPECT_FALSE(modalPanelOpen(b));
    // A panel kept across loads does not hide the kept objects from themselves.
    Object* keptPanel = b.createObject("KeptPanel");
    keptPanel->addComponent<ModalPanel>();
    b.keepAcrossLoads(keptPanel);
    b.tick();
    EXPECT_FALSE(modalPanelOpen(b));
}

// An empty component that serves as the owner of a listener.
class Binder : public Component {
    JL_COMPONENT(Binder)
};

TEST(Click, SceneBindingsFirstThenCodeHandlersAndHidingDoesNotStopTheRest) {
    Engine e;
    Object* o = box(e, "Btn", {0, 0}, {100, 100});
    auto* btn = o->addComponent<Button>();
    std::vector<int> order;
    btn->onClick.addListener([&] {
        order.push_back(2);
        o->setActive(false);
    });
    btn->onClick.addListener([&] { order.push_back(3); });
    // Registered last but called first: persistent bindings run before the listeners added in
    // code, and those keep the order they were added in.
    btn->onClick.addPersistent(nullptr, [&] { order.push_back(1); }, "bound");
    // Handler 2 hides the button in the middle of the click, and handler 3 must still run. The
    // list of calls is not cut short when the object goes inactive.
    e.input().queuePointerDown({0, 0});
    e.input().queuePointerUp({0, 0});
    e.tick();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Click, NotInteractableGivesNoClickAndDestroyedOwnerHandlerIsDropped) {
    Engine e;
    Object* o = box(e, "Btn", {0, 0}, {100, 100});
    auto* btn = o->addComponent<Button>();
    Object* ownerObj = e.createObject("Owner");
    auto* owner = ownerObj->addComponent<Binder>();
    int n = 0, plain = 0;
    // This listener is tied to a component and goes when that component does. The one below has no
    // owner and stays.
    btn->onClick.addListener(owner, [&] { ++n; });
    btn->onClick.addListener([&] { ++plain; });
    // The first tap reaches neither listener. For the ownerless one this shows at the end, where
    // its count is 1 after two taps.
    btn->interactable = false;
    e.input().queuePointerDown({0, 0});
    e.input().queuePointerUp({0, 0});
    e.tick();
    EXPECT_EQ(n, 0);
    btn->interactable = true;
    // The tick carries out the destroy, so the second tap finds the owner gone. Its listener is
    // then skipped and no longer counted.
    e.destroy(ownerObj);
    e.tick();
    e.input().queuePointerDown({0, 0});
    e.input().queuePointerUp({0, 0});
    e.tick();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(btn->onClick.listenerCount(), 1);
}

TEST(Click, EventListenerIsCreatedOnceAndCollectsHandlers) {
    Engine e;
    Object* o = box(e, "O", {0, 0}, {10, 10});
    // The first call adds the listener component and later calls return the same one, so handlers
    // from different callers collect in one place. It also makes a plain object receive clicks.
    auto* l = EventListener::get(o);
    EXPECT_EQ(EventListener::get(o), l);
    int n = 0;
    l->onClick.addListener([&] { ++n; });
    e.input().queuePointerDown({0, 0});
    e.input().queuePointerUp({0, 0});
    e.tick();
    EXPECT_EQ(n, 1);
}

}  // namespace
