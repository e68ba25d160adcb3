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

// The active scene's canvas: its first active root with a size.
Object* canvasOfActiveScene(Engine& e) {
    Scene* s = e.activeScene();
    if (!s) return nullptr;
    for (auto& r : s->roots)
        if (r->activeInHierarchy() && r->rect().size().x > 0 && r->rect().size().y > 0) return r.get();
    return nullptr;
}
}  // namespace

SaveFailedNotice* SaveFailedNotice::Show(Object* near) {
    Engine& e = Engine::current();
    Object* root = rootOf(near);
    // A payer off screen (the wallet, a reward that arrives after its button went) shows it over
    // the screen the child is looking at.
    if (!root || !root->activeInHierarchy() || root->rect().size().x <= 0 || root->rect().size().y <= 0)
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
