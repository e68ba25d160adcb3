// Tween and sequence timelines, the manager's step, kills and rewinds.
#include "tween/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/log.h"

namespace jl::tw {
namespace detail {
namespace {

// Slack for comparing times, so that rounding in sums and products does not make a boundary or an
// end be missed.
constexpr double kEps = kTimeEpsilon;

// Compares ownership, not expiry: true for a pointer that never had an owner, false for one whose
// object has died. expired() could not tell these apart.
bool isEmpty(const std::weak_ptr<void>& w) {
    const std::weak_ptr<void> none;
    return !w.owner_before(none) && !none.owner_before(w);
}

// Runs a user callback; a throw is logged and the caller goes on, as a managed engine would.
void fire(const std::function<void()>& cb) {
    if (!cb) return;
    try {
        cb();
    } catch (const std::exception& e) {
        Log::error(format("Tween callback threw: {0}", e.what()));
    } catch (...) {
        Log::error("Tween callback threw an unknown exception");
    }
}

bool isElastic(Ease e) { return e == Ease::InElastic || e == Ease::OutElastic || e == Ease::InOutElastic; }

struct LoopPos {
    long long loop = 0;
    double local = 0;  // time within the loop, already reversed for a backward yoyo loop
};

// Where time u (delay excluded) falls in a timeline of `loops` loops of length L. `hint` holds the
// loop found last time, which is almost always still right and spares a division.
LoopPos locate(double u, double L, int loops, LoopType type, long long& hint) {
    LoopPos p;
    if (L <= 0) {
        p.loop = loops > 0 ? loops - 1 : 0;
        p.local = 0;
        return p;
    }
    // The end belongs to the last loop, not to one after it: with L = 2 and 3 loops, u = 6 gives
    // loop 2 at local 2, where a division would give loop 3.
    if (loops > 0 && u >= loops * L - kEps) {
        p.loop = loops - 1;
        p.local = L;
    } else {
        const double begin = static_cast<double>(hint) * L;
        if (u + kEps < begin || u + kEps >= begin + L) hint = static_cast<long long>(std::floor((u + kEps) / L));
        p.loop = hint;
        // The slack can pick the next loop slightly early, which leaves a tiny negative remainder;
        // the clamp makes it 0.
        p.local = std::clamp(u - static_cast<double>(p.loop) * L, 0.0, L);
    }
    // Odd loops run backward: with L = 2, u = 2.5 is loop 1 at local 0.5, which becomes 1.5.
    if (type == LoopType::Yoyo && (p.loop & 1)) p.local = L - p.local;
    return p;
}

// Ends a node for good: its items' on-kill, then its own. Nothing is written.
void terminate(Node& n) {
    if (n.killed) return;
    // Set before any callback runs, so a kill from inside one returns at once instead of ending
    // the node twice.
    n.killed = true;
    n.markGone();
    n.forEachItem([](Node& item) { terminate(item); });
    auto cb = std::move(n.onKillFn);
    n.onKillFn = nullptr;
    n.onStartFn = nullptr;
    n.onCompleteFn = nullptr;
    fire(cb);
}

void fireComplete(Node& n) {
    // The flag is set first, so the callback already sees it. The callback stays stored, so an
    // item replayed by a looping sequence completes again.
    n.status->complete = true;
    auto cb = n.onCompleteFn;  // a copy: the callback may kill its own tween
    fire(cb);
}

void fireStartOnce(Node& n) {
    if (n.started) return;
    // Neither a rewind nor a new loop clears this, so on-start runs once in the node's life.
    n.started = true;
    auto cb = std::move(n.onStartFn);
    n.onStartFn = nullptr;
    fire(cb);
}

void killNode(Node& n, bool complete) {
    if (n.killed) return;
    // Holds the node through the callbacks below, which may drop other references to it.
    auto keep = n.shared_from_this();
    try {
        if (complete) {
            Ctx ctx{&n};
            bool ok = n.hasStart || n.readStart(ctx);
            if (ok) {
                const double full = n.fullLength();
                // An endless node has no end to seek, so it goes to the end of a forward loop. Its
                // seek compares against infinity and cannot report completion, so that is done
                // here.
                const bool endless = std::isinf(full);
                ok = n.seek(endless ? n.endOfForwardLoop() : full, ctx);
                if (ok && !n.killed && endless) fireComplete(n);
            }
            if (n.killed) return;
        }
    } catch (const std::exception& e) {
        Log::error(format("Tween failed while completing: {0}", e.what()));
    } catch (...) {
        Log::error("Tween failed while completing");
    }
    // Also reached when completing failed or threw: the kill happens regardless.
    terminate(n);
}

struct Entry {
    double at = 0;
    double len = 0;
    std::shared_ptr<Node> node;     // an item, or
    std::function<void()> callback;  // a callback
    bool reached = false;  // the item has read its start value
    bool fired = false;    // the callback ran in this loop
};

// A node that drives other nodes along a playhead instead of writing a value. The inherited lastT
// is the last time sought, delay included, while curLoop and curS say where the items were
// actually put.
class SequenceNode final : public Node {
public:
    explicit SequenceNode(Target t) : Node(std::move(t)) { ease = Ease::Linear; }

