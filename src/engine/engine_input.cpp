// Input dispatch: keys, host messages and main-thread calls, modal panels, the hit test and pointer
// events to their handlers.
#include "engine/engine.h"

#include <algorithm>

#include "engine/modal_panel.h"
#include "engine/ui.h"

namespace jl {

// ---------------------------------------------------------------- input and messages

void Engine::postMessage(std::string objectName, std::string method, std::string arg) {
    // The null function marks a host message. runInput calls an entry's function if it has one,
    // and otherwise hands the three strings to sendMessageNow.
    messages_.push_back({std::move(objectName), std::move(method), std::move(arg), nullptr});
}

void Engine::postMainThread(std::function<void()> fn) { messages_.push_back({{}, {}, {}, std::move(fn)}); }

namespace {
// Whether s is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
        // continuation byte such as 0x80 matches no case and gives 0, which fails below.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        // The mask drops the length bits: for three bytes 0x7F >> 3 is 0x0F, and each following
        // byte adds six bits.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below the 0x80 for two bytes, so it is refused as overlong.
        static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}
// A name from outside as a log line shows it: at most 64 bytes, control characters and bytes of
// text that is not UTF-8 as \xNN.
std::string shownName(std::string_view s) {
    constexpr size_t kShown = 64;
    static constexpr char hex[] = "0123456789abcdef";
    bool utf8 = isUtf8(s);
    size_t n = std::min(s.size(), kShown);
    // Byte n is the first one left out. If it continues a character, n moves back to that
    // character's first byte: a three-byte character at bytes 63 to 65 gives n = 63.
    if (utf8)
        while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // whole characters
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (n < s.size()) out += "…";
    return out;
}
}  // namespace

bool Engine::sendMessageNow(const std::string& objectName, const std::string& method, const std::string& arg) {
    // The host reaches only its own callbacks; whatever else arrives is logged and dropped untouched.
    auto refuse = [&](const std::string& why) {
        Log::warning(format("Refused the host message {0} to '{1}': {2}", shownName(method), shownName(objectName), why));
        return false;
    };
    if (arg.size() > kMaxMessageText) return refuse(format("its text is longer than {0} bytes", kMaxMessageText));
    if (!isUtf8(arg)) return refuse("its text is not UTF-8");
    Object* o = findActiveObject(objectName);
    if (!o) return refuse("no active object has that name");
    if (!dispatcher_) return refuse("nothing takes messages");
    bool ok = false;
    // A fault makes guarded return false, while ok holds the dispatcher's own answer. Keeping the
    // two apart stops a fault from being logged again as a refusal.
    bool ran = guarded("message", nullptr, [&] { ok = dispatcher_(*o, method, arg); });
    if (!ran) return false;  // the fault is logged already
    return ok ? true : refuse("it is not a host callback of that object");
}

void Engine::runInput() {
    // down and up last for one runInput; held carries over to the next.
    for (auto& k : input_.keys_) k.down = k.up = false;
    // Handlers called below may queue more input. Taking the list first keeps this loop's
    // iterators valid and leaves new events for the next call.
    auto events = std::move(input_.queue_);
    input_.queue_.clear();
    for (auto& e : events) {
        // Looked up before the kind is known, so a pointer event's key must be a valid index too.
        auto& ks = input_.keys_[static_cast<size_t>(e.key)];
        switch (e.kind) {
            case Input::Event::KeyDown:
                // A repeated KeyDown of a held key gives no second down. A press and release in
                // one batch set both down and up, so a short tap is not lost.
                if (!ks.held) ks.down = true;
                ks.held = true;
                break;
            case Input::Event::KeyUp:
                if (ks.held || ks.down) ks.up = true;
                ks.held = false;
                break;
            default: dispatchPointer(e); break;
        }
    }
    if (!messages_.empty()) {
        // Messages run after the events, so one posted by a pointer handler is handled in this
        // call. One posted by another message waits for the next.
        auto msgs = std::move(messages_);
        messages_.clear();
        for (auto& m : msgs) {
            if (m.fn) guarded("main-thread call", nullptr, m.fn);
            else sendMessageNow(m.object, m.method, m.arg);
        }
    }
}

