// The helping hand: when the player has not touched the screen for a while, a hand shows the next
// thing to do (a tap on a button, or a drag from one thing onto another) and the thing pulses. What
// comes next is scene data: a list of steps, each with conditions on the game's own state (a field
// of a component, or whether an object is shown) and the objects to point at; the first step whose
// conditions hold and whose target is shown is the one the hand shows.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object.h"

namespace jl {

struct FieldInfo;
struct ReadContext;
using Json = nlohmann::json;

// One condition: a component's field (as the driver prints it: enum members by name, true/false,
// numbers) or, with no component, an object's "active" (shown) or "activeSelf".
struct HintCondition {
    Ref<Component> component;  // = none // whose field is read
    Ref<Object> object;        // = none // read when there is no component
    std::string field;         // = "" // the field's name
    std::string is;            // = "" // the value it must have
    bool negate = false;       // = false // true: the value must differ from `is`

    bool holds() const;
    // For a scene file: the field names one of the component's (an object's "active" or
    // "activeSelf"), and `is` a value it can have (an enum's member, true or false).
    static bool checkNames(const HintCondition& c, const ReadContext& ctx);
    // The component's field, as the driver prints it; none when there is no such component or field.
    std::optional<Json> read() const;

    template <class B>
    static void reflect(B& r) {
        r.field("component", &HintCondition::component)
            .field("object", &HintCondition::object)
            .field("field", &HintCondition::field)
            .field("is", &HintCondition::is)
            .field("not", &HintCondition::negate);
    }

private:
    // The field's accessor, looked up once per component (by its type's name, which is static text).
    mutable const FieldInfo* info_ = nullptr;
    mutable const Component* infoFor_ = nullptr;
    mutable const char* infoType_ = nullptr;
};

struct HintStep {
    std::string name;                    // = "" // what the step is, for the log and the tests
    std::vector<HintCondition> when;     // = {} // all must hold
    std::vector<Ref<Object>> target;     // = {} // the first one shown is tapped, or dragged
    int child = -1;                      // = -1 // >= 0: each target's child at this index (bars filled at run time)
    HintCondition childFrom;             // = none // its component's field, when it reads >= 0, is the child's index instead
    std::vector<Ref<Object>> dropOn;     // = {} // set: a drag onto the first one shown; empty: a tap
    float idleSeconds = -1;              // = -1 // the wait before the hand shows; < 0: the hand's own
    float holdSeconds = 0;               // = 0 // a drag's press stays down this long at its end (a fan held over the jelly)

    template <class B>
    static void reflect(B& r) {
        r.field("name", &HintStep::name)
            .field("when", &HintStep::when)
            .field("target", &HintStep::target)
            .field("child", &HintStep::child)
            .field("childFrom", &HintStep::childFrom)
            .field("dropOn", &HintStep::dropOn)
            .field("idleSeconds", &HintStep::idleSeconds)
            .field("holdSeconds", &HintStep::holdSeconds);
    }
    // The index of the child pointed at, or -1 for the targets themselves.
    int childIndex() const;
};

class HintHand : public Component {
    JL_COMPONENT(HintHand)
public:
    float idleSeconds = 4;       // = 4 // seconds without a touch before the hand shows
    float cycleSeconds = 1.6f;   // = 1.6 // one showing of the tap or the drag; it repeats while idle
    float pulse = 0.08f;         // = 0.08 // how much the target grows at the top of its pulse
    Ref<Object> hand;            // = none // the hand picture (its pivot at the fingertip), drawn on top
    std::vector<HintStep> steps; // = {} // in priority order

    void onStart() override;
    void onUpdate() override;
    void onDisabled() override;
    // What the hand shows now, for tools that play along (none while it is hidden): the object it
    // taps or drags from, and where the drag ends (none for a tap).
    Object* shownTargetObject() const { return showing ? shownTarget.get() : nullptr; }
    Object* shownDropObject() const { return showing ? shownDrop.get() : nullptr; }

    template <class B>
    static void reflect(B& t) {
        t.field("idleSeconds", &HintHand::idleSeconds)
            .field("cycleSeconds", &HintHand::cycleSeconds)
            .field("pulse", &HintHand::pulse)
            .field("hand", &HintHand::hand)
            .field("steps", &HintHand::steps)
            .readonly("idle", &HintHand::idle)
            .readonly("showing", &HintHand::showing)
            .readonly("shownStep", &HintHand::shownStep)
            .readonly("shownTarget", &HintHand::shownTarget)
            .readonly("shownDrop", &HintHand::shownDrop)
            .readonly("handSide", &HintHand::handSide_);
    }

private:
    // What a step points at, as last looked up: whether a finger can reach its target takes a hit
    // test, so it is looked up again only after a touch, every kRecheckSeconds, or when what it had
    // found is gone or hidden. Conditions are read every frame.
    struct Found {
        long long epoch = -1;
        Ref<Object> from, to;
        bool any = false;  // false: no target of the step could be touched
    };
    static constexpr double kRecheckSeconds = 0.2;
    int currentStep(Object** from, Object** to);
    bool stillFound(const HintStep& s, const Found& f) const;
    void lookAgain();
    void show(Object* from, Object* to, float hold);
    // Which way the hand's picture lies from its fingertip (1 as drawn, -1 mirrored) so that all of
    // it stays on the canvas at each of these fingertip points.
    Vec2 handSides(std::initializer_list<Vec2> tips) const;
    void hide();

    float idle = 0;              // seconds since the last touch or since the step changed
    bool showing = false;        // the hand is on screen
    std::string shownStep;       // the step the hand shows ("" when hidden)
    Ref<Object> shownTarget;     // what it taps or where its drag starts
    Ref<Object> shownDrop;       // where its drag ends (none for a tap)
    static constexpr int kHeld = -2;  // lastStep_ while a finger is down
    int lastStep_ = -1;
    Ref<Object> lastTarget_;
    long long lastPresses_ = 0;
    float phase_ = 0;            // seconds into the current showing
    Vec3 targetScale_{1, 1, 1};  // the target's own scale, given back when the hand goes
    Vec2 handSide_{1, 1};        // the picture's side of the fingertip in this showing (-1: mirrored)
    std::vector<Found> found_;   // by step
    long long epoch_ = 0;        // a new one: every step's target is looked up again
    double epochAt_ = -1;        // game time the current one began
    double nextRecheck_ = 0;
};

}  // namespace jl
