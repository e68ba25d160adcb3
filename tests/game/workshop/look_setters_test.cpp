// The skeleton look setters and the jelly picture lookup.
#include "game/flow/GameManager.h"
#include "game/workshop/JellyManager.h"
#include "game/workshop/SetBottle.h"
#include "game/workshop/SetModel.h"
#include "game/workshop/SetShapeAndColor.h"
#include "scene/reflect.h"
#include "support/workshop_build.h"

using namespace jl;

namespace {

// Each test writes a shape and colour into the game manager's shared choice, puts a setter on a
// skeleton view and ticks the engine, then reads back the skin name. The choice has to be in place
// before that tick, because the bottle setter reads it only once, while SetModel follows later
// changes too. The JellyManager test stands apart: it fills a picture list through reflection and
// checks which entry a lookup returns.
class LookSetterTest : public test::EngineTest {
protected:
    using Shape = ItemData::ShapeType;
    using Colour = ItemData::ColorType;
    GameManager* gm = nullptr;
    void SetUp() override { gm = with<GameManager>("Manager"); }
    void choose(Shape s, Colour c) {
        gm->jellyShapeClorItemData->Shape(s);
        gm->jellyShapeClorItemData->Color(c);
    }
    // The view is assigned after the component is added but before the caller ticks, so the setter
    // already has its view when its first frame runs.
    template <class T>
    SkeletonView* setterView() {
        SkeletonView* v = view("View");
        v->gameObject()->addComponent<T>()->skeletonView = v;
        return v;
    }
};

class SetBottleTest : public LookSetterTest {};

TEST_F(SetBottleTest, AppliesTheColourSkinOnceOrNothingForNone) {
    choose(Shape::None, Colour::Galaxy);
    SkeletonView* v = setterView<SetBottle>();
    e.tick();
    EXPECT_EQ(v->skinName(), "color/galaxy");
    EXPECT_TRUE(log.contains("成功应用皮肤: color/galaxy"));
    // Galaxy is already applied, so this later change to Pink must leave the skin alone.
    choose(Shape::None, Colour::Pink);
    e.tick();
    EXPECT_EQ(v->skinName(), "color/galaxy");
    choose(Shape::None, Colour::None);
    // Clearing here drops the galaxy messages, so the zero total below counts only what happens
    // with Colour::None.
    log.clear();
    SkeletonView* none = setterView<SetBottle>();
    e.tick();
    EXPECT_EQ(none->skinName(), "default");
    EXPECT_EQ(log.count(LogLevel::Info) + log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0);
}

TEST_F(SetBottleTest, SetSkinChecksViewAndName) {
    auto* s = with<SetBottle>("Loose");
    s->SetSkin("color/pink");
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    s->skeletonView = view("V");
    s->SetSkin("");
    EXPECT_TRUE(log.contains(LogLevel::Error, "皮肤名称不能为空！"));
}

class SetShapeAndColorTest : public LookSetterTest {};

TEST_F(SetShapeAndColorTest, AppliesShapeAndColourOrNothingWhenEitherIsNone) {
    struct Case { Shape s; Colour c; const char* skin; };
    for (Case c : {Case{Shape::mold2, Colour::Milk, "mold2/mold2-milk"}, Case{Shape::None, Colour::Milk, "default"},
                   Case{Shape::mold2, Colour::None, "default"}}) {
        choose(c.s, c.c);
        SkeletonView* v = setterView<SetShapeAndColor>();
        e.tick();
        EXPECT_EQ(v->skinName(), c.skin);
    }
}

class SetModelTest : public LookSetterTest {};

TEST_F(SetModelTest, FollowsTheShapeEveryFrameOnItsViewAndTheManagers) {
    // SetModel drives two views, so the manager's own object needs one as well; the last check
    // reads it through gm->skeletonView.
    gm->gameObject()->addComponent<SkeletonView>()->skeletonDataAsset = test::jellySkeleton();
    SkeletonView* v = setterView<SetModel>();
    e.tick();
    EXPECT_EQ(v->skinName(), "mold1/mold1");
    choose(Shape::mold3, Colour::None);
    e.tick();
    EXPECT_EQ(v->skinName(), "mold3/mold3");
    EXPECT_EQ(gm->skeletonView->skinName(), "mold3/mold3");
}

TEST(JellyManagerTest, LooksUpTheFirstMatchingPicture) {
    test::Fresh fresh;
    LogCapture lc;
    Engine e;
    auto* m = e.createObject("Jellies")->addComponent<JellyManager>();
    const FieldInfo* f = typeInfo("JellyManager")->field("jellyDatas");
    ASSERT_NE(f, nullptr);
    ReadContext ctx;
    // Both entries share the key mold2 and Pink, so only list order can decide between "first" and
    // "second".
    ASSERT_TRUE(f->set(m, Json::array({Json{{"shape", "mold2"}, {"color", "Pink"}, {"shapeColorImage", "first"}},
                                       Json{{"shape", "mold2"}, {"color", "Pink"}, {"shapeColorImage", "second"}}}),
                       ctx));
    EXPECT_EQ(m->GetJellyImage(ItemData::ShapeType::mold2, ItemData::ColorType::Pink).name, "first");
    EXPECT_FALSE(m->GetJellyImage(ItemData::ShapeType::mold1, ItemData::ColorType::Pink));
    EXPECT_TRUE(lc.contains(LogLevel::Warning, "没有找到匹配的 JellyData 图像！"));
}

}  // namespace
