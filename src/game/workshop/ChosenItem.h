// The bar's memory of the item picked in the current step: the picked item button shows its mark
// (a child of the button, golden frame) and the others hide theirs; a picked bottle's picture goes
// at once onto the big bottle and the pour button, so the child sees the colour before pouring.
// The bar's buttons go when the bar is refilled, and with them the choice. The helping hand points
// at the item the viewer wishes for, when the bar has it free to pick.
#pragma once

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class RequestPopupJelly;

class ChosenItem : public Component {
    JL_COMPONENT(ChosenItem)
public:
    std::string mark = "Chosen";             // = "Chosen" // the child of an item button shown while it is picked
    std::vector<Ref<Image>> bottlePictures;  // = {} // take a picked bottle's picture
    Ref<RequestPopupJelly> request;          // = none // the viewer's wish: its mould, colour or topping

    // `button` (a child of this bar) was picked; its icon is the picture the bar shows for it.
    void Choose(Object* button, Sprite icon, bool isBottle);
    bool hasChoice() const { return static_cast<bool>(chosen); }
    Object* choice() const { return chosen.get(); }  // the picked item button, or null
    // The index of the item button the hand shows: the wished one when it is free to pick, else the
    // first free one; -1 when none is.
    int hintItem() const;

    template <class B>
    static void reflect(B& t) {
        t.field("mark", &ChosenItem::mark)
            .field("bottlePictures", &ChosenItem::bottlePictures)
            .field("request", &ChosenItem::request)
            .readonly("chosen", &ChosenItem::chosen)
            .property("hasChoice", [](const ChosenItem& c) { return c.hasChoice(); })
            .property("hintItem", [](const ChosenItem& c) { return c.hintItem(); });
    }

private:
    Ref<Object> chosen;  // = none // the picked item button of this bar's current items
};

}  // namespace jl
