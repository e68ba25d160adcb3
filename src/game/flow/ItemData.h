// The item records of the workshop's bottom bar: a mould, a bottle (the jelly's colour) or a topping,
// with the shape and colour words that skeleton skin names are built from.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/assets.h"
#include "engine/object.h"
#include "scene/reflect_enum.h"

namespace jl {

// Reads through a shared record, treating an absent one like an absent reference.
template <class R>
R& need(const std::shared_ptr<R>& record, const char* what) {
    if (!record) throw NullReference(std::string(what) + " is not set");
    return *record;
}

class ItemData {
public:
    enum class ShapeType : int { None = 0, mold1 = 1, mold2 = 2, mold3 = 3, mold4 = 4, mold5 = 5, mold6 = 6 };
    enum class ColorType : int {
        None = 0, Black = 1, Blue = 2, Cyan = 3, Galaxy = 4, Green = 5, Milk = 6,
        Orange = 7, Pink = 8, Purple = 9, Rainbow = 10, Red = 11, Yellow = 12
    };

    ItemData() = default;
    virtual ~ItemData() = default;

    // Read-write properties over the scene-stored fields.
    const Sprite& ItemIcon() const { return itemIcon; }
    void ItemIcon(Sprite s) { itemIcon = std::move(s); }
    const Sprite& ShowImage() const { return showImage; }
    void ShowImage(Sprite s) { showImage = std::move(s); }
    ShapeType Shape() const { return shape; }
    void Shape(ShapeType s) { shape = s; }
    ColorType Color() const { return color; }
    void Color(ColorType c) { color = c; }
    bool IsLocked() const { return isLocked; }
    void IsLocked(bool on) { isLocked = on; }

    // A picture of the jelly this record stands for; none for a plain item.
    virtual Sprite GetShapeColorImage() const { return {}; }

    template <class B>
    static void reflect(B& b) { reflectItem<ItemData>(b); }

protected:
    template <class R, class B>
    static void reflectItem(B& b) {
        b.field("itemIcon", static_cast<Sprite R::*>(&ItemData::itemIcon))
            .field("showImage", static_cast<Sprite R::*>(&ItemData::showImage))
            .field("shape", static_cast<ShapeType R::*>(&ItemData::shape))
            .field("color", static_cast<ColorType R::*>(&ItemData::color))
            .field("isLocked", static_cast<bool R::*>(&ItemData::isLocked));
    }

private:
    Sprite itemIcon;                    // = none // icon on the item's bar button
    Sprite showImage;                   // = none // shown at the step's target when picked
    ShapeType shape = ShapeType::None;  // = None
    ColorType color = ColorType::None;  // = None
    bool isLocked = false;              // = false // stored only; the bar's lock follows list position
};

// Kept for the scene data that names them; no list holds them.
class MoldeData : public ItemData {
public:
    template <class B>
    static void reflect(B& b) { reflectItem<MoldeData>(b); }
};
class BottleDate : public ItemData {
public:
    template <class B>
    static void reflect(B& b) { reflectItem<BottleDate>(b); }
};

// The skin word of a colour ("pink"; "none" for None) and of a shape ("mold3"; "none" for None).
std::string colorWord(ItemData::ColorType c);
std::string shapeWord(ItemData::ShapeType s);

JL_ENUM(ItemData::ShapeType, "None", 0, "mold1", 1, "mold2", 2, "mold3", 3, "mold4", 4, "mold5", 5, "mold6", 6)
JL_ENUM(ItemData::ColorType, "None", 0, "Black", 1, "Blue", 2, "Cyan", 3, "Galaxy", 4, "Green", 5, "Milk", 6,
        "Orange", 7, "Pink", 8, "Purple", 9, "Rainbow", 10, "Red", 11, "Yellow", 12)

}  // namespace jl
