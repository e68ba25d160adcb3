/*
 * Implements the fixture components, builds two scenes from them in code and routes text messages
 * to their operations. Reflection gives fields and operations the string names by which the
 * dispatcher finds them. In the main scene the OK button's listeners call the counter directly,
 * first counting the click, then starting a routine that finishes after two seconds. The spawner
 * copies a hidden template into the list object. The latest counter is kept in a process-wide
 * reference, which the statics reset clears together with the two static integers.
 */
#include "support/driver_fixture.h"

#include "engine/random.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "tween/tweens.h"

namespace jl {

// Both starting values are repeated in the reset hook below; change them together, or a test run
// after a reset starts from different numbers.
int DrvCounter::created = 0;
int DrvAbsent::total = 3;

namespace {
Ref<DrvCounter> g_instance;
// The bool exists only so that its initializer runs: the hook is registered during static
// initialization, with no setup call needed from a test.
const bool g_resets = [] {
    onResetStatics([] {
        DrvCounter::created = 0;
        DrvAbsent::total = 3;
        g_instance = nullptr;
    });
    return true;
}();
}  // namespace

DrvCounter* DrvCounter::Instance() { return g_instance.get(); }

// Values reach readers under these strings, not the C++ names. "doubled" has no storage and is
// computed at each read, so 3 clicks read as 6.
void DrvCounter::reflect(TypeBuilder<DrvCounter>& t) {
    t.field("clicks", &DrvCounter::clicks)
        .field("keyDowns", &DrvCounter::keyDowns)
        .field("keyHeldFrames", &DrvCounter::keyHeldFrames)
        .field("keyUps", &DrvCounter::keyUps)
        .field("rolled", &DrvCounter::rolled)
        .field("timerDone", &DrvCounter::timerDone)
        .field("label", &DrvCounter::label)
        .field("lastMessage", &DrvCounter::lastMessage)
        .field("mode", &DrvCounter::mode)
        .field("ratio", &DrvCounter::ratio)
        .field("items", &DrvCounter::items)
        .field("okButton", &DrvCounter::okButton)
        .readonly("secret", &DrvCounter::secret)
        .property("doubled", [](const DrvCounter& c) { return c.clicks * 2; })
        .staticField("created", &DrvCounter::created)
        .staticProperty("Instance", [] { return Ref<DrvCounter>(DrvCounter::Instance()); })
        .op("Click", &DrvCounter::Click)
        .op("Add", &DrvCounter::Add)
        .op("SetLabel", &DrvCounter::SetLabel)
        .op("SetMode", &DrvCounter::SetMode)
        .op("StartTimer", &DrvCounter::StartTimer)
        .op("Grow", &DrvCounter::Grow)
        .op("CallHost", &DrvCounter::CallHost)
        .hostCallback("OnHostMessage", &DrvCounter::OnHostMessage)
        .op("Fault", &DrvCounter::Fault);
}

// The newest counter takes over as the instance. `created` counts creations and does not go down
// when a counter is destroyed.
void DrvCounter::onCreated() {
    ++created;
    g_instance = this;
}
void DrvCounter::onDestroyed() {
    // The check matters when counters overlap: if A is created, then B, destroying A must leave B
    // as the instance.
    if (g_instance.get() == this) g_instance = nullptr;
}

// The three queries are tested independently, so a frame on which several of them hold raises
// several counts.
void DrvCounter::onUpdate() {
    auto& in = Engine::current().input();
    if (in.getKeyDown(Key::Space)) ++keyDowns;
    if (in.getKey(Key::Space)) ++keyHeldFrames;
    if (in.getKeyUp(Key::Space)) ++keyUps;
}

void DrvCounter::StartTimer() {
    // Set before the routine starts, so Busy is visible as soon as the call returns, while the
    // wait is still running.
    mode = DrvMode::Busy;
    startRoutine(timer());
}

Routine DrvCounter::timer() {
    co_await WaitSeconds(2.f);
    // Drawn after the wait, so the number depends on the generator's state at that moment, not
    // when the timer was started. The field starts at -1, outside the range drawn from.
    rolled = Random::range(0, 1000000);
    timerDone = true;
    mode = DrvMode::Idle;
}

void DrvCounter::Grow() { tween::scale(gameObject(), 2.f, 1.f).setEase(tw::Ease::Linear); }

// One call has no arguments and the other has three, of which "b c" holds a space: joining and
// splitting on spaces would give four.
void DrvCounter::CallHost() {
    Engine::current().host().call("ShowAD_JL", {});
    Engine::current().host().call("Share", {"a", "b c", "d"});
}

void DrvCounter::Fault() {
    Ref<Object> none;
    none->setActive(false);
}

void DrvDraggable::reflect(TypeBuilder<DrvDraggable>& t) {
    t.field("dropTarget", &DrvDraggable::dropTarget)
        .field("dropped", &DrvDraggable::dropped)
        .field("begins", &DrvDraggable::begins)
        .field("drags", &DrvDraggable::drags)
        .field("ends", &DrvDraggable::ends);
}

void DrvDraggable::onDrag(PointerEvent& e) {
    ++drags;
    // The rect goes to the pointer itself; no offset from the point where it was grabbed is kept,
    // and z becomes 0.
    rect().setWorldPosition({e.position.x, e.position.y, 0});
}

void DrvDraggable::onEndDrag(PointerEvent& e) {
    ++ends;
    // Decided afresh at each release, so a later drop elsewhere turns it back to false.
    // `dropTarget` must be set before a drag ends, since it is dereferenced here.
    dropped = rectContainsWorldPoint(dropTarget->rect(), e.position);
}

void DrvSpawner::reflect(TypeBuilder<DrvSpawner>& t) {
    t.field("itemTemplate", &DrvSpawner::itemTemplate)
        .field("container", &DrvSpawner::container)
        .readonly("spawned", &DrvSpawner::spawned)
        .op("Spawn", &DrvSpawner::Spawn);
}

void DrvSpawner::Spawn() {
    Object* copy = Engine::current().instantiate(*itemTemplate, container.get());
    // The main scene's template is inactive, so the copy is switched on explicitly.
    copy->setActive(true);
    // The number is the list size before the push below, so the first copy is "item 0" and the
    // second "item 1". A template without a Text is copied without a label.
    if (auto* t = copy->getComponent<Text>()) t->text = "item " + std::to_string(spawned.size());
    spawned.push_back(copy);
}

JL_REGISTER(DrvCounter)
JL_REGISTER(DrvDraggable)
JL_REGISTER(DrvSpawner)
JL_REGISTER(DrvAbsent)

namespace {

Object* box(Engine& e, const char* name, Object* parent, Vec2 pos, Vec2 size) {
    Object* o = e.createObject(name, parent);
    o->rect().setAnchoredPosition(pos);
    o->rect().setSizeDelta(size);
    return o;
}

bool buildMain(Engine& e, Scene&) {
    Object* canvas = box(e, "Canvas", nullptr, {0, 0}, {1920, 1080});
    Object* ok = box(e, "OK", canvas, {800, -450}, {160, 80});
    ok->addComponent<Image>()->sprite = "ok";
    auto* button = ok->addComponent<Button>();
    Object* hidden = box(e, "Hidden", canvas, {0, 300}, {100, 100});
    hidden->addComponent<Button>();
    hidden->setActive(false);
    Object* manager = box(e, "Manager", canvas, {0, 0}, {10, 10});
    auto* counter = manager->addComponent<DrvCounter>();
    counter->okButton = ok;
    // One item refers to an object and the other to none, so readers of the list meet both cases.
    counter->items = {{1, "a", ok}, {2, "b", nullptr}};
    // The text describes the same call as the lambda, by path, component and operation; keep the
    // two in step when renaming. This listener is added before the timer's.
    button->onClick.addPersistent(counter, [counter] { counter->Click(); }, "/Canvas/Manager.DrvCounter Click");
    button->onClick.addPersistent(counter, [counter] { counter->StartTimer(); }, "/Canvas/Manager.DrvCounter StartTimer");
    Object* label = box(e, "Label", canvas, {0, 400}, {300, 50});
    label->addComponent<Text>()->text = "hello";
    label->addComponent<AlphaGroup>()->alpha = 0.5f;
    Object* piece = box(e, "Piece", canvas, {-400, 0}, {100, 100});
    piece->addComponent<Image>()->sprite = "piece";
    auto* drag = piece->addComponent<DrvDraggable>();
    Object* target = box(e, "Target", canvas, {400, 0}, {200, 200});
    target->addComponent<Image>();
    drag->dropTarget = target;
    Object* tmpl = box(e, "Template", canvas, {0, 0}, {120, 120});
    tmpl->addComponent<Image>()->sprite = "item";
    tmpl->addComponent<Text>();
    box(e, "Icon", tmpl, {0, 0}, {40, 40});
    // Switched off once its components and its Icon child are in place; Spawn turns on only the
    // copies.
    tmpl->setActive(false);
    Object* list = box(e, "List", canvas, {0, -300}, {800, 150});
    // Sits on the same object as the counter, so a message to Manager may have to pass over one
    // component to reach the other.
    auto* spawner = manager->addComponent<DrvSpawner>();
    spawner->itemTemplate = tmpl;
    spawner->container = list;
    Object* slider = box(e, "Slider", canvas, {0, -450}, {300, 40});
    slider->addComponent<Slider>()->setValue(0.75f);
    return true;
}

// Reuses the root name "Canvas", so a path such as /Canvas/Title differs from the main scene's
// only below the root.
bool buildOther(Engine& e, Scene&) {
    Object* canvas = box(e, "Canvas", nullptr, {0, 0}, {1920, 1080});
    box(e, "Title", canvas, {0, 0}, {400, 100})->addComponent<Text>()->text = "other";
    return true;
}

}  // namespace

void registerDriverScenes(Engine& e) {
    e.registerScene("DrvMain", buildMain);
    e.registerScene("DrvOther", buildOther);
}

void installDriverDispatcher(Engine& e) {
    e.setMessageDispatcher([](Object& target, const std::string& method, const std::string& arg) {
        // The first component that has the operation takes the message and the search ends. On
        // Manager, "Spawn" is unknown to the counter and goes on to the spawner. Components
        // without type information are passed over.
        for (auto& c : target.components()) {
            const TypeInfo* t = typeInfoOf(*c);
            const OpInfo* op = t ? t->op(method) : nullptr;
            if (!op) continue;
            Json a = arg;
            // An operation without an argument gets a null pointer, whatever text was sent. Others
            // get the text as a JSON string, so "5" for Add arrives as a string, not a number.
            return op->call(*c, op->argKind == "none" ? nullptr : &a, ReadContext{});
        }
        // Tells the caller that no component of the target has this operation.
        return false;
    });
}

}  // namespace jl