    bool isSequence() const override { return true; }
    double loopLength() const override { return total; }
    // Matches through live items at any depth, so killing or rewinding by the target of one item
    // acts on the whole top-level sequence.
    bool involves(const void* key) const override {
        if (Node::involves(key)) return true;
        for (const Entry& e : entries)
            if (e.node && !e.node->killed && e.node->involves(key)) return true;
        return false;
    }
    void forEachItem(const std::function<void(Node&)>& f) override {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].node) f(*entries[i].node);
    }
    // Has no value of its own to read. Items read theirs when the playhead first reaches them, so
    // each starts from what earlier items left behind.
    bool readStart(Ctx&) override {
        hasStart = true;
        return targetAlive();
    }
    bool seek(double t, Ctx& ctx) override;
    bool rewind(Ctx& ctx) override;

    // A negative lastT means never sought. Time spent in the delay already counts as begun.
    bool begun() const { return lastT >= 0; }
    void add(double at, std::shared_ptr<Node> item, std::function<void()> cb) {
        Entry e;
        e.at = std::max(0.0, at);
        // The length is taken now, so an item's delay, loops and contents must be set before it is
        // added.
        if (item) e.len = item->fullLength();
        e.node = std::move(item);
        e.callback = std::move(cb);
        // Only an entry that ends later extends the loop: with total 2, an item of length 1 added
        // at 0.5 leaves 2, and at 1.5 gives 2.5.
        total = std::max(total, e.at + e.len);
        entries.push_back(std::move(e));
    }

    std::vector<Entry> entries;  // in the order they were added
    double total = 0;            // one loop's length
    double lastItemAt = 0;       // where the previously added item starts (for join)

private:
    // Returns false only when a target is gone. It returns true when a callback stopped the
    // sequence, so callers must test stopped() after it. silent suppresses the callbacks.
    bool moveTo(double s, Ctx& ctx, bool silent);
    bool stopped(const Ctx& ctx) const { return killed || ctx.aborted(); }
    void clearFired() {
        for (Entry& e : entries) e.fired = false;
    }
    // Eases the playhead as a whole: with total 2 and InQuad, local 1 maps to 0.5. An overshooting
    // ease can leave 0..total, which moveTo clamps for each item.
    double mapped(const LoopPos& p) const {
        if (total <= 0 || ease == Ease::Linear) return p.local;
        if (p.local >= total) return total;
        return total * easeAt(static_cast<float>(p.local), static_cast<float>(total));
    }

