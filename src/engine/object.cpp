/*
 * Carries out changes to the object tree and passes their effects on to the engine. Each parent
 * owns its children through unique_ptr and a scene owns its roots, so reparenting and reordering
 * move that ownership while raw Object pointers stay valid. A change to a component's enabled
 * flag, an object's active flag or its parent is stored first and then followed by Engine::refresh
 * on the components concerned, because activity is computed on demand from those fields. Routines
 * and delayed calls are handed to the current engine, which keeps them on the component's behalf.
 */
#include "engine/object.h"

#include <charconv>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/object_path.h"

namespace jl {

Component::~Component() = default;

RectTransform& Component::rect() const {
    if (!object_) throw NullReference("component has no object");
    return object_->rect();
}

// The flag is written before the refresh so that isActiveAndEnabled already gives the new answer.
// A component not yet attached just keeps the flag, and addComponent refreshes it later if its
// object is active.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (object_ && !destroyed_) Engine::current().refresh(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && !tearingDown_ && object_ && object_->activeInHierarchy();
}

RoutineHandle Component::startRoutine(Routine routine) { return Engine::current().startRoutineOn(*this, std::move(routine)); }
void Component::stopRoutine(const RoutineHandle& h) { Engine::current().stopRoutine(h); }
void Component::stopAllRoutines() { Engine::current().cancelRoutinesOf(*this); }

void Component::invoke(std::string name, std::function<void()> fn, float delay) {
    auto& e = Engine::current();
    // The last value is the period: -1 marks a call made once, which is why invokeRepeating raises
    // a negative period to 0. The token goes along with the raw pointer so that the component's
    // end can be detected.
    e.addInvocation({std::move(name), std::move(fn), this, token(), e.time() + delay, -1.f});
}
void Component::invokeRepeating(std::string name, std::function<void()> fn, float firstDelay, float period) {
    auto& e = Engine::current();
    e.addInvocation({std::move(name), std::move(fn), this, token(), e.time() + firstDelay, period < 0 ? 0 : period});
}
void Component::cancelInvoke(const std::string& name) { Engine::current().cancelInvocations(*this, name); }
bool Component::isInvoking(const std::string& name) const { return Engine::current().hasInvocation(*this, name); }

Object::Object(std::string name) : name_(std::move(name)) {}
Object::~Object() = default;

// Climbs to the root, failing at the first inactive or destroyed object on the way. The break
// leaves o on the root, the one object of the chain whose scene_ is meaningful.
bool Object::activeInHierarchy() const {
    const Object* o = this;
    for (; o; o = o->parent_) {
        if (!o->activeSelf_ || o->destroyed_) return false;
        if (!o->parent_) break;
    }
    // A detached object (being copied) or a scene still being built is not active yet.
    return o && o->scene_ && !o->scene_->staging;
}

void Object::setActive(bool on) {
    if (activeSelf_ == on || destroyed_) return;
    activeSelf_ = on;
    refreshSubtree();
}

// Components are read by index with the size checked each time, since a refresh can run hooks that
// add components and reallocate the vector.
void Object::refreshSubtree() {
    auto& e = Engine::current();
    walk([&](const Object& co) {
        auto& o = const_cast<Object&>(co);
        for (size_t i = 0; i < o.components_.size(); ++i) e.refresh(*o.components_[i]);
        return true;
    });
}

void Object::setParent(Object* newParent, bool worldPositionStays) {
    // Setting the same parent again still moves the object to the end of the list. A null parent
    // skips this branch, so even a root is detached and attached again, to the active scene.
    if (newParent == parent_ && newParent) {
        setAsLastSibling();
        return;
    }
    // isChildOf counts the object itself, so making an object its own parent is refused here too.
    if (newParent && newParent->isChildOf(this)) return;  // would make a cycle
    auto& e = Engine::current();
    // The rect solves its anchored position so the local (or world) placement is kept.
    rect_.setParent(newParent ? &newParent->rect_ : nullptr, worldPositionStays);
    // From here until the push_back or attachRoot, self is the sole owner of this object;
    // returning in between would delete it.
    auto self = e.detach(*this);
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(std::move(self));
    } else {
        e.attachRoot(std::move(self), e.activeScene());
    }
    refreshSubtree();
}

