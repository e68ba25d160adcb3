/*
 * Fills one panel with either of two texts and scrolls it by moving the body up inside its window.
 * Showing a text, dragging and the arrow buttons all end in scrollTo, which alone changes the
 * offset and keeps it in range.
 */
#include "game/host/PolicyText.h"

#include <algorithm>

#include "engine/engine.h"
#include "scene/reflect.h"

namespace jl {

JL_REGISTER(PolicyText)

PolicyText* PolicyText::find() {
    PolicyText* found = nullptr;
    engine().forEachRoot([&](Object& r) {
        r.walk([&](const Object& o) {
            // The first match is kept; the test on found stops a later one from replacing it.
            if (!found) found = const_cast<Object&>(o).getComponent<PolicyText>();
            return !found;
        });
        return !found;
    });
    return found;
}

void PolicyText::open(bool privacy) {
    if (PolicyText* p = find()) {
        privacy ? p->ShowPrivacy() : p->ShowTerms();
        return;
    }
    engine().loadScene("Policy");  // the policy screen, where both texts are a tap away
}

float PolicyText::maxScroll() const {
    if (!body) return 0;
    // A body 1000 high in a window 600 high scrolls by 400; a shorter body gives 0, so scrollTo's
    // upper bound never falls below its lower one.
    return std::max(0.f, body->gameObject()->rect().size().y - gameObject()->rect().size().y);
}

void PolicyText::ShowPrivacy() { show(privacyTitle, privacyText); }
void PolicyText::ShowTerms() { show(termsTitle, termsText); }

void PolicyText::show(const std::string& heading, const std::string& text) {
    if (panel) panel->setActive(true);
    if (title) title->text = heading;
    if (body) {
        body->text = text;
        RectTransform& rt = body->gameObject()->rect();
        // The new height must be set before scrollTo, whose limit is worked out from it.
        rt.setSize({rt.size().x, body->preferredHeight()});
    }
    scrollTo(0);
}

void PolicyText::Close() {
    if (panel) panel->setActive(false);
}

void PolicyText::ScrollUp() { scrollTo(offset_ - step); }
void PolicyText::ScrollDown() { scrollTo(offset_ + step); }

void PolicyText::scrollTo(float offset) {
    offset_ = std::clamp(offset, 0.f, maxScroll());
    if (body) body->gameObject()->rect().setAnchoredPosition({0, offset_});
}

}  // namespace jl
