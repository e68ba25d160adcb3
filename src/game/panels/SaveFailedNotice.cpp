#include "game/panels/SaveFailedNotice.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/ui.h"
#include "scene/reflect.h"

namespace jl {

namespace {
Object* rootOf(Object* o) {
    while (o && o->parent()) o = o->parent();
    return o;
}

float area(const Object& o) { return std::max(o.rect().size().x, 0.f) * std::max(o.rect().size().y, 0.f); }

// The active scene's canvas: its largest active root, the one the screen is fitted to.
Object* canvasOfActiveScene(Engine& e) {
    Scene* s = e.activeScene();
    if (!s) return nullptr;
    Object* best = nullptr;
    for (auto& r : s->roots)
        if (!r->isDestroyed() && r->activeInHierarchy() && area(*r) > 0 && (!best || area(*r) > area(*best)))
            best = r.get();
    return best;
}
}  // namespace

SaveFailedNotice* SaveFailedNotice::Show(Object* near) {
    Engine& e = Engine::current();
    Object* root = rootOf(near);
    // A payer off screen (the wallet, a reward that arrives after its button went) shows it over
    // the screen the child is looking at.
    // A screen on its way out (a card paying as it is left) is no place for it either.
    if (!root || root->isDestroyed() || !root->activeInHierarchy() || area(*root) <= 0)
        root = canvasOfActiveScene(e);
    Object* o = root ? root->findChild("SaveFailed") : nullptr;
    if (o && o->parent() != root) o = nullptr;  // only our own, a direct child
    SaveFailedNotice* notice = o ? o->getComponent<SaveFailedNotice>() : nullptr;
    if (!notice) {
        o = e.createObject("SaveFailed", root);
        o->rect().setSizeDelta({520, 360});
        auto* img = o->addComponent<Image>();
        img->sprite = Sprite(kSprite);
        img->raycastTarget = false;
        img->preserveAspect = true;
        o->addComponent<AlphaGroup>()->blocksRaycasts = false;
        notice = o->addComponent<SaveFailedNotice>();
    }
    // Last among its siblings: drawn over the screen it was shown for.
    o->setAsLastSibling();
    o->setActive(true);
    o->getComponent<AlphaGroup>()->alpha = 1;
    notice->shownFor = 0;
    return notice;
}

void SaveFailedNotice::onUpdate() {
    shownFor += Engine::current().deltaTime();
    float left = kShowSeconds + kFadeSeconds - shownFor;
    if (auto* g = gameObject()->getComponent<AlphaGroup>()) g->alpha = std::clamp(left / kFadeSeconds, 0.f, 1.f);
    if (left <= 0) gameObject()->setActive(false);
}

JL_REGISTER(SaveFailedNotice)

}  // namespace jl