    long long curLoop = -1;  // loop the items were last moved in
    double curS = 0;         // sequence time the items were last moved to
};

// Items are moved in the order they were added when playing forward, in reverse when going back,
// so that of two items driving one value the right one has the last word. Callbacks run only when
// played forward.
bool SequenceNode::moveTo(double s, Ctx& ctx, bool silent) {
    // Standing still counts as forward, so a callback placed at 0 runs on the first move.
    const bool forward = s >= curS;
    const size_t n = entries.size();
    for (size_t k = 0; k < n; ++k) {
        Entry& e = entries[forward ? k : n - 1 - k];
        if (!e.node) {
            if (silent || !forward || e.fired || s < e.at - kEps) continue;
            e.fired = true;
            auto cb = e.callback;
            fire(cb);
            if (stopped(ctx)) return true;
            continue;
        }
        Node& item = *e.node;
        if (item.killed) continue;
        if (!e.reached) {
            // An item not yet reached is left alone, so its start value is not read early. Once
            // reached it is sought even from before its start, which puts that value back when
            // playing backward.
            if (s < e.at - kEps) continue;
            e.reached = true;
            if (!item.hasStart && !item.readStart(ctx)) return false;
        }
        double local = s - e.at;
        // Snaps to the exact length so the item sees its own end and completes. Later moves pass
        // the same time again, and the item's seek then has nothing to do.
        if (local >= e.len - kEps) local = e.len;
        if (local < 0) local = 0;
        if (!item.seek(local, ctx)) return false;
        if (stopped(ctx)) return true;
    }
    curS = s;
    return true;
}

bool SequenceNode::seek(double t, Ctx& ctx) {
    if (!targetAlive()) return false;
    if (t < delay - kEps) {
        // A parent can send a sequence back into its delay; its items then return to their starts
        // without running callbacks.
        if (curLoop >= 0 && t < lastT && !moveTo(0, ctx, true)) return false;
        lastT = t;
        return true;
    }
    fireStartOnce(*this);
    if (stopped(ctx)) return true;
    if (t == lastT) return true;
    const double full = fullLength();
    // Completion fires on arriving at the end, not while being held there.
    const bool wasEnd = lastT >= 0 && lastT >= full - kEps;
    const LoopPos p = locate(std::max(0.0, t - delay), total, loops, loopType, loopHint);
    if (curLoop < 0) curLoop = 0;
    if (p.loop < curLoop) {  // sent back (a restarting parent, a rewind): from the top
        if (!moveTo(0, ctx, true)) return false;
        if (stopped(ctx)) return true;
        curLoop = 0;
        clearFired();
    }
    // A long jump skips whole loops, keeping the parity that decides a yoyo's direction.
    if (p.loop - curLoop > 2) curLoop += ((p.loop - curLoop - 1) / 2) * 2;
    // Finishes each loop passed on the way, so its callbacks run and its items reach their ends. A
    // jump from loop 0 to 7 continues from 6 and makes one pass; a jump to 6 continues from 4 and
    // makes two.
    while (curLoop < p.loop) {
        const bool backward = loopType == LoopType::Yoyo && (curLoop & 1);
        if (!moveTo(backward ? 0 : total, ctx, false)) return false;
        if (stopped(ctx)) return true;
        ++curLoop;
        clearFired();
        // A restarting loop first puts the items back silently; a yoyo turns round where it
        // stands.
        if (loopType == LoopType::Restart) {
            if (!moveTo(0, ctx, true)) return false;
            if (stopped(ctx)) return true;
        }
    }
    if (!moveTo(mapped(p), ctx, false)) return false;
    if (stopped(ctx)) return true;
    lastT = t;
    if (!wasEnd && t >= full - kEps) fireComplete(*this);
    return true;
}

bool SequenceNode::rewind(Ctx& ctx) {
    if (!targetAlive()) return false;
    // Goes last to first so the earliest start value is written last. If A moves 0 to 5 and B 5 to
    // 9, B writes 5 and then A writes 0. Items never reached have nothing to undo.
    for (size_t k = entries.size(); k-- > 0;) {
        Entry& e = entries[k];
        e.fired = false;
        if (e.node && e.reached && !e.node->killed && !e.node->rewind(ctx)) return false;
    }
    curLoop = 0;
    curS = 0;
    lastT = 0;
    return true;
}

SequenceNode* sequenceOf(const std::shared_ptr<Status>& st) {
    Node* n = st ? st->node : nullptr;
    if (!n || n->killed || !n->isSequence()) return nullptr;
    return static_cast<SequenceNode*>(n);
}

// Takes an item out of the top level for a sequence; null (and logged) when it cannot be.
std::shared_ptr<Node> takeItem(SequenceNode& seq, const TweenHandle& h) {
    Node* item = h.status() ? h.status()->node : nullptr;
    if (!item || item->killed) {
        Log::warning("Tween: a sequence was given a tween that is no longer active; ignored");
        return nullptr;
    }
    if (seq.begun()) {
        Log::error("Tween: items cannot be added to a sequence that has started playing");
        return nullptr;
    }
    if (item->parent || item->manager != seq.manager) {
        Log::error("Tween: this tween already belongs to a sequence or to another manager");
        return nullptr;
    }
    // Walks up from the sequence, which also catches an item that already holds this sequence
    // deeper down.
    for (Node* p = &seq; p; p = p->parent) {
        if (p == item) {
            Log::error("Tween: a sequence cannot contain itself");
            return nullptr;
        }
    }
    // An endless item would make the total infinite, and nothing could follow it.
    if (item->loops < 0) {
        Log::warning("Tween: endless loops play once inside a sequence");
        item->loops = 1;
    }
    // With a parent set, the manager's step passes over the item and its sweep drops it, leaving
    // the sequence entry as its owner.
    item->parent = &seq;
    item->markGone();
    item->paused = false;
    // The item may have played on its own already, so its start is read afresh when the sequence
    // reaches it.
    item->hasStart = false;
    item->lastT = -1;
    return item->shared_from_this();
}

// Null for an empty handle, a destroyed node or a killed one, which turns the setters and controls
// below into no-ops.
Node* live(Status* st) {
    Node* n = st ? st->node : nullptr;
    return n && !n->killed ? n : nullptr;
}

Node& rootOf(Node& n) {
    Node* r = &n;
    while (r->parent) r = r->parent;
    return *r;
}

}  // namespace

