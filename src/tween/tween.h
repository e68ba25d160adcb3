// The tween library: tweens that drive one value through a getter and a setter, sequences of them,
// and the manager that steps them once a frame from the game clock. It knows nothing of screen
// objects; adapters name a target by an opaque key plus a liveness token.
//
// Timing (all in game seconds, read from the injected clock):
// - A tween's clock starts when it is made. Its first step is the manager's next step(); there it
//   reads its start value (even while a delay runs) and sets the value for the time elapsed since it
//   was made, which is 0 for one made earlier in the same frame. A tween made inside a step (in a
//   callback) takes its first step in the next frame.
// - It completes in the first step whose time is at least making time + delay + loops * duration,
//   less 1e-6 s; a zero duration completes at its first step. Progress comes from the clock, not from
//   summed frame times, so it never drifts.
// - Nothing is written during a delay. Tweens advance in the order they were made.
// - Callbacks: on-start the first time it starts playing (after its delay), on-complete after the
//   last loop, on-kill last of all, whether it ended by itself or was killed. A finished tween is
//   removed. A callback that throws is logged as an error and the step goes on.
// - Before every get and set the target's liveness token is checked; a tween whose target is gone
//   is killed quietly (on-kill runs, nothing touches the target).
// - Loops: a frame that lands exactly on a loop boundary shows the next loop's start (a restart
//   jumps back there); the end of the last loop is held when it completes. A rewound tween keeps
//   the start value it read and does not run on-start again.
//
// Sequences own their items: an item leaves the manager's top level and is driven by the sequence.
// - An item reads its start value when the sequence first reaches it (so a chain of tweens on one
//   value picks up where the previous one ended); later loops reuse that start value.
// - Items get on-start the first time they start, on-complete each time they reach their end playing
//   forward, and on-kill once, when the sequence ends or is killed (after the sequence's on-complete,
//   before its on-kill). Pausing an item has no effect: pause the sequence.
// - An item whose target is gone kills the whole sequence quietly, as killTarget() would.
// - An item with endless loops plays one loop inside a sequence. Set an item's delay and loops
//   before adding it: its length is taken then.
// - Callbacks added with appendCallback run when the sequence passes them playing forward (not on
//   a yoyo's way back).
#pragma once
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/math.h"
#include "tween/ease.h"

namespace jl::tw {

// What a tween animates: `key` names it for killTarget/rewindTarget (null: no key); `alive`, when
// set, expires when the target is destroyed. An empty `alive` means the target never dies.
struct Target {
    const void* key = nullptr;
    std::weak_ptr<void> alive;
    Target() = default;
    Target(const void* k, std::weak_ptr<void> a = {}) : key(k), alive(std::move(a)) {}
};

enum class LoopType {
    Restart,  // each loop jumps back to the start value
    Yoyo,     // each loop plays the previous one backwards
};

inline constexpr double kTimeEpsilon = 1e-6;  // "at least N seconds" is due at N - 1e-6

class TweenManager;

namespace detail {
class Node;
// Shared by a node and its handles; outlives the node so that handles stay safe.
struct Status {
    Node* node = nullptr;   // null once the node is gone (removed or manager destroyed)
    bool complete = false;  // it reached its end (by itself or by kill(true))
};
void setEase(Status*, Ease, float amplitude, float period);
void setDelay(Status*, float);
void setLoops(Status*, int, LoopType);
void setOnStart(Status*, std::function<void()>);
void setOnComplete(Status*, std::function<void()>);
void setOnKill(Status*, std::function<void()>);
void setRelative(Status*);
void pause(Status*);
void play(Status*);
void kill(Status*, bool complete);
bool isActive(const Status*);
bool isPlaying(const Status*);
float elapsed(const Status*);
}  // namespace detail

// Operations shared by tween and sequence handles. A default-constructed handle, or one whose tween
// is gone, ignores every call and answers false / 0.
template <class Self>
class HandleBase {
public:
    // Ease; a negative amplitude or period keeps the ease's default (overshoot 1.70158, amplitude 1,
    // period 0.3 of the duration). Default: OutQuad for tweens, Linear for sequences.
    Self& setEase(Ease e, float overshootOrAmplitude = -1.f, float period = -1.f) {
        detail::setEase(st_.get(), e, overshootOrAmplitude, period);
        return self();
    }
    Self& setDelay(float seconds) { detail::setDelay(st_.get(), seconds); return self(); }  // = 0
    // count -1 (or any negative): for ever; 0 acts as 1. Default: 1, Restart.
    Self& setLoops(int count, LoopType type = LoopType::Restart) {
        detail::setLoops(st_.get(), count, type);
        return self();
    }
    Self& onStart(std::function<void()> f) { detail::setOnStart(st_.get(), std::move(f)); return self(); }
    Self& onComplete(std::function<void()> f) { detail::setOnComplete(st_.get(), std::move(f)); return self(); }
    Self& onKill(std::function<void()> f) { detail::setOnKill(st_.get(), std::move(f)); return self(); }
    // The end value is an offset from the start value; takes effect when the start value is read.
    Self& setRelative() { detail::setRelative(st_.get()); return self(); }
    Self& pause() { detail::pause(st_.get()); return self(); }  // freezes where it is
    Self& play() { detail::play(st_.get()); return self(); }    // resumes a paused or rewound tween

