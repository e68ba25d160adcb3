#include "game/panels/HintHand.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "scene/reflect.h"

namespace jl {

namespace {

Vec2 centreOf(const Object& o) {
    auto c = o.rect().worldCorners();
    return {(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

bool within(const Object* o, const Object* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Shown: active, pressable if it is a button, and not under something else that would take the
// touch (a panel or a popup over it), so the hand never points at what a finger cannot reach.
bool shown(Object* o) {
    if (!o || !o->activeInHierarchy()) return false;
    if (auto* b = o->getComponent<Button>(); b && (!b->enabled() || !b->interactable)) return false;
    Engine& e = engine();
    Object* handler = e.pointerTargetOf(o);
    if (!handler) return true;  // a drop area: nothing to hit
    Object* hit = e.hitTest(centreOf(*o));
    return hit == handler || within(hit, o);
}

Object* firstShown(const std::vector<Ref<Object>>& list, int child) {
    for (auto& r : list) {
        Object* o = r.get();
        if (o && child >= 0) o = o->child(child);
        if (shown(o)) return o;
    }
    return nullptr;
}

float smooth(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

}  // namespace

std::optional<Json> HintCondition::read() const {
    Component* c = component.get();
    if (!c) return std::nullopt;
    // Read every frame: the accessor is looked up once, not by name each time.
    if (infoFor_ != c || infoType_ != c->typeName() || (info_ && info_->name != field)) {
        const TypeInfo* t = typeInfoOf(*c);
        info_ = t ? t->field(field) : nullptr;
        infoFor_ = c;
        infoType_ = c->typeName();
    }
    if (!info_ || !info_->get) return std::nullopt;
    return info_->get(c);
}

bool HintCondition::holds() const {
    bool same = false;
    if (component) {
        auto v = read();
        if (!v) return false;
        if (v->is_string()) same = v->get_ref<const std::string&>() == is;
        else if (v->is_boolean()) same = is == (v->get<bool>() ? "true" : "false");
        else same = v->dump() == is;
    } else if (Object* o = object.get()) {
        bool a = field == "activeSelf" ? o->activeSelf() : o->activeInHierarchy();
        same = is == (a ? "true" : "false");
    } else {
        return false;  // what it reads is gone: the step does not apply
    }
    return same != negate;
}

bool HintCondition::checkNames(const HintCondition& c, const ReadContext& ctx) {
    auto boolean = [&](const char* what) {
        if (c.is == "true" || c.is == "false") return true;
        ctx.error("unknown-enum", std::string(what) + " is true or false, not '" + c.is + "'");
        return false;
    };
    if (Component* comp = c.component.get()) {
        const TypeInfo* t = typeInfoOf(*comp);
        const FieldInfo* f = t ? t->field(c.field) : nullptr;
        if (!f) {
            ctx.error("unknown-field", "a condition reads " + std::string(comp->typeName()) + "." + c.field +
                                           ": " + comp->typeName() + " has no field '" + c.field + "'");
            return false;
        }
        if (f->enumInfo) {
            long long v = 0;
            if (!f->enumInfo->valueOf(c.is, &v)) {
                ctx.error("unknown-enum", "a condition on " + std::string(comp->typeName()) + "." + c.field +
                                              ": unknown enum member '" + c.is + "'");
                return false;
            }
        } else if (f->get && f->get(comp).is_boolean()) {
            return boolean(("a condition on " + std::string(comp->typeName()) + "." + c.field).c_str());
        }
        return true;
    }
    if (c.object) {
        if (c.field != "active" && c.field != "activeSelf") {
            ctx.error("unknown-field", "a condition on an object reads \"active\" or \"activeSelf\", not '" + c.field + "'");
            return false;
        }
        return boolean(("a condition on " + c.field).c_str());
    }
    return true;
}

int HintStep::childIndex() const {
    if (childFrom.component) {
        auto v = childFrom.read();
        if (v && v->is_number_integer() && v->get<long long>() >= 0)
            return static_cast<int>(std::min<long long>(v->get<long long>(), 1 << 20));
    }
    return child;
}

void HintHand::onStart() {
    // A misspelt field would silently never match: say so once, with the step.
    for (auto& s : steps) {
        std::vector<const HintCondition*> reads{&s.childFrom};
        for (auto& c : s.when) reads.push_back(&c);
        for (const HintCondition* c : reads)
            if (Component* comp = c->component.get(); comp && !readField(*comp, c->field))
                Log::error("HintHand: step \"" + s.name + "\" reads " + comp->typeName() + "." + c->field +
                           ", which does not exist");
    }
    if (hand) hand->setActive(false);
    lastPresses_ = engine().input().pressCount();
}

bool HintHand::stillFound(const HintStep& s, const Found& f) const {
    if (!f.any) return true;  // nothing of it could be touched when last looked up
    Object* o = f.from.get();
    if (!o || !o->activeInHierarchy()) return false;
    if (auto* b = o->getComponent<Button>(); b && (!b->enabled() || !b->interactable)) return false;
    if (!s.dropOn.empty() && !(f.to && f.to->activeInHierarchy())) return false;
    for (auto& r : s.target) {  // still one of the step's own targets (the steps can be replaced)
        Object* t = r.get();
        if (s.childFrom.component) {
            if (t && o->parent() == t) return true;  // which child is read again with the rest
            continue;
        }
        if (t && s.child >= 0) t = t->child(s.child);
        if (t == o) return true;
    }
    return false;
}

int HintHand::currentStep(Object** from, Object** to) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const HintStep& s = steps[i];
        if (!std::all_of(s.when.begin(), s.when.end(), [](const HintCondition& c) { return c.holds(); })) continue;
        Found& f = found_[i];
        if (f.epoch != epoch_ || !stillFound(s, f)) {
            f = Found{epoch_, firstShown(s.target, s.childIndex()), nullptr, false};
            if (f.from && !s.dropOn.empty()) {
                for (auto& r : s.dropOn)
                    if (r && r->activeInHierarchy()) {
                        f.to = r.get();
                        break;
                    }
                if (!f.to) f.from = nullptr;
            }
            f.any = static_cast<bool>(f.from);
        }
        if (!f.any) continue;
        *from = f.from.get();
        *to = f.to.get();
        return static_cast<int>(i);
    }
    return -1;
}

void HintHand::lookAgain() {
    found_.resize(steps.size());
    ++epoch_;
    epochAt_ = engine().time();
    nextRecheck_ = epochAt_ + kRecheckSeconds;
}

void HintHand::onUpdate() {
    Input& in = engine().input();
    bool touched = in.pressCount() != lastPresses_;
    lastPresses_ = in.pressCount();
    if (in.pointerPressed()) {
        // A finger is down (a drag under way): nothing shows, and what would is looked up once it lifts.
        hide();
        idle = 0;
        lastStep_ = kHeld;
        lastTarget_ = nullptr;
        return;
    }
    if (touched || lastStep_ == kHeld || found_.size() != steps.size() || engine().time() >= nextRecheck_) lookAgain();

    Object* from = nullptr;
    Object* to = nullptr;
    int step = currentStep(&from, &to);
    auto restart = [&] {
        // A touch, or the game moved on: the child is doing something; wait again from now.
        hide();
        idle = 0;
        lastStep_ = step;
        lastTarget_ = from;
    };
    if (touched || step != lastStep_ || from != lastTarget_.get()) return restart();
    if (step < 0) return;
    idle += engine().deltaTime();
    float wait = steps[static_cast<size_t>(step)].idleSeconds >= 0 ? steps[static_cast<size_t>(step)].idleSeconds
                                                                   : idleSeconds;
    if (idle + 1e-6f < wait) return;
    if (!showing) {
        // About to show: the target must be within a finger's reach now, not when last looked up.
        if (epochAt_ < engine().time()) {
            lookAgain();
            step = currentStep(&from, &to);
            if (step != lastStep_ || from != lastTarget_.get()) return restart();
        }
        shownStep = steps[static_cast<size_t>(step)].name;
        shownTarget = from;
        targetScale_ = from->rect().localScale();
        showing = true;
        phase_ = 0;
        Log::info("提示: " + shownStep);
    } else {
        phase_ += engine().deltaTime();
    }
    shownDrop = to;
    show(from, to, steps[static_cast<size_t>(step)].holdSeconds);
}

Vec2 HintHand::handSides(std::initializer_list<Vec2> tips) const {
    Object* h = hand.get();
    Object* root = h ? h->root() : nullptr;
    if (!h || !root) return {1, 1};
    auto rc = root->rect().worldCorners();
    float left = std::min(rc[0].x, rc[2].x), right = std::max(rc[0].x, rc[2].x);
    float bottom = std::min(rc[0].y, rc[2].y), top = std::max(rc[0].y, rc[2].y);
    // The picture's extent from the fingertip, in world units, as drawn (unmirrored, unpressed).
    Rect r = h->rect().rect();
    Vec3 k = h->parent() ? h->parent()->rect().lossyScale() : Vec3{1, 1, 1};
    float x0 = r.x * std::abs(k.x), x1 = (r.x + r.width) * std::abs(k.x);
    float y0 = r.y * std::abs(k.y), y1 = (r.y + r.height) * std::abs(k.y);
    // The approach of a tap starts down and to the side of the tip; it is mirrored with the picture.
    const float approach = 60;
    auto fits = [&](float sx, float sy) {
        for (Vec2 t : tips) {
            float ax = t.x + approach * sx, ay = t.y - approach * sy;
            for (Vec2 at : {t, Vec2{ax, ay}}) {
                float lo = sx > 0 ? at.x + x0 : at.x - x1, hi = sx > 0 ? at.x + x1 : at.x - x0;
                float dn = sy > 0 ? at.y + y0 : at.y - y1, up = sy > 0 ? at.y + y1 : at.y - y0;
                if (lo < left || hi > right || dn < bottom || up > top) return false;
            }
        }
        return true;
    };
    for (Vec2 s : {Vec2{1, 1}, Vec2{-1, 1}, Vec2{1, -1}, Vec2{-1, -1}})
        if (fits(s.x, s.y)) return s;
    return {1, 1};
}

void HintHand::show(Object* from, Object* to, float hold) {
    float cycle = cycleSeconds > 0 ? cycleSeconds : 1.6f;
    if (!to || hold < 0) hold = 0;
    // A held drag: the carry, then the press stays down over the drop for `hold` seconds, then the
    // let-go and the fade; t runs 0..1 over the rest of the cycle as for any drag.
    float tt = std::fmod(phase_, cycle + hold);
    bool holding = tt >= 0.75f * cycle && tt < 0.75f * cycle + hold;
    float t = (tt >= 0.75f * cycle + hold ? tt - hold : std::min(tt, 0.75f * cycle)) / cycle;
    // The target breathes once a cycle.
    float grow = 1 + pulse * 0.5f * (1 - std::cos(2 * 3.14159265f * t));
    from->rect().setLocalScale({targetScale_.x * grow, targetScale_.y * grow, targetScale_.z});

    Object* h = hand.get();
    if (!h) return;
    h->setActive(true);
    Vec2 a = centreOf(*from);
    Vec2 p = a;
    float press = 0;  // 0 up .. 1 pressed
    float alpha = 1;
    if (to) {
        // Press on the thing, carry it over, let go, fade.
        Vec2 b = centreOf(*to);
        float m = smooth((t - 0.15f) / 0.6f);
        p = {a.x + (b.x - a.x) * m, a.y + (b.y - a.y) * m};
        press = t < 0.75f ? smooth(t / 0.15f) : 1 - smooth((t - 0.75f) / 0.1f);
        alpha = t < 0.9f ? 1 : 1 - smooth((t - 0.9f) / 0.1f);
    } else {
        // Come in from the side, press, lift.
        float in = smooth(t / 0.25f);
        p = {a.x + 60 * (1 - in), a.y - 60 * (1 - in)};
        press = t < 0.25f ? 0 : t < 0.4f ? smooth((t - 0.25f) / 0.15f) : 1 - smooth((t - 0.4f) / 0.2f);
        alpha = in;
    }
    if (holding) press = 1, alpha = 1;
    if (phase_ <= 0) handSide_ = to ? handSides({centreOf(*from), centreOf(*to)}) : handSides({a});
    if (!to) p = {a.x + (p.x - a.x) * handSide_.x, a.y + (p.y - a.y) * handSide_.y};
    h->rect().setWorldPosition({p.x, p.y, 0});
    float s = 1 - 0.15f * press;
    h->rect().setLocalScale({s * handSide_.x, s * handSide_.y, 1});
    if (auto* img = h->getComponent<Image>()) img->color.a = alpha;
}

void HintHand::hide() {
    if (showing) {
        if (Object* t = shownTarget.get()) t->rect().setLocalScale(targetScale_);
    }
    showing = false;
    shownStep.clear();
    shownTarget = nullptr;
    shownDrop = nullptr;
    phase_ = 0;
    handSide_ = {1, 1};
    if (hand) hand->setActive(false);
}

void HintHand::onDisabled() { hide(); }

JL_REGISTER(HintHand)

}  // namespace jl