Object* Engine::handlerObject(Object* o) const {
    for (; o; o = o->parent_)
        if (hasPointerHandler(*o)) return o;
    return nullptr;
}

namespace {
std::vector<ModalPanel*>& openModalPanels() {  // active and enabled, in any engine
    // The list is shared between engines, so modalPanelOpen has to check whose root a panel is
    // under. It holds raw pointers, so the destructor must take the panel out.
    static std::vector<ModalPanel*> open;
    return open;
}
void closeModalPanel(ModalPanel* m) {
    auto& l = openModalPanels();
    l.erase(std::remove(l.begin(), l.end(), m), l.end());
}
}  // namespace

ModalPanel::~ModalPanel() { closeModalPanel(this); }
void ModalPanel::onEnabled() {
    closeModalPanel(this);
    openModalPanels().push_back(this);
}
void ModalPanel::onDisabled() { closeModalPanel(this); }

bool modalPanelOpen(const Engine& e) {
    for (ModalPanel* m : openModalPanels()) {
        if (!m->isActiveAndEnabled()) continue;
        Object* root = m->gameObject();
        while (root->parent()) root = root->parent();
        bool here = false;  // one of this engine's loaded scenes, kept objects aside
        e.forEachRoot([&](Object& r) {
            here = &r == root && r.scene() != e.keptScene();
            return !here;
        });
        if (here) return true;
    }
    return false;
}

namespace {
// The topmost object under the point that takes pointers, in draw order: children are searched
// last to first and before their parent, so the first one found is the one drawn on top.
Object* topmostAt(Object& o, Vec2 world) {
    if (!o.activeInHierarchy()) return nullptr;
    bool handles = hasPointerHandler(o);
    bool clips = enabledOfKind(o, kMask) != nullptr;
    // The rectangle counts only for objects that handle pointers or clip. The children of a plain
    // container are searched even when the point is outside it.
    bool inside = (handles || clips) && rectContainsWorldPoint(o.rect(), world);
    if (clips && !inside) return nullptr;  // a mask clips what is under it, for pointers as for drawing
    for (int i = o.childCount() - 1; i >= 0; --i)
        if (Object* hit = topmostAt(*o.child(i), world)) return hit;
    return handles && inside ? &o : nullptr;
}
}  // namespace

Object* Engine::hitTest(Vec2 world) const {
    // Kept objects normally come before the scenes in the test. While a modal panel is open they
    // are skipped, so they cannot take its input.
    bool modal = modalPanelOpen(*this);
    if (!modal)
        for (size_t i = kept_->roots.size(); i-- > 0;)
            if (Object* hit = topmostAt(*kept_->roots[i], world)) return hit;
    for (size_t s = scenes_.size(); s-- > 0;)
        for (size_t i = scenes_[s]->roots.size(); i-- > 0;)
            if (Object* hit = topmostAt(*scenes_[s]->roots[i], world)) return hit;
    return nullptr;
}

namespace {
template <class I, class F>
void deliver(Object* target, F&& call) {
    if (!target || target->isDestroyed()) return;
    // A handler may add components and so reallocate the object's list; the loop runs over a copy
    // of the pointers. Enabled state is read again before each call, as an earlier handler may
    // have changed it.
    std::vector<Component*> list;
    for (auto& c : target->components()) list.push_back(c.get());
    for (Component* c : list) {
        if (!c->enabled() || c->isDestroyed()) continue;
        if (auto* h = dynamic_cast<I*>(c)) Engine::guarded("pointer handler", c, [&] { call(*h); });
    }
}

bool takesDrag(const Object& o) { return enabledOfKind(o, kBeginDrag | kDrag | kEndDrag) != nullptr; }

Object* scrollHandlerAt(Object* o) {
    for (; o; o = o->parent())
        if (enabledOfKind(*o, kScroll)) return o;
    return nullptr;
}
}  // namespace