    // Ends it now. complete: sets the end value, then on-complete, then on-kill; otherwise the value
    // stays where it is and only on-kill runs. A tween with endless loops completes to its end value.
    void kill(bool complete = false) const { detail::kill(st_.get(), complete); }
    bool isActive() const { return detail::isActive(st_.get()); }    // not yet finished or killed
    bool isPlaying() const { return detail::isPlaying(st_.get()); }  // active and not paused
    bool isComplete() const { return st_ && st_->complete; }         // reached its end; stays true
    float elapsed() const { return detail::elapsed(st_.get()); }  // seconds played, loops in, delay out

    explicit operator bool() const { return isActive(); }
    const std::shared_ptr<detail::Status>& status() const { return st_; }

protected:
    HandleBase() = default;
    explicit HandleBase(std::shared_ptr<detail::Status> st) : st_(std::move(st)) {}
    Self& self() { return static_cast<Self&>(*this); }
    std::shared_ptr<detail::Status> st_;
};

class TweenHandle : public HandleBase<TweenHandle> {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::shared_ptr<detail::Status> st) : HandleBase(std::move(st)) {}
};

// Build a sequence in the frame it is made; items added after its first step are refused (logged).
class SequenceHandle : public HandleBase<SequenceHandle> {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::shared_ptr<detail::Status> st) : HandleBase(std::move(st)) {}
    operator TweenHandle() const { return TweenHandle(st_); }  // to nest it in another sequence

    SequenceHandle& append(const TweenHandle& item);       // after everything so far
    SequenceHandle& join(const TweenHandle& item);         // alongside the previously added item
    SequenceHandle& insert(float at, const TweenHandle& item);  // at a time from the sequence's start
    SequenceHandle& appendInterval(float seconds);         // a pause after everything so far
    SequenceHandle& appendCallback(std::function<void()> f);    // runs when the sequence gets here
};

namespace detail {

template <class T>
concept TweenValue = std::is_same_v<T, float> || std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> ||
                     std::is_same_v<T, Color>;

inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline Vec2 mix(Vec2 a, Vec2 b, float t) { return lerp(a, b, t); }
inline Vec3 mix(Vec3 a, Vec3 b, float t) { return lerp(a, b, t); }
inline Color mix(Color a, Color b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline float add(float a, float b) { return a + b; }
inline Vec2 add(Vec2 a, Vec2 b) { return a + b; }
inline Vec3 add(Vec3 a, Vec3 b) { return a + b; }
inline Color add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }

struct Ctx;

// One tween or sequence. Internal: handles and the manager are the public face.
class Node : public std::enable_shared_from_this<Node> {
public:
    explicit Node(Target t);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    virtual bool isSequence() const { return false; }
    virtual double loopLength() const = 0;  // one loop, delay excluded
    virtual bool involves(const void* key) const { return key && target.key == key; }
    // Reads start values; false when the target is gone.
    virtual bool readStart(Ctx& ctx) = 0;
    // Moves to time t of its own timeline (delay included, 0..fullLength()); false when a target
    // turned out to be gone. Fires on-start and on-complete as it passes them.
    virtual bool seek(double t, Ctx& ctx) = 0;
    // Back to the start values; false when a target is gone.
    virtual bool rewind(Ctx& ctx) = 0;
    virtual void forEachItem(const std::function<void(Node&)>&) {}