Node::Node(Target t) : target(std::move(t)), status(std::make_shared<Status>()) {
    tracked = !isEmpty(target.alive);
    status->node = this;
}

// Handles can outlive the node through the shared status, so they must find null here rather than
// a freed node.
Node::~Node() { status->node = nullptr; }

void Node::markGone() {
    // Only flags the list. Removal waits for the end of a step, so indexes stay valid while
    // callbacks run.
    if (manager) manager->dirty_ = true;
}

double Node::fullLength() const {
    const double L = loopLength();
    // Tested before the endless case, so a zero-length node ends after its delay even with endless
    // loops. Otherwise delay 0.5 and 3 loops of 2 give 6.5.
    if (L <= 0) return delay;
    if (loops < 0) return std::numeric_limits<double>::infinity();
    return delay + loops * L;
}

double Node::endOfForwardLoop() const {
    const double L = loopLength();
    if (L <= 0) return delay;
    long long k = static_cast<long long>(std::floor((std::max(0.0, lastT - delay) + kEps) / L));
    // A yoyo's odd loop ends at the start value, so the next one is used: with length 2, no delay
    // and lastT 3, k goes from 1 to 2 and the result is 6.
    if (loopType == LoopType::Yoyo && (k & 1)) ++k;
    return delay + static_cast<double>(k + 1) * L;
}

float Node::easeAt(float local, float length) const {
    // A negative amplitude or period means not set; the default amplitude depends on the ease
    // family.
    const float amp = amplitude >= 0 ? amplitude : (isElastic(ease) ? kDefaultAmplitude : kDefaultOvershoot);
    return evaluate(ease, local, length, amp, period >= 0 ? period : 0.f);
}

bool ValueNode::seek(double t, Ctx& ctx) {
    if (t < delay - kEps) {
        // Back inside the delay (a rewinding parent): show the start value once.
        if (lastT >= delay - kEps && hasStart) {
            if (!targetAlive()) return false;
            write(0.f);
        }
        lastT = t;
        return true;
    }
    fireStartOnce(*this);
    // On-start runs before the first write and may kill this tween or its root, in which case
    // nothing is written.
    if (killed || ctx.aborted()) return true;
    if (t == lastT) return true;
    const double full = duration <= 0 ? delay
                        : loops < 0   ? std::numeric_limits<double>::infinity()
                                      : delay + loops * static_cast<double>(duration);
    const bool wasEnd = lastT >= 0 && lastT >= full - kEps;
    float f = 1.f;
    if (duration > 0) {
        const LoopPos p = locate(std::max(0.0, t - delay), duration, loops, loopType, loopHint);
        f = easeAt(static_cast<float>(p.local), duration);
    }
    // Checked right before the write, since on-start may have destroyed the target.
    if (!targetAlive()) return false;
    write(f);
    lastT = t;
    if (!wasEnd && t >= full - kEps) fireComplete(*this);
    return true;
}

