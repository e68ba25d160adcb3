/*
 * Spawns sparkles and coins as child objects and moves them every frame against the component's
 * own clock until none are left, then invokes onFinished. Each landing coin bumps the counter and
 * releases its share of an amount that the label's owner was asked to hold back at launch.
 * Whatever share is still held is released when the last coin lands, when the pieces run out or
 * when the effect is disabled.
 */
#include "game/panels/CelebrationEffect.h"

#include <cmath>

#include "engine/audio.h"
#include "engine/engine.h"
#include "game/panels/ReduceMotion.h"
#include "scene/reflect.h"

namespace jl {

namespace {
constexpr float kPunchTime = 0.18f;   // the counter's bump when a coin lands
constexpr float kPunchScale = 0.22f;
const Color kSparkColours[] = {{1, 0.85f, 0.25f, 1}, {1, 0.5f, 0.72f, 1}, {0.4f, 0.85f, 1, 1},
                               {0.55f, 0.9f, 0.45f, 1}, {0.78f, 0.6f, 1, 1}};

// Halfway between two opposite corners, so the result does not depend on where the object's pivot
// sits.
Vec3 centreOf(const Object& o) {
    auto c = o.rect().worldCorners();
    return (c[0] + c[2]) * 0.5f;
}
// Eases in and out: 0, 0.5 and 1 map to themselves, with no speed at either end. It does not
// clamp, so t must already be within 0..1.
float smooth(float t) { return t * t * (3 - 2 * t); }
}  // namespace

void CelebrationEffect::Play() { PlayFrom(origin ? origin.get() : gameObject(), 0, true); }

void CelebrationEffect::PlayAmount(int amount) { PlayFrom(origin ? origin.get() : gameObject(), amount, true); }

void CelebrationEffect::Burst() { PlayFrom(origin ? origin.get() : gameObject(), 0, false); }

void CelebrationEffect::PlayFrom(Object* from, int amount, bool coins) {
    if (!from) from = gameObject();
    launch(centreOf(*from), amount, coins);
}

void CelebrationEffect::launch(Vec3 from, int amount, bool coins) {
    Object* self = gameObject();
    if (!self->activeInHierarchy()) return;  // nothing would animate it
    Engine& e = Engine::current();
    auto make = [&](const char* name, const Sprite& sprite, Color colour) {
        Object* o = e.createObject(name, self);
        o->rect().setSizeDelta({pieceSize, pieceSize});
        o->rect().setWorldPosition(from);
        // Zero scale keeps a staggered coin unseen until its start time comes and onUpdate first
        // sizes it.
        o->rect().setLocalScale({0, 0, 1});
        auto* img = o->addComponent<Image>();
        img->sprite = sprite;
        img->color = colour;
        img->raycastTarget = false;
        return o;
    };
    if (burstClip) playClip(burstClip.name, 1);
    // This branch returns before HoldBack is reached, which is why the counter is never behind
    // here.
    if (reduceMotion()) {
        // Less motion: one coin (or sparkle) fades in and out where the reward lands, nothing flies,
        // and the counter shows the new amount at once.
        bool toCounter = coins && counter;
        Vec3 at = toCounter ? centreOf(*counter) : from;
        Piece p;
        p.object = make(toCounter ? "Coin" : "Spark", toCounter ? coinSprite : sparkSprite, Color{1, 1, 1, 0});
        p.object->rect().setWorldPosition(at);
        p.object->rect().setLocalScale({1.3f, 1.3f, 1});
        p.from = p.via = p.to = at;
        p.start = clock_;
        p.duration = kReducedFadeSeconds;
        p.fade = true;
        pieces_.push_back(std::move(p));
        if (toCounter && coinClip) playClip(coinClip.name, 1);
        return;
    }
    for (int i = 0; i < sparkCount; ++i) {
        // Twelve sparkles sit 30 degrees apart, the odd ones turned a further 0.25 radians. The
        // reach cycles through 0.7, 0.85 and 1 times the radius (119, 144.5 and 170 for 170), so
        // the burst is not a plain ring.
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sparkCount) + (i % 2 ? 0.25f : 0);
        float reach = burstRadius * (0.7f + 0.15f * static_cast<float>(i % 3));
        Piece p;
        p.object = make("Spark", sparkSprite, kSparkColours[i % 5]);
        p.from = from;
        p.to = from + Vec3{std::cos(a) * reach, std::sin(a) * reach, 0};
        p.start = clock_;
        p.duration = burstTime;
        pieces_.push_back(std::move(p));
    }
    int flying = (coins && counter) ? coinCount : 0;
    if (flying > 0) {
        Vec3 to = centreOf(*counter);
        for (int i = 0; i < flying; ++i) {
            // Each coin first springs out to its own side, then curves to the counter.
            float a = 2.4f * static_cast<float>(i);
            float r = burstRadius * 0.6f;
            Piece p;
            p.object = make("Coin", coinSprite, Color{1, 1, 1, 1});
            p.from = from;
            // The side point lies on a circle raised by half its radius, so on the whole coins
            // spring upwards before they turn to the counter.
            p.via = from + Vec3{std::cos(a) * r, std::sin(a) * r + r * 0.5f, 0};
            p.to = to;
            // With the default 8 coins, 0.07 apart, the last leaves after 0.49 s and lands after
            // 1.24 s.
            p.start = clock_ + coinStagger * static_cast<float>(i);
            p.duration = flyTime;
            p.coin = true;
            pieces_.push_back(std::move(p));
        }
        coinSounded_ = false;
    }
    // A second reward asked for while one is counting (a double tap on the button that pays) must
    // not count the same coins up again.
    if (amount > 0 && flying > 0 && !counting_) {
        // A label without an owner still gets its coins; only the counting is left out.
        if (CounterOwner* owner = CounterOwner::Of(counterText.get())) {
            counting_ = true;
            // CounterOwner is not a Component itself, so the owner is kept by its Component side
            // and cast back before each Release.
            countOwner_ = dynamic_cast<Component*>(owner);
            countAmount_ = amount;
            countCoins_ = flying;
            countLanded_ = 0;
            countReleased_ = 0;
            owner->HoldBack(amount);
        }
    }
}

