/*
 * Keeps the bar's picked item and works out which item the helping hand should point at. Choose is
 * called from a button's pick and moves the mark, while hintItem compares the viewer's wish with
 * the items held by the bar's BottomButtonHandler components.
 */
#include "game/workshop/ChosenItem.h"

#include "game/live/RequestPopupJelly.h"
#include "game/workshop/BottomButtonHandler.h"
#include "game/workshop/MakeJellyController.h"
#include "scene/reflect.h"
#include "scene/registered.h"

namespace jl {

void ChosenItem::Choose(Object* button, Sprite icon, bool isBottle) {
    if (!button) return;
    Object* bar = gameObject();
    // Only direct children of the bar are compared, so the button passed in must be one of them
    // for its mark to show.
    for (int i = 0; i < bar->childCount(); ++i)
        if (Object* m = bar->child(i)->findChild(mark)) m->setActive(bar->child(i) == button);
    chosen = button;
    if (!isBottle) return;
    for (auto& p : bottlePictures)
        if (p) p->sprite = icon;
}

int ChosenItem::hintItem() const {
    // What the viewer wishes for, as the bar's items name it: the wished jelly's mould and colour,
    // and its topping.
    ItemData::ShapeType shape = ItemData::ShapeType::None;
    ItemData::ColorType color = ItemData::ColorType::None;
    Sprite topping;
    if (RequestPopupJelly* r = request.get(); r && r->jellyRequestData) {
        const JellyHolderData& wish = *r->jellyRequestData;
        topping = wish.ToppingSprite;
        // The wish carries only a picture, so its shape and colour come from the first workshop
        // record with the same jellyImage.
        if (Ref<MakeJellyController>& workshop = registeredInstance<MakeJellyController>(); workshop && wish.JellySprite)
            for (auto& d : workshop->jellyDatas)
                if (d && d->jellyImage == wish.JellySprite) {
                    shape = d->Shape();
                    color = d->Color();
                    break;
                }
    }
    int firstFree = -1;
    Object* bar = gameObject();
    for (int i = 0; i < bar->childCount(); ++i) {
        Object* item = bar->child(i);
        auto* handler = item->getComponent<BottomButtonHandler>();
        Object* lock = item->findChild("Lock");
        // Destroyed items are tested for because they can still be listed as children after the
        // bar is cleared.
        if (item->isDestroyed() || !item->activeSelf() || !handler || !handler->item() || (lock && lock->activeSelf())) continue;
        if (firstFree < 0) firstFree = i;
        const ItemData& d = *handler->item();
        // Shape decides first, then colour, then the topping picture. With items 0 to 2 free and
        // item 2 wished, the result is 2; if item 2 is locked, it is 0.
        bool wished = d.Shape() != ItemData::ShapeType::None   ? d.Shape() == shape
                      : d.Color() != ItemData::ColorType::None ? d.Color() == color
                                                               : topping && d.ShowImage() == topping;
        if (wished) return i;
    }
    return firstFree;
}

JL_REGISTER(ChosenItem)

}  // namespace jl
