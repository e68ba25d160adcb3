// Components and scenes for the driver's own tests: a button bound to an operation, a routine, a
// tween, a drag onto a target rectangle and a template copied into a container. The same scenes are
// written as scene files under tests/fixtures/scenes/driver/.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/routine.h"
#include "scene/reflect.h"

namespace jl {

enum class DrvMode { Idle, Busy };
JL_ENUM(DrvMode, "空闲", DrvMode::Idle, "忙碌", DrvMode::Busy)

struct DrvItem {
    int id = 0;
    std::string label;
    Ref<Object> slot;
    static void reflect(RecordBuilder<DrvItem>& r) {
        r.field("id", &DrvItem::id).field("label", &DrvItem::label).field("slot", &DrvItem::slot);
    }
};

class DrvCounter : public Component {
    JL_COMPONENT(DrvCounter)
public:
    int clicks = 0;
    int keyDowns = 0, keyHeldFrames = 0, keyUps = 0;
    int rolled = -1;
    bool timerDone = false;
    std::string label;
    std::string lastMessage;
    DrvMode mode = DrvMode::Idle;
    float ratio = 0.25f;
    std::vector<DrvItem> items;
    Ref<Object> okButton;
    int secret = 7;
    static int created;

    static DrvCounter* Instance();
    void Click() { ++clicks; }
    void Add(int n) { clicks += n; }
    void SetLabel(std::string s) { label = std::move(s); }
    void SetMode(DrvMode m) { mode = m; }
    void StartTimer();
    void Grow();
    void CallHost();
    void OnHostMessage(std::string s) { lastMessage = std::move(s); }
    void Fault();
    void onCreated() override;
    void onDestroyed() override;
    void onUpdate() override;

    static void reflect(TypeBuilder<DrvCounter>& t);

private:
    Routine timer();
};

// Follows the pointer while dragged; on release it is `dropped` when the pointer is over `dropTarget`.
class DrvDraggable : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
    JL_COMPONENT(DrvDraggable)
public:
    Ref<Object> dropTarget;
    bool dropped = false;
    int begins = 0, drags = 0, ends = 0;
    void onBeginDrag(PointerEvent&) override { ++begins; }
    void onDrag(PointerEvent& e) override;
    void onEndDrag(PointerEvent& e) override;
    static void reflect(TypeBuilder<DrvDraggable>& t);
};

// Copies `itemTemplate` into `container`, labelling each copy "item N".
class DrvSpawner : public Component {
    JL_COMPONENT(DrvSpawner)
public:
    Ref<Object> itemTemplate;
    Ref<Object> container;
    std::vector<Ref<Object>> spawned;
    void Spawn();
    static void reflect(TypeBuilder<DrvSpawner>& t);
};

// Registered but never placed in a scene: reads as null, its static still reads.
class DrvAbsent : public Component {
    JL_COMPONENT(DrvAbsent)
public:
    static int total;
    static void reflect(TypeBuilder<DrvAbsent>& t) { t.staticField("total", &DrvAbsent::total); }
};

// "DrvMain" (build index 0) and "DrvOther", built in code; a dispatcher that calls an operation by
// method name on the first component of the object that has one, with the text argument.
void registerDriverScenes(Engine& e);
void installDriverDispatcher(Engine& e);

}  // namespace jl
