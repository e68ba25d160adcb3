// The object tree: creating, copying, destroying and finding objects, and the roots of the scenes.
#include "engine/engine.h"

#include <algorithm>
#include <cctype>

#include "engine/object_path.h"

namespace jl {

// ---------------------------------------------------------------- objects

void Engine::attachRoot(std::unique_ptr<Object> o, Scene* scene) {
    // Without a scene the object goes to the active one. When no scene exists yet, an "Untitled"
    // one is made on the spot, so objects can be created before any load; when scenes exist but
    // none is active, the last in the list becomes the active one.
    if (!scene) {
        if (scenes_.empty()) {
            auto s = std::make_unique<Scene>();
            s->name = "Untitled";
            scenes_.push_back(std::move(s));
        }
        scene = active_ ? active_ : scenes_.back().get();
        if (!active_) active_ = scene;
    }
    // The links are written before the push, because the move leaves o null.
    o->parent_ = nullptr;
    o->scene_ = scene;
    o->rect_.setParentRect(nullptr);
    scene->roots.push_back(std::move(o));
}

// Unlinks o from its parent's children or its scene's roots and hands ownership to the caller;
// letting the result go frees the object and its subtree. The result is null when no list holds o.
// The rect's parent link is left as it was: attachRoot and adopt set it when the object is placed
// again.
std::unique_ptr<Object> Engine::detach(Object& o) {
    std::vector<std::unique_ptr<Object>>* list = nullptr;
    if (o.parent_) list = &o.parent_->children_;
    else if (o.scene_) list = &o.scene_->roots;
    std::unique_ptr<Object> out;
    if (list) {
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].get() == &o) {
                out = std::move((*list)[i]);
                list->erase(list->begin() + static_cast<long>(i));
                break;
            }
    }
    o.parent_ = nullptr;
    o.scene_ = nullptr;
    return out;
}

Object* Engine::createObject(std::string name, Object* parent) {
    return adopt(std::make_unique<Object>(std::move(name)), parent);
}

// The raw pointer is taken first because the move empties o. No lifecycle refresh happens here, so
// a caller that brings components along has to run one afterwards, as instantiate does.
Object* Engine::adopt(std::unique_ptr<Object> o, Object* parent) {
    Object* raw = o.get();
    if (parent) {
        raw->parent_ = parent;
        raw->rect_.setParentRect(&parent->rect_);
        parent->children_.push_back(std::move(o));
    } else {
        attachRoot(std::move(o), active_);
    }
    return raw;
}

// Only marks and queues the object; applyDestroys does the work later, so the pointer stays usable
// until then. The pending flag keeps a second call from queueing it twice, and null is ignored.
void Engine::destroy(Object* o) {
    if (!o || o->destroyPending_ || o->destroyed_ || !o->alive()) return;
    o->destroyPending_ = true;
    destroyQueue_.push_back(o);
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyPending_ || c->destroyed_ || !c->alive()) return;
    c->destroyPending_ = true;
    destroyComponentQueue_.push_back(c);
}

// The order matters: the disabled callback, then routines and delayed calls, then the destroyed
// callback, and only then the token. enabledNotified_ is cleared before the callback runs, so a
// component that the object version has already disabled is not told twice.
void Engine::destroyNow(Component& c) {
    if (c.destroyed_) return;
    c.tearingDown_ = true;
    if (c.enabledNotified_) {
        c.enabledNotified_ = false;
        guarded("disabled", &c, [&] { c.onDisabled(); });
    }
    cancelRoutinesOf(c);
    cancelInvocations(c, {});
    if (c.created_) guarded("destroyed", &c, [&] { c.onDestroyed(); });
    c.destroyed_ = true;
    c.expireToken();
}

// Works in passes over the whole subtree: mark everything, disable everything, then destroy. With
// components A and B on one object, both are disabled before either hears that it is destroyed, so
// a destroyed callback never meets a sibling still waiting for its disabled one.
void Engine::destroyNow(Object& root) {
    if (root.destroyed_) return;
    std::vector<Object*> all;
    root.walk([&](const Object& o) {
        all.push_back(const_cast<Object*>(&o));
        return true;
    });
    for (auto* o : all) {
        o->destroyPending_ = true;
        for (auto& c : o->components_) c->tearingDown_ = true;
    }
    // Indexed rather than iterated, since a callback may add a component and make the vector
    // reallocate; the reference taken below is to the component itself, which does not move.
    for (auto* o : all)
        for (size_t i = 0; i < o->components_.size(); ++i) {
            auto& c = *o->components_[i];
            if (c.enabledNotified_) {
                c.enabledNotified_ = false;
                guarded("disabled", &c, [&] { c.onDisabled(); });
            }
        }
    for (auto* o : all) {
        for (size_t i = 0; i < o->components_.size(); ++i) destroyNow(*o->components_[i]);
        o->destroyed_ = true;
        o->expireToken();
    }
    auto owned = detach(root);  // freed here
}