bool ValueNode::rewind(Ctx&) {
    // Without a start value nothing was written, so there is nothing to restore.
    if (hasStart) {
        if (!targetAlive()) return false;
        write(0.f);
    }
    lastT = 0;
    return true;
}

void setEase(Status* st, Ease e, float amplitude, float period) {
    if (Node* n = live(st)) {
        n->ease = e;
        n->amplitude = amplitude;
        n->period = period;
    }
}
void setDelay(Status* st, float d) {
    if (Node* n = live(st)) n->delay = std::max(0.f, d);
}
void setLoops(Status* st, int count, LoopType type) {
    if (Node* n = live(st)) {
        // Any negative count means endless, and 0 acts as 1.
        n->loops = count < 0 ? -1 : std::max(1, count);
        n->loopType = type;
    }
}
void setOnStart(Status* st, std::function<void()> f) {
    if (Node* n = live(st)) n->onStartFn = std::move(f);
}
void setOnComplete(Status* st, std::function<void()> f) {
    if (Node* n = live(st)) n->onCompleteFn = std::move(f);
}
void setOnKill(Status* st, std::function<void()> f) {
    if (Node* n = live(st)) n->onKillFn = std::move(f);
}
void setRelative(Status* st) {
    if (Node* n = live(st)) n->relative = true;
}
void pause(Status* st) {
    Node* n = live(st);
    // Items follow their root's clock, so pausing one inside a sequence is ignored.
    if (n && !n->parent) n->paused = true;
}
void play(Status* st) {
    Node* n = live(st);
    if (!n || n->parent || !n->paused) return;
    n->paused = false;
    // Shifts the origin so the paused time does not count: at position 1.2 and clock 10, the
    // origin becomes 8.8.
    n->origin = n->manager->now() - n->position;
}
void kill(Status* st, bool complete) {
    if (Node* n = live(st)) killNode(*n, complete);
}
bool isActive(const Status* st) { return live(const_cast<Status*>(st)) != nullptr; }
bool isPlaying(const Status* st) {
    Node* n = live(const_cast<Status*>(st));
    return n && !rootOf(*n).paused;
}
float elapsed(const Status* st) {
    Node* n = live(const_cast<Status*>(st));
    return n ? static_cast<float>(std::max(0.0, n->lastT - n->delay)) : 0.f;
}

}  // namespace detail

using detail::Node;

SequenceHandle& SequenceHandle::append(const TweenHandle& item) {
    if (auto* seq = detail::sequenceOf(st_)) {
        if (auto node = detail::takeItem(*seq, item)) {
            // Stored before add extends the total, so a following join starts beside this item
            // rather than after it.
            seq->lastItemAt = seq->total;
            seq->add(seq->total, std::move(node), nullptr);
        }
    }
    return *this;
}

SequenceHandle& SequenceHandle::join(const TweenHandle& item) {
    if (auto* seq = detail::sequenceOf(st_)) {
        if (auto node = detail::takeItem(*seq, item)) seq->add(seq->lastItemAt, std::move(node), nullptr);
    }
    return *this;
}

SequenceHandle& SequenceHandle::insert(float at, const TweenHandle& item) {
    if (auto* seq = detail::sequenceOf(st_)) {
        if (auto node = detail::takeItem(*seq, item)) {
            seq->lastItemAt = std::max(0.f, at);
            seq->add(at, std::move(node), nullptr);
        }
    }
    return *this;
}

SequenceHandle& SequenceHandle::appendInterval(float seconds) {
    auto* seq = detail::sequenceOf(st_);
    // Leaves lastItemAt alone, so a join after an interval still lines up with the last item.
    if (seq && !seq->begun()) seq->total += std::max(0.f, seconds);
    return *this;
}