    bool targetAlive() const { return !tracked || !target.alive.expired(); }
    double fullLength() const;   // delay + all loops; infinity for endless loops
    void markGone();             // tells the manager to drop it from the top level
    double endOfForwardLoop() const;  // for completing endless loops: end of the next forward loop

    Target target;
    bool tracked = false;  // the target has a liveness token
    float delay = 0.f, duration = 0.f;
    Ease ease = Ease::OutQuad;
    float amplitude = -1.f, period = -1.f;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    std::function<void()> onStartFn, onCompleteFn, onKillFn;

    TweenManager* manager = nullptr;
    Node* parent = nullptr;   // the owning sequence, if any
    bool killed = false;
    bool paused = false;
    bool hasStart = false;    // start values read
    bool started = false;     // on-start fired
    double origin = 0;        // top level: game time its timeline started at
    double position = 0;      // top level: timeline time at the last step
    double lastT = -1;        // last time seek() applied
    long long loopHint = 0;   // loop index seek() found last
    std::shared_ptr<Status> status;

protected:
    float easeAt(float local, float length) const;
};

// Per-step context: the node being stepped from the top, and whether a target was found gone.
struct Ctx {
    Node* root;
    bool aborted() const { return root->killed; }
};

// A tween of one value; the loop and time logic is not templated.
class ValueNode : public Node {
public:
    using Node::Node;
    double loopLength() const override { return duration; }
    bool seek(double t, Ctx& ctx) override;
    bool rewind(Ctx& ctx) override;

protected:
    virtual void write(float fraction) = 0;  // start + (end - start) * fraction
};

template <TweenValue T>
class Tweener final : public ValueNode {
public:
    Tweener(Target t, std::function<T()> get, std::function<void(const T&)> set, T end)
        : ValueNode(std::move(t)), get_(std::move(get)), set_(std::move(set)), endGiven_(end) {}

    bool readStart(Ctx&) override {
        if (!targetAlive()) return false;
        if (get_) start_ = get_();
        end_ = relative ? add(start_, endGiven_) : endGiven_;
        hasStart = true;
        return true;
    }

protected:
    void write(float f) override {
        if (set_) set_(mix(start_, end_, f));
    }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
    T endGiven_, start_{}, end_{};
};

}  // namespace detail

class TweenManager {
public:
    // gameClock: seconds of game time; read at every step and when a tween is made or resumed.
    explicit TweenManager(std::function<double()> gameClock);
    ~TweenManager();  // drops every tween without running callbacks
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Once a frame, at the engine's tween step. Re-entrant calls (from a callback) are ignored.
    void step();

    // A tween of one value from its value at the first step to `endValue` over `duration` seconds.
    template <class T>
    TweenHandle to(Target target, std::type_identity_t<std::function<T()>> get,
                   std::type_identity_t<std::function<void(const T&)>> set, T endValue, float duration) {
        static_assert(detail::TweenValue<T>, "tweens drive float, Vec2, Vec3 or Color");
        return TweenHandle(adopt(std::make_shared<detail::Tweener<T>>(std::move(target), std::move(get),
                                                                      std::move(set), endValue),
                                 duration));
    }

    // An empty sequence, playing from now; fill it in the same frame.
    SequenceHandle sequence(Target target = {});

    // Kills every tween and sequence of the target (a sequence holding a tween of it counts).
    // Returns how many top-level tweens were killed.
    int killTarget(const void* key, bool complete = false);
    // Back to the start values (delays included) and paused, for every tween of the target.
    int rewindTarget(const void* key);
    void killAll(bool complete = false);
    int count() const;  // top-level tweens and sequences still active

    double now() const { return clock_(); }

private:
    std::shared_ptr<detail::Status> adopt(std::shared_ptr<detail::Node> node, float duration);
    // Calls f on each live top-level node; safe against callbacks that add or kill tweens.
    int forEachTopLevel(const std::function<bool(detail::Node&)>& f);

    std::function<double()> clock_;
    friend class detail::Node;
    std::vector<std::shared_ptr<detail::Node>> active_;  // top level, in making order
    bool stepping_ = false;
    bool dirty_ = false;  // some top-level node was killed or moved into a sequence
};

}  // namespace jl::tw
