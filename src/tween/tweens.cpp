/*
 * Builds a getter and a setter around one value of an object, alpha group or image and hands them
 * to the engine's tween manager. The shorthands capture the raw target pointer and go through
 * make, which refuses null and attaches the liveness token the manager checks before using either
 * function. The start value is not read at the call but at a later step. Sequences, kill and
 * rewind go straight to the manager.
 */
#include "tween/tweens.h"

namespace jl {

namespace {
// One per engine, made on first use; stepped at the tween step of every frame.
struct TweenExtension {
    // The clock holds a reference to the engine and the hook holds this, so the extension must
    // stay at one address and the engine must outlive its use.
    explicit TweenExtension(Engine& e) : manager([&e] { return e.time(); }) {
        e.addHook(Engine::Hook::Tweens, [this] { manager.step(); });
    }
    tw::TweenManager manager;
};

// The key is the address of the Tracked base; kill and rewind match plain addresses, so they need
// a pointer with that same address. Null gives no key and an empty token, which counts as a target
// that never dies.
tw::Target targetOf(const Tracked* t) { return tw::Target(t, t ? t->token() : std::weak_ptr<void>()); }

template <class T, class G, class S>
tw::TweenHandle make(const Tracked* key, G get, S set, T end, float duration) {
    // Checked up front, because a null target would otherwise count as never dying and the getter
    // would dereference it at a later step.
    if (!key) throw NullReference("the tween's target is not set or has been destroyed");
    return tweens().to<T>(targetOf(key), std::move(get), std::move(set), end, duration);
}
}  // namespace

tw::TweenManager& tweens() { return Engine::current().extension<TweenExtension>().manager; }

namespace tween {

TweenHandle move(Object* o, Vec3 end, float d) {
    return make<Vec3>(o, [o] { return o->rect().worldPosition(); }, [o](const Vec3& v) { o->rect().setWorldPosition(v); }, end, d);
}
TweenHandle moveX(Object* o, float x, float d) {
    return make<float>(o, [o] { return o->rect().worldPosition().x; },
                       [o](const float& v) {
                           // Read afresh at each write so that only x changes: a moveY running on
                           // the same object keeps its progress in y.
                           Vec3 p = o->rect().worldPosition();
                           p.x = v;
                           o->rect().setWorldPosition(p);
                       },
                       x, d);
}
TweenHandle moveY(Object* o, float y, float d) {
    return make<float>(o, [o] { return o->rect().worldPosition().y; },
                       [o](const float& v) {
                           Vec3 p = o->rect().worldPosition();
                           p.y = v;
                           o->rect().setWorldPosition(p);
                       },
                       y, d);
}
TweenHandle localMove(Object* o, Vec3 end, float d) {
    return make<Vec3>(o, [o] { return o->rect().localPosition(); }, [o](const Vec3& v) { o->rect().setLocalPosition(v); }, end, d);
}
TweenHandle value(Object* o, std::function<float()> get, std::function<void(float)> set, float end, float d) {
    // An empty get leaves the start value at 0.
    return make<float>(o, std::move(get), [set = std::move(set)](const float& v) { set(v); }, end, d);
}
TweenHandle localMoveY(Object* o, float y, float d) {
    return make<float>(o, [o] { return o->rect().localPosition().y; },
                       [o](const float& v) {
                           Vec3 p = o->rect().localPosition();
                           p.y = v;
                           o->rect().setLocalPosition(p);
                       },
                       y, d);
}
TweenHandle anchorPos(Object* o, Vec2 end, float d) {
    return make<Vec2>(o, [o] { return o->rect().anchoredPosition(); }, [o](const Vec2& v) { o->rect().setAnchoredPosition(v); }, end, d);
}
TweenHandle anchorPosY(Object* o, float y, float d) {
    return make<float>(o, [o] { return o->rect().anchoredPosition().y; },
                       [o](const float& v) {
                           Vec2 p = o->rect().anchoredPosition();
                           p.y = v;
                           o->rect().setAnchoredPosition(p);
                       },
                       y, d);
}
TweenHandle size(Object* o, Vec2 end, float d) {
    return make<Vec2>(o, [o] { return o->rect().size(); }, [o](const Vec2& v) { o->rect().setSize(v); }, end, d);
}
TweenHandle scale(Object* o, Vec3 end, float d) {
    return make<Vec3>(o, [o] { return o->rect().localScale(); }, [o](const Vec3& v) { o->rect().setLocalScale(v); }, end, d);
}
TweenHandle scale(Object* o, float end, float d) { return scale(o, Vec3{end, end, end}, d); }
TweenHandle scaleX(Object* o, float x, float d) {
    return make<float>(o, [o] { return o->rect().localScale().x; },
                       [o](const float& v) {
                           Vec3 s = o->rect().localScale();
                           s.x = v;
                           o->rect().setLocalScale(s);
                       },
                       x, d);
}
TweenHandle scaleY(Object* o, float y, float d) {
    return make<float>(o, [o] { return o->rect().localScale().y; },
                       [o](const float& v) {
                           Vec3 s = o->rect().localScale();
                           s.y = v;
                           o->rect().setLocalScale(s);
                       },
                       y, d);
}
TweenHandle rotate(Object* o, float deg, float d) {
    // Degrees are interpolated without wrapping: a start read as 350 with an end of 10 turns back
    // through 180, not forward across 360.
    return make<float>(o, [o] { return o->rect().worldRotation(); }, [o](const float& v) { o->rect().setWorldRotation(v); }, deg, d);
}
TweenHandle fade(AlphaGroup* g, float a, float d) {
    return make<float>(g, [g] { return g->alpha; }, [g](const float& v) { g->alpha = v; }, a, d);
}
TweenHandle fade(Image* img, float a, float d) {
    // Only alpha is written, so a change to the other channels during the fade stays.
    return make<float>(img, [img] { return img->color.a; }, [img](const float& v) { img->color.a = v; }, a, d);
}
// Null is accepted here, unlike in make; kill still finds such a sequence through its items'
// targets.
SequenceHandle sequence(Object* target) { return tweens().sequence(targetOf(target)); }
SequenceHandle sequence(Component* target) { return tweens().sequence(targetOf(target)); }
// Counts top-level entries: a sequence holding three tweens of the target adds 1, and it ends
// whole, items of other targets included.
int kill(const void* target, bool complete) { return tweens().killTarget(target, complete); }
int rewind(const void* target) { return tweens().rewindTarget(target); }

}  // namespace tween
}  // namespace jl