Object* Object::child(int i) const {
    if (i < 0 || i >= static_cast<int>(children_.size())) return nullptr;
    return children_[static_cast<size_t>(i)].get();
}

// Each step commits to the first live child of that name and does not backtrack: with two children
// "a" of which only the second has "b", "a/b" gives nullptr.
Object* Object::findChild(std::string_view text) const {
    auto path = parseObjectPath(text);
    if (!path || path->anchor != ObjectPath::Anchor::Relative) return nullptr;
    const Object* cur = this;
    for (size_t k = 0; cur && k < path->names.size(); ++k) {
        const Object* next = nullptr;
        for (auto& c : cur->children_)
            if (!c->destroyed_ && c->name_ == path->names[k]) {
                next = c.get();
                break;
            }
        cur = next;
    }
    return const_cast<Object*>(cur);
}

int Object::siblingIndex() const {
    // A detached object has no list of siblings, so its own children stand in; it is not among
    // them and the result is 0.
    const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots : children_);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return 0;
}

// The index is the final place, counted after the object has been taken out: moving A to 2 in A B
// C D leaves B C D, then gives B C A D. Out-of-range values are clamped to the ends.
void Object::setSiblingIndex(int index) {
    auto* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots : nullptr);
    if (!list) return;
    int cur = siblingIndex();
    int n = static_cast<int>(list->size());
    if (index < 0) index = 0;
    if (index >= n) index = n - 1;
    if (cur == index) return;
    auto self = std::move((*list)[static_cast<size_t>(cur)]);
    list->erase(list->begin() + cur);
    list->insert(list->begin() + index, std::move(self));
}

// The huge index is clamped to the last place.
void Object::setAsLastSibling() { setSiblingIndex(1 << 30); }

// Splits the list into moved and remaining siblings, then merges them. The first entry's object
// picks the list and must not be null. For A B C D with D to 0 and A to 2, the remainder is B C: D
// goes in at size 0, B at size 1, A at size 2, then C, giving D B A C.
void Object::setSiblingIndices(const std::vector<std::pair<Object*, int>>& moves) {
    if (moves.empty()) return;
    Object* first = moves.front().first;
    auto* list = first->parent_ ? &first->parent_->children_ : (first->scene_ ? &first->scene_->roots : nullptr);
    if (!list) return;
    std::unordered_map<const Object*, size_t> order;  // place in `moves`
    // emplace keeps the first entry for an object listed twice; the later one's slot in moved
    // stays empty and is skipped in the merge.
    for (size_t k = 0; k < moves.size(); ++k) order.emplace(moves[k].first, k);
    std::vector<std::unique_ptr<Object>> moved(moves.size()), others;
    others.reserve(list->size());
    for (auto& o : *list) {
        auto it = order.find(o.get());
        if (it != order.end()) moved[it->second] = std::move(o);
        else others.push_back(std::move(o));
    }
    std::vector<std::unique_ptr<Object>> out;
    out.reserve(list->size());
    size_t k = 0, rest = 0;
    while (k < moved.size() || rest < others.size()) {
        // A moved object is due once the output has reached its index, or when no others remain,
        // so an index past the end just means last.
        bool takeMoved = k < moved.size() && (rest == others.size() || moves[k].second <= static_cast<int>(out.size()));
        if (takeMoved && !moved[k]) {  // not of this list: nothing to move
            ++k;
            continue;
        }
        out.push_back(std::move(takeMoved ? moved[k++] : others[rest++]));
    }
    *list = std::move(out);
}

bool Object::isChildOf(const Object* ancestor) const {
    for (const Object* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

Object* Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

std::string Object::path() const {
    if (!parent_) return "/" + name_;
    return parent_->path() + "/" + name_;
}

// The back pointer and ownership are set before the refresh, as hooks run by it may use the
// object. On an inactive object nothing is refreshed until a later activation reaches it through
// refreshSubtree.
Component* Object::addComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    if (activeInHierarchy()) Engine::current().refresh(*raw);
    return raw;
}

// Children do not carry the scene themselves, so it is read from the root; a detached tree gives
// nullptr.
Scene* Object::scene() const {
    const Object* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

}  // namespace jl