void CelebrationEffect::onUpdate() {
    // Runs on even with no pieces, since start times are only ever compared with this clock.
    clock_ += Engine::current().deltaTime();
    if (punching_) {
        Object* c = counter.get();
        float t = punchT_ += Engine::current().deltaTime();
        // At the end the saved scale is put back exactly, not left at the last sine value.
        if (!c || t >= kPunchTime) {
            if (c) c->rect().setLocalScale(counterScale_);
            punching_ = false;
        } else {
            // Half a sine wave: the resting scale at both ends, 1.22 times it at 0.09 s.
            c->rect().setLocalScale(counterScale_ * (1 + kPunchScale * std::sin(kPi * t / kPunchTime)));
        }
    }
    if (pieces_.empty()) return;
    // The index advances only past pieces that stay; after an erase the next piece has moved into
    // the same slot.
    for (size_t i = 0; i < pieces_.size();) {
        Piece& p = pieces_[i];
        Object* o = p.object.get();
        float t = p.duration > 0 ? (clock_ - p.start) / p.duration : 1;
        if (!o || t >= 1) {
            // Worked out before the erase, which invalidates p. A coin whose object has vanished
            // does not count as landed; its share is released by finishCount.
            bool landed = o && p.coin;
            if (o) Engine::current().destroy(o);
            pieces_.erase(pieces_.begin() + static_cast<long>(i));
            if (landed) coinLanded();
            continue;
        }
        ++i;
        if (t < 0) continue;  // not yet out
        auto* img = o->getComponent<Image>();
        if (p.fade) {
            if (img) img->color.a = std::sin(kPi * t);  // in and out, in place
        } else if (p.coin) {
            float s = smooth(t);
            float u = 1 - s;
            // A quadratic Bezier curve: halfway through, the position is a quarter start, half
            // side point and a quarter counter.
            o->rect().setWorldPosition(p.from * (u * u) + p.via * (2 * u * s) + p.to * (s * s));
            // Grows to full size in the first 15% of the flight, then shrinks to 0.7 at the
            // counter.
            float size = t < 0.15f ? t / 0.15f : 1 - 0.3f * (t - 0.15f) / 0.85f;
            o->rect().setLocalScale({size, size, 1});
        } else {
            // Fast at first, then slowing: at half time a sparkle has covered 0.75 of its way.
            float out = 1 - (1 - t) * (1 - t);
            o->rect().setWorldPosition(p.from + (p.to - p.from) * out);
            float size = 0.4f + 0.9f * out;
            o->rect().setLocalScale({size, size, 1});
            o->rect().setLocalRotation(200 * t);
            if (img) img->color.a = 1 - t * t;
        }
    }
    if (pieces_.empty()) {
        // Before onFinished, so listeners run after the held amount has been released. The early
        // return on an empty list keeps the event to once per run of pieces.
        finishCount();
        onFinished.invoke();
    }
}

void CelebrationEffect::coinLanded() {
    if (!coinSounded_ && coinClip) playClip(coinClip.name, 1);
    coinSounded_ = true;
    punchCounter();
    if (!counting_) return;
    ++countLanded_;
    if (countLanded_ >= countCoins_) {
        finishCount();
        return;
    }
    // Shares come from the running total, so rounding never adds up: 100 over 8 coins reaches 12,
    // 25, 37, 50 and so on, releasing 12, 13, 12, 13. The last coin goes through finishCount,
    // which pays the exact rest.
    int landed = countAmount_ * countLanded_ / countCoins_;
    if (auto* owner = dynamic_cast<CounterOwner*>(countOwner_.get())) owner->Release(landed - countReleased_);
    countReleased_ = landed;
}

// May be called repeatedly: the flag lets only the first call after a HoldBack release anything.
void CelebrationEffect::finishCount() {
    if (!counting_) return;
    counting_ = false;
    if (auto* owner = dynamic_cast<CounterOwner*>(countOwner_.get())) owner->Release(countAmount_ - countReleased_);
    countOwner_ = nullptr;
}

void CelebrationEffect::punchCounter() {
    Object* c = counter.get();
    if (!c) return;
    // The resting scale is read only when no bump is running. Coins land 0.07 s apart by default
    // and a bump lasts 0.18 s, so reading it each time would take a swollen scale for the resting
    // one and the counter would keep growing.
    if (!punching_) counterScale_ = c->rect().localScale();
    punching_ = true;
    punchT_ = 0;
}

void CelebrationEffect::onDisabled() {
    // Hidden or leaving: nothing half-flown stays behind, and the counter shows its number.
    for (Piece& p : pieces_)
        if (Object* o = p.object.get()) Engine::current().destroy(o);
    // Emptying the list here also means onFinished is not invoked for a run that was cut short.
    pieces_.clear();
    finishCount();
    if (punching_) {
        if (Object* c = counter.get()) c->rect().setLocalScale(counterScale_);
        punching_ = false;
    }
}

JL_REGISTER(CelebrationEffect)

}  // namespace jl
