// The driver's input commands: a pointer pressed on a target (press, move, release, click, drag), a
// finger through the engine's hit test (tap, touch, swipe, wheel) and keys (key, hold).
#include <algorithm>
#include <cmath>

#include "engine/ui.h"
#include "platform/headless/driver.h"
#include "platform/headless/driver_detail.h"

namespace jl {

using namespace driver_detail;

// Turns a script reference into the active object it stands for. A data value goes through toValue
// first, and a component stands for the object it sits on. Each failure is reported here through
// fail, so a caller that gets nullptr just returns.
Object* Driver::pointerTarget(const std::string& ref) {
    Value v;
    std::string err;
    if (!resolve(ref, &v, &err)) return fail(err), nullptr;
    if (v.kind == Value::Data) v = toValue(v.data, v.occurrence);
    Object* o = v.kind == Value::Obj ? v.object : v.kind == Value::Comp ? v.component->gameObject() : nullptr;
    if (!o) return fail("target '" + ref + "' is not a screen object"), nullptr;
    if (!o->activeInHierarchy()) return fail("target '" + ref + "' is not active"), nullptr;
    return o;
}

void Driver::press(const std::string& target) {
    Object* o = pointerTarget(target);
    if (!o) return;
    // The object goes along with its centre point, so the press names its receiver. fingerDown
    // queues a point alone.
    engine_.input().queuePointerDown(centreOf(*o), o);
    frame();
}

void Driver::moveTo(const std::string& target) {
    // Checked before the target is read, so a move without a press reports that mistake and queues
    // nothing.
    if (!engine_.input().pointerPressed()) return fail("move: no pointer is down (press first)");
    Vec2 p;
    Object* o = nullptr;
    // A move may go to a target or to a bare "x,y" point, since fingerPoint reads both.
    if (!fingerPoint(target, &p, &o)) return;
    engine_.input().queuePointerMove(p);
    frame();
}

void Driver::release() {
    if (!engine_.input().pointerPressed()) return fail("release: no pointer is down");
    // The pointer lifts where it last was, so a release never adds a movement of its own.
    engine_.input().queuePointerUp(engine_.input().pointerPosition());
    frame();
}

void Driver::cmdPress(const Words& w) { press(w[1]); }
void Driver::cmdMove(const Words& w) { moveTo(w[1]); }
void Driver::cmdRelease(const Words&) { release(); }

void Driver::cmdClick(const Words& w) {
    // press returns nothing, so the target is checked here first. Without this, a bad target would
    // run on into release, which would add a second failure or lift a pointer that an earlier
    // command put down.
    if (!pointerTarget(w[1])) return;
    press(w[1]);
    release();
}

void Driver::cmdDrag(const Words& w) {
    if (w[2] != "to") return fail("usage: drag TARGET to TARGET2");
    // Both ends are checked first so that a bad second target leaves no pointer down.
    if (!pointerTarget(w[1]) || !pointerTarget(w[3])) return;
    press(w[1]);
    // The second target is resolved again after the press has run its frame, so its centre is the
    // current one. If it has gone by then, moveTo reports it and release still lifts the pointer.
    moveTo(w[3]);
    release();
}

// Reads "120,-40" as a point and anything else as a target whose centre is used. *target stays
// null for a bare point, which tells fingerHit that no particular object has to be hit.
bool Driver::fingerPoint(const std::string& word, Vec2* point, Object** target) {
    *target = nullptr;
    auto comma = word.find(',');
    double x = 0, y = 0;
    // Both halves must be whole numbers or decimals to the last character. "1,2,3" splits at the
    // first comma, "2,3" does not parse, and the word is then tried as a target.
    if (comma != std::string::npos && parseNumber(word.substr(0, comma), &x) && parseNumber(word.substr(comma + 1), &y)) {
        *point = {static_cast<float>(x), static_cast<float>(y)};
        return true;
    }
    Object* o = pointerTarget(word);
    if (!o) return false;
    *point = centreOf(*o);
    *target = o;
    return true;
}

// Checks that a finger at the point would really reach the named target. *hit is set even on
// failure, and the message names what lies there instead.
bool Driver::fingerHit(const std::string& word, Vec2 point, Object* target, Object** hit) {
    Object* h = engine_.hitTest(point);
    *hit = h;
    if (!target) return true;
    // A label on a button hands the press to the button: a finger on it presses the button too.
    Object* handsTo = target;
    while (handsTo && !hasPointerHandler(*handsTo)) handsTo = handsTo->parent();
    if (h == handsTo) return true;
    // A hit on a descendant counts as well: the walk goes up from the hit object, and passes if it
    // meets the target.
    for (Object* a = h; a; a = a->parent())
        if (a == target) return true;
    fail("a finger at the centre of " + word + " hits " + (h ? h->path() : std::string("nothing")) + ", not " +
         target->path());
    return false;
}

// Lists the active objects with a pointer handler that the hit test returns for at least one
// sampled point, with their world box and the components that take the pointer.
std::vector<Driver::Tappable> Driver::tappables(const Engine& e) {
    std::vector<Tappable> out;
    e.forEachRoot([&](Object& root) {
        root.walk([&](const Object& o) {
            if (!o.activeInHierarchy()) return false;
            if (!hasPointerHandler(o)) return true;
            auto c = o.rect().worldCorners();
            Vec2 lo = c[0].xy(), hi = c[0].xy();
            // The corners of a rotated object come in no useful order, so the box is built from
            // the smallest and largest x and y of all four.
            for (auto& v : c) lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)}, hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
            Rect r{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
            if (r.width <= 0 || r.height <= 0) return true;
            // The centre is tried first because it usually settles the matter. An object partly
            // covered by another may still be open elsewhere, so a 5 by 5 grid follows, at 10, 30,
            // 50, 70 and 90 percent of each side. For a box from x 100 and 200 wide that is 120,
            // 160, 200, 240 and 280. The loops stop at the first point that reaches the object.
            bool reached = e.hitTest(r.center()) == &o;
            for (int i = 0; i < 5 && !reached; ++i)
                for (int j = 0; j < 5 && !reached; ++j)
                    reached = e.hitTest({lo.x + r.width * (0.1f + 0.2f * static_cast<float>(i)),
                                         lo.y + r.height * (0.1f + 0.2f * static_cast<float>(j))}) == &o;
            if (!reached) return true;
            Tappable t{const_cast<Object*>(&o), r, {}};
            // Scrolling is masked out, so a component of that kind alone adds no name to takes.
            // Disabled and destroyed components are left out too.
            for (auto& comp : o.components())
                if ((componentKinds(*comp) & (kTakesPointer & ~kScroll)) && comp->enabled() && !comp->isDestroyed())
                    t.takes.push_back(comp->typeName());
            out.push_back(std::move(t));
            return true;
        });
        return true;
    });
    return out;
}