void Engine::dispatchPointer(const Input::Event& e) {
    auto& in = input_;
    PointerEvent ev;
    if (e.kind == Input::Event::Wheel) {
        // A wheel moves no pointer: a drag in progress keeps its deltas.
        ev.position = e.pos;
        ev.scrollDelta = {0, e.amount};
        deliver<ScrollHandler>(scrollHandlerAt(hitTest(e.pos)), [&](ScrollHandler& h) { h.onScroll(ev); });
        return;
    }
    // Must come before pointerPos_ is overwritten below, or the delta would be zero.
    ev.delta = e.pos - in.pointerPos_;
    ev.position = e.pos;
    in.pointerPos_ = e.pos;
    switch (e.kind) {
        case Input::Event::PDown: {
            Object* t = e.target ? handlerObject(e.target.get()) : hitTest(e.pos);
            in.pressed_ = true;
            in.dragging_ = false;
            in.handedOver_ = false;
            in.pressPos_ = e.pos;
            in.press_ = t;
            Object* d = t;
            while (d && !takesDrag(*d)) d = d->parent();
            // With no draggable ancestor the pressed object stands in, so drag_ equals press_ and
            // the threshold in PMove does not apply.
            in.drag_ = d ? d : t;
            ++in.presses_;
            if (in.onPress) guarded("pointer press", nullptr, [&] { in.onPress(t); });
            ev.pressPosition = e.pos;
            ev.pointerPress = t;
            deliver<PointerDownHandler>(t, [&](PointerDownHandler& h) { h.onPointerDown(ev); });
            break;
        }
        case Input::Event::PMove: {
            if (!in.pressed_) break;
            Object* t = in.press_.get();
            ev.pressPosition = in.pressPos_;
            ev.pointerPress = t;
            if (!in.dragging_) {
                // The distance is measured from the press point, not summed over moves. With a
                // dragThreshold of 10, a move to 6 away is dropped and one to 10 away starts the
                // drag. The pressed object then gets its pointer-up early, and handedOver_ keeps
                // PUp from sending it again.
                if (in.drag_ && in.drag_.get() != t) {
                    // Pressed on something that does not drag, inside something that does.
                    if ((e.pos - in.pressPos_).length() < in.dragThreshold) break;
                    ev.dragging = true;
                    deliver<PointerUpHandler>(t, [&](PointerUpHandler& h) { h.onPointerUp(ev); });
                    in.handedOver_ = true;
                }
                in.dragging_ = true;
                ev.dragging = true;
                deliver<BeginDragHandler>(in.drag_.get(), [&](BeginDragHandler& h) { h.onBeginDrag(ev); });
            }
            ev.dragging = true;
            deliver<DragHandler>(in.drag_.get(), [&](DragHandler& h) { h.onDrag(ev); });
            break;
        }
        case Input::Event::PUp: {
            if (!in.pressed_) break;
            Object* t = in.press_.get();
            ev.pressPosition = in.pressPos_;
            ev.pointerPress = t;
            ev.dragging = in.dragging_;
            // Saved because the state is cleared before the handlers run. The order is pointer-up,
            // then either end-drag or click, so a press that became a drag gives no click.
            bool dragged = in.dragging_;
            in.pressed_ = false;
            in.dragging_ = false;
            if (!in.handedOver_) deliver<PointerUpHandler>(t, [&](PointerUpHandler& h) { h.onPointerUp(ev); });
            if (dragged) deliver<EndDragHandler>(in.drag_.get(), [&](EndDragHandler& h) { h.onEndDrag(ev); });
            else deliver<PointerClickHandler>(in.press_.get(), [&](PointerClickHandler& h) { h.onPointerClick(ev); });
            in.press_ = nullptr;
            in.drag_ = nullptr;
            in.handedOver_ = false;
            break;
        }
        default: break;
    }
}

}  // namespace jl