// Callbacks may queue further destroys, so this repeats until both queues are empty. The limit of
// 64 rounds stops callbacks that keep queueing from hanging the frame; what is left stays queued
// for the next call. Each queue is moved out before it is walked, so additions land in the fresh
// one.
void Engine::applyDestroys() {
    for (int guard = 0; guard < 64 && (!destroyQueue_.empty() || !destroyComponentQueue_.empty()); ++guard) {
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& r : comps)
            if (Component* c = r.get()) {
                // The owner is read before the teardown, and the component is then looked up by
                // address, because its index may have changed while callbacks ran. The erase is
                // what frees it.
                Object* o = c->object_;
                destroyNow(*c);
                auto& list = o->components_;
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].get() == c) {
                        list.erase(list.begin() + static_cast<long>(i));
                        break;
                    }
            }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& r : objs)
            if (Object* o = r.get()) destroyNow(*o);
    }
}

// Copies in two passes. The first builds the objects and default components and records each pair
// in the map; the second copies the fields. A root component that refers to a child's component
// can only be remapped once that child has been copied, hence the split. References that lead
// outside the subtree keep their target.
Object* Engine::instantiate(const Object& original, Object* parent) {
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    std::function<std::unique_ptr<Object>(const Object&)> copyTree = [&](const Object& src) {
        auto o = std::make_unique<Object>(src.name_);
        o->activeSelf_ = src.activeSelf_;
        o->rect_ = src.rect_;
        // The copied rect still carries the source's parent link. It is cleared here and set again
        // by the level above, or by adopt for the top object.
        o->rect_.setParentRect(nullptr);
        map.objects[&src] = o.get();
        for (auto& c : src.components_) {
            if (c->destroyed_) continue;
            const ComponentType* t = type(c->typeName());
            if (!t || !t->create) {
                // An unregistered type costs only this component: the rest of the tree is still
                // copied, and as the component never enters the map, references to it go on
                // pointing at the original.
                Log::error(format("Cannot copy component {0} of {1}: its type is not registered", c->typeName(), src.path()));
                continue;
            }
            auto copy = t->create();
            copy->object_ = o.get();
            copy->enabled_ = c->enabled_;
            map.components[c.get()] = copy.get();
            pairs.emplace_back(c.get(), copy.get());
            o->components_.push_back(std::move(copy));
        }
        for (auto& ch : src.children_) {
            if (ch->destroyed_) continue;
            auto cc = copyTree(*ch);
            cc->parent_ = o.get();
            cc->rect_.setParentRect(&o->rect_);
            o->children_.push_back(std::move(cc));
        }
        return o;
    };
    auto copy = copyTree(original);
    for (auto& [from, to] : pairs) {
        const ComponentType* t = type(from->typeName());
        if (t && t->copy) t->copy(*from, *to, map);
    }
    Object* raw = adopt(std::move(copy), parent);
    // Comes last, so lifecycle callbacks see the copy with its fields filled and its place in the
    // tree settled.
    raw->refreshSubtree();
    return raw;
}

// Moves a root from its scene's list to the kept scene's, which applyPendingLoad does not tear
// down. An object that is already kept returns early and so keeps its place in the drawing order.
void Engine::keepAcrossLoads(Object* o) {
    if (!o) return;
    if (o->parent_) {
        Log::warning(format("keepAcrossLoads only works for root objects; '{0}' is not one", o->path()));
        return;
    }
    if (o->scene_ == kept_.get()) return;
    auto owned = detach(*o);
    if (!owned) return;
    attachRoot(std::move(owned), kept_.get());
}

// Later roots are drawn above earlier ones, so the object is rotated to the end and the others
// keep their order: A, B, C, D with B brought forward becomes A, C, D, B. An object that is not a
// kept root, or is already last, changes nothing.
void Engine::bringKeptToFront(Object* o) {
    auto& roots = kept_->roots;
    auto it = std::find_if(roots.begin(), roots.end(), [o](auto& r) { return r.get() == o; });
    if (it == roots.end() || it + 1 == roots.end()) return;
    std::rotate(it, it + 1, roots.end());
}

Object* Engine::findActiveObject(std::string_view name) const {
    Object* found = nullptr;
    forEachRoot([&](Object& r) {
        r.walk([&](const Object& o) {
            if (found || !o.activeInHierarchy()) return false;
            if (o.name() == name) found = const_cast<Object*>(&o);
            return !found;
        });
        return !found;
    });
    return found;
}

// Inactive objects count here, unlike in findActiveObject. Each step settles on the first match
// and never backs up: with two roots of the same name, only the first one's children are searched.
Object* Engine::findByPath(std::string_view text) const {
    auto path = parseObjectPath(text);
    if (!path || path->anchor != ObjectPath::Anchor::Root) return nullptr;
    Object* cur = nullptr;
    forEachRoot([&](Object& r) {
        if (!r.isDestroyed() && r.name() == path->names[0]) cur = &r;
        return !cur;
    });
    // A name wins over an index, so "/Root/0" gives a child named "0" wherever it stands, and the
    // first child otherwise. The limit of nine digits keeps stoi within int, as 999999999 still
    // fits.
    for (size_t k = 1; cur && k < path->names.size(); ++k) {
        const std::string& part = path->names[k];
        Object* next = nullptr;
        for (int i = 0; i < cur->childCount(); ++i)
            if (cur->child(i)->name() == part && !cur->child(i)->isDestroyed()) {
                next = cur->child(i);
                break;
            }
        // A child's index when no child has that name; longer digit runs are no index of a child.
        if (!next && part.size() <= 9 && std::all_of(part.begin(), part.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
            next = cur->child(std::stoi(part));
        cur = next;
    }
    return cur;
}

}  // namespace jl