void Driver::cmdTappables(const Words&) {
    OJson list = OJson::array();
    // To 0.01 world units; whole numbers without a fraction, as `get` prints them.
    auto n = [](float v) {
        // 33.333 becomes 33.33, while 719.998 rounds to 720 and is written as an integer.
        double d = std::round(static_cast<double>(v) * 100) / 100;
        return d == std::floor(d) ? OJson(static_cast<long long>(d)) : OJson(d);
    };
    for (auto& t : tappables(engine_))
        list.push_back(OJson{{"path", t.object->path()},
                             {"rect", {n(t.world.x), n(t.world.y), n(t.world.width), n(t.world.height)}},
                             {"takes", t.takes}});
    print(OJson{{"tappables", list}});
}

void Driver::cmdTap(const Words& w) { fingerDown("tap", w[1], true); }
void Driver::cmdTouch(const Words& w) { fingerDown("touch", w[1], false); }

// Shared by tap and touch. Everything that can fail is checked before anything is queued, so a
// refused command leaves the input as it was.
void Driver::fingerDown(const char* cmd, const std::string& where, bool lift) {
    if (engine_.input().pointerPressed()) return fail(std::string(cmd) + ": a pointer is down (release first)");
    Vec2 p;
    Object *target = nullptr, *hit = nullptr;
    if (!fingerPoint(where, &p, &target) || !fingerHit(where, p, target, &hit)) return;
    // Printed before the frame runs, because handling the press may change or remove the object
    // whose path is shown.
    print(OJson{{cmd, where}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queuePointerDown(p);
    frame();
    // touch ends here with the pointer still down, for later move and release commands. tap goes
    // on to lift it in a second frame.
    if (!lift) return;
    engine_.input().queuePointerUp(p);
    frame();
}

void Driver::cmdSwipe(const Words& w) {
    if (w[2] != "to") return fail("usage: swipe FROM to TO [SECONDS]");
    if (engine_.input().pointerPressed()) return fail("swipe: a pointer is down (release first)");
    double seconds = 0.3;
    if (w.size() > 4 && (!parseNumber(w[4], &seconds) || seconds <= 0 || seconds > 3600))
        return fail("swipe: bad number of seconds '" + w[4] + "'");
    Vec2 from, to;
    Object *fromTarget = nullptr, *toTarget = nullptr, *hit = nullptr;
    // Both ends are checked first so that a bad end leaves no pointer down.
    if (!fingerPoint(w[1], &from, &fromTarget) || !fingerPoint(w[3], &to, &toTarget) ||
        !fingerHit(w[1], from, fromTarget, &hit))
        return;
    print(OJson{{"swipe", w[1] + " to " + w[3]}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queuePointerDown(from);
    frame();
    // One move per fixed step: 0.3 seconds at 1/60 gives 18 moves, and 20 frames with the press
    // and the lift. At least one move is made however short the time.
    long long n = std::max(1LL, std::llround(seconds / static_cast<double>(engine_.fixedStep())));
    for (long long i = 1; i <= n; ++i) {
        // i starts at 1 because the press is already at the start, and reaches n so that the last
        // move has the fraction 1.
        engine_.input().queuePointerMove(lerp(from, to, static_cast<float>(static_cast<double>(i) / static_cast<double>(n))));
        frame();
    }
    engine_.input().queuePointerUp(to);
    frame();
}

// A wheel turn takes a single frame and, unlike tap and swipe, is accepted while a pointer is
// down.
void Driver::cmdWheel(const Words& w) {
    double dy = 0;
    if (!parseNumber(w[2], &dy)) return fail("wheel: bad amount '" + w[2] + "'");
    Vec2 p;
    Object *target = nullptr, *hit = nullptr;
    if (!fingerPoint(w[1], &p, &target) || !fingerHit(w[1], p, target, &hit)) return;
    print(OJson{{"wheel", w[1]}, {"hit", hit ? OJson(hit->path()) : OJson(nullptr)}});
    engine_.input().queueWheel(p, static_cast<float>(dy));
    frame();
}

void Driver::cmdKey(const Words& w) {
    Key k = keyFromName(w[1]);
    if (k == Key::None) return fail("unknown key '" + w[1] + "'");
    engine_.input().queueKeyDown(k);
    // The key goes down in one frame and up in the next, so the game runs a frame with it held.
    frame();
    engine_.input().queueKeyUp(k);
    frame();
}

void Driver::cmdHold(const Words& w) {
    Key k = keyFromName(w[1]);
    if (k == Key::None) return fail("unknown key '" + w[1] + "'");
    long long n = 0;
    if (!parseInt(w[2], &n) || n < 1) return fail("bad frame count '" + w[2] + "'");
    engine_.input().queueKeyDown(k);
    // The down event is handled in the first of these frames. "hold" with 3 runs three frames with
    // the key down and a fourth for its release; with 1 it does the same as "key".
    for (long long i = 0; i < n; ++i) frame();
    engine_.input().queueKeyUp(k);
    frame();
}

}  // namespace jl
