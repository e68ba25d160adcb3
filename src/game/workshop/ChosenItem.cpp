#include "game/workshop/ChosenItem.h"

#include "scene/reflect.h"

namespace jl {

void ChosenItem::Choose(Object* button, Sprite icon, bool isBottle) {
    if (!button) return;
    Object* bar = gameObject();
    for (int i = 0; i < bar->childCount(); ++i)
        if (Object* m = bar->child(i)->findChild(mark)) m->setActive(bar->child(i) == button);
    chosen = button;
    if (!isBottle) return;
    for (auto& p : bottlePictures)
        if (p) p->sprite = icon;
}

JL_REGISTER(ChosenItem)

}  // namespace jl