SequenceHandle& SequenceHandle::appendCallback(std::function<void()> f) {
    auto* seq = detail::sequenceOf(st_);
    if (seq && !seq->begun()) seq->add(seq->total, nullptr, std::move(f));
    return *this;
}

TweenManager::TweenManager(std::function<double()> gameClock) : clock_(std::move(gameClock)) {}

TweenManager::~TweenManager() = default;

std::shared_ptr<detail::Status> TweenManager::adopt(std::shared_ptr<Node> node, float duration) {
    node->duration = std::max(0.f, duration);
    node->manager = this;
    // Time, including the delay, runs from creation and not from the first step.
    node->origin = clock_();
    active_.push_back(node);
    return node->status;
}

SequenceHandle TweenManager::sequence(Target target) {
    return SequenceHandle(adopt(std::make_shared<detail::SequenceNode>(std::move(target)), 0.f));
}

void TweenManager::step() {
    // A callback that calls step again is ignored, so the list is not swept under the running
    // loop.
    if (stepping_) return;
    stepping_ = true;
    const double now = clock_();
    // Tweens made during this step (by callbacks) wait for the next one.
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        Node& node = *active_[i];  // nodes are only freed below, so the reference stays good
        if (node.killed || node.parent || node.paused) continue;
        detail::Ctx ctx{&node};
        try {
            if (!node.hasStart && !node.readStart(ctx)) {
                detail::terminate(node);
                continue;
            }
            const double full = node.fullLength();
            double t = std::max(0.0, now - node.origin);
            // Snaps to the exact end, so the final value is written and the test after seek ends
            // the tween.
            if (t >= full - kTimeEpsilon) t = full;
            // Stored before seek, so a callback that pauses and resumes this tween continues from
            // the current time.
            node.position = t;
            if (!node.seek(t, ctx)) {
                detail::terminate(node);  // its target is gone
                continue;
            }
            if (t >= full) detail::terminate(node);
        } catch (const std::exception& e) {
            Log::error(format("Tween failed and was killed: {0}", e.what()));
            detail::terminate(node);
        } catch (...) {
            Log::error("Tween failed and was killed");
            detail::terminate(node);
        }
    }
    if (dirty_) {
        std::erase_if(active_, [](const std::shared_ptr<Node>& p) { return p->killed || p->parent; });
        dirty_ = false;
    }
    stepping_ = false;
}

int TweenManager::forEachTopLevel(const std::function<bool(Node&)>& f) {
    int hits = 0;
    const size_t n = active_.size();
    // The count is fixed first, so tweens made by f are not visited. The size is checked again
    // because a callback may run a step, which shrinks the list.
    for (size_t i = 0; i < n && i < active_.size(); ++i) {
        auto keep = active_[i];
        if (keep->killed || keep->parent) continue;
        if (f(*keep)) ++hits;
    }
    return hits;
}

int TweenManager::killTarget(const void* key, bool complete) {
    if (!key) return 0;
    return forEachTopLevel([&](Node& node) {
        if (!node.involves(key)) return false;
        detail::killNode(node, complete);
        return true;
    });
}

int TweenManager::rewindTarget(const void* key) {
    if (!key) return 0;
    return forEachTopLevel([&](Node& node) {
        if (!node.involves(key)) return false;
        detail::Ctx ctx{&node};
        bool ok = false;
        try {
            ok = node.rewind(ctx);
        } catch (const std::exception& e) {
            Log::error(format("Tween failed while rewinding: {0}", e.what()));
        }
        if (!ok) {
            detail::terminate(node);
        } else {
            // Left paused at 0, so a later play starts from the beginning, delay included.
            node.position = 0;
            node.paused = true;
        }
        return true;
    });
}

void TweenManager::killAll(bool complete) {
    forEachTopLevel([&](Node& node) {
        detail::killNode(node, complete);
        return true;
    });
}

int TweenManager::count() const {
    // Killed nodes and adopted items can stay in the list until the next sweep, so they are left
    // out here.
    return static_cast<int>(std::count_if(active_.begin(), active_.end(), [](const std::shared_ptr<Node>& p) {
        return !p->killed && !p->parent;
    }));
}

}  // namespace jl::tw
