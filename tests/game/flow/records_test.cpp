// Item, jelly and tray records: defaults, shared eat-frame arrays, equality, text forms and skin words.
#include <gtest/gtest.h>

#include "game/flow/CharacterAnimationSet.h"
#include "game/flow/ItemData.h"
#include "game/flow/JellyData.h"
#include "game/flow/JellyHolderData.h"
#include "scene/reflect.h"

using namespace jl;
using Shape = ItemData::ShapeType;
using Colour = ItemData::ColorType;

// GetShapeColorImage on the base record gives an empty sprite, which tests false. JellyData is the
// type that returns a real one.
TEST(ItemDataTest, DefaultsAndPlainItemHasNoShapeColorImage) {
    ItemData item;
    EXPECT_FALSE(item.ItemIcon());
    EXPECT_FALSE(item.ShowImage());
    EXPECT_EQ(item.Shape(), Shape::None);
    EXPECT_EQ(item.Color(), Colour::None);
    EXPECT_FALSE(item.IsLocked());
    EXPECT_FALSE(item.GetShapeColorImage());
}

// The call goes through a pointer to the base type and must still reach JellyData's own image. The
// eat-frame array of a new record exists and is empty, so it can be read without a null check.
TEST(ItemDataTest, JellyRecordReturnsItsShapeColorImageThroughTheBase) {
    auto jelly = std::make_shared<JellyData>();
    jelly->setShapeColorImage("pink2");
    std::shared_ptr<ItemData> asItem = jelly;
    EXPECT_EQ(asItem->GetShapeColorImage().name, "pink2");
    ASSERT_TRUE(jelly->eatAnimationSprites);
    EXPECT_TRUE(jelly->eatAnimationSprites->empty());
}

TEST(ItemDataTest, TextFormsAndSkinWords) {
    EXPECT_EQ(enumText(Shape::mold3), "mold3");
    EXPECT_EQ(enumText(Colour::Pink), "Pink");
    // 7 lies past the last shape, mold6, so there is no name for it and the text is the number
    // itself.
    EXPECT_EQ(enumText(static_cast<Shape>(7)), "7");
    EXPECT_EQ(colorWord(Colour::None), "none");
    // colorWord gives the lower-case word used in skin names, whereas enumText keeps the enum's
    // own spelling, such as Pink.
    EXPECT_EQ(colorWord(Colour::Galaxy), "galaxy");
    EXPECT_EQ(shapeWord(Shape::None), "none");
    EXPECT_EQ(shapeWord(Shape::mold6), "mold6");
}

TEST(ItemDataTest, SceneRecordReadsFieldsByName) {
    ItemData item;
    ReadContext ctx;
    // Enum fields are read from their names in the JSON, so "mold2" becomes Shape::mold2 and
    // "Pink" becomes Colour::Pink.
    ASSERT_TRUE(Codec<ItemData>::read(item, Json{{"itemIcon", "icon"}, {"shape", "mold2"}, {"color", "Pink"}, {"isLocked", true}}, ctx));
    EXPECT_EQ(item.ItemIcon().name, "icon");
    EXPECT_EQ(item.Shape(), Shape::mold2);
    EXPECT_EQ(item.Color(), Colour::Pink);
    EXPECT_TRUE(item.IsLocked());
    JellyData jelly;
    // The jelly record takes fields beyond the plain item's, and its list of two names becomes an
    // array of two sprites.
    ASSERT_TRUE(Codec<JellyData>::read(jelly, Json{{"shape", "mold1"}, {"shapeColorImage", "s"}, {"eatAnimationSprites", {"a", "b"}}}, ctx));
    EXPECT_EQ(jelly.GetShapeColorImage().name, "s");
    EXPECT_EQ(jelly.eatAnimationSprites->size(), 2u);
}

// A null frame array passed in is replaced by an empty one, so holders can ask for its size
// without a null check. A missing topping stays an empty sprite.
TEST(JellyHolderDataTest, AbsentEatFramesBecomeAnEmptyArray) {
    JellyHolderData d("j", "b", {}, nullptr);
    ASSERT_TRUE(d.eatAnimationSprites);
    EXPECT_EQ(d.eatAnimationSprites->size(), 0u);
    EXPECT_EQ(d.JellySprite.name, "j");
    EXPECT_FALSE(d.ToppingSprite);
}

// The record shares the caller's array and does not copy it: changing the second frame through
// `frames` shows up in the record too. Code that edits such an array therefore changes each record
// that holds it.
TEST(JellyHolderDataTest, KeepsTheSameArrayObject) {
    auto frames = std::make_shared<std::vector<Sprite>>(std::vector<Sprite>{"f0", "f1"});
    JellyHolderData d("j", "b", "t", frames);
    EXPECT_EQ(d.eatAnimationSprites.get(), frames.get());
    (*frames)[1] = "changed";
    EXPECT_EQ((*d.eatAnimationSprites)[1].name, "changed");
}

TEST(JellyHolderDataTest, IsEqualComparesTheThreeSpritesOnly) {
    // `a` has one eat frame and `b` has none, yet they are equal because the frames take no part
    // in the comparison.
    JellyHolderData a("j", "b", "t", std::make_shared<std::vector<Sprite>>(std::vector<Sprite>{"x"}));
    JellyHolderData b("j", "b", "t", nullptr);
    EXPECT_TRUE(a.IsEqual(&b));
    // Null is a valid argument, as a plain pointer and as a shared one, and is unequal to any
    // record.
    EXPECT_FALSE(a.IsEqual(static_cast<const JellyHolderData*>(nullptr)));
    EXPECT_FALSE(a.IsEqual(std::shared_ptr<JellyHolderData>()));
    // Two absent toppings count as the same, so records without one can still be equal.
    JellyHolderData noTopA("j", "b", {}, nullptr), noTopB("j", "b", {}, nullptr);
    EXPECT_TRUE(noTopA.IsEqual(&noTopB));
    JellyHolderData other("j", "b", "t2", nullptr);
    EXPECT_FALSE(a.IsEqual(&other));
}

// A default set holds empty lists, so a character without animations set up is a valid value.
TEST(CharacterAnimationSetTest, DefaultIsEmpty) {
    CharacterAnimationSet s;
    EXPECT_TRUE(s.idle.empty());
    EXPECT_TRUE(s.afterEatAnims.empty());
}
