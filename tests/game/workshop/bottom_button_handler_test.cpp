// Item buttons: the running choice shared by all buttons and the game manager, what a mould, bottle
// and topping pick shows, the OK button's handlers, and the small image helpers.
#include "game/workshop/ButtonImage.h"
#include "game/workshop/ImageClickHandler.h"
#include "support/workshop_build.h"

using namespace jl;

namespace {

class BottomButtonHandlerTest : public test::WorkshopTest {};

TEST_F(BottomButtonHandlerTest, MouldPickRecordsTheShapeSharesTheChoiceAndShowsTheMould) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    auto choice = BottomButtonHandler::itemDataShapeClor();
    EXPECT_EQ(choice->Shape(), Shape::mold2);
    EXPECT_EQ(choice->Color(), Colour::None);
    EXPECT_EQ(gm->jellyShapeClorItemData, choice);
    EXPECT_TRUE(mouldTarget->activeSelf());
    EXPECT_EQ(mouldTarget->getComponent<Image>()->sprite.name, "mshow2");
    EXPECT_TRUE(ok->activeSelf());
    EXPECT_FALSE(holder->Jelly->sprite);  // no colourless jelly of mould 2
    EXPECT_TRUE(log.contains("记录的形状: mold2, 记录的颜色: None"));
    EXPECT_TRUE(log.contains("当前记录的形状: mold2, 颜色: None"));
}

TEST_F(BottomButtonHandlerTest, BottlePickAddsTheColourShowsThePinkJellyAndHidesOk) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    click(ok);
    e.runSeconds(2.6);
    bool bigBottle = bottleBtn->activeSelf();
    pick(0);
    auto choice = BottomButtonHandler::itemDataShapeClor();
    EXPECT_EQ(choice->Shape(), Shape::mold2);
    EXPECT_EQ(choice->Color(), Colour::Pink);
    EXPECT_EQ(holder->Jelly->sprite.name, "pink2");
    EXPECT_FALSE(ok->activeSelf());
    EXPECT_EQ(bottleBtn->activeSelf(), bigBottle);
    EXPECT_FALSE(bottleBtn->getComponent<Image>()->sprite);  // nothing is shown on the big bottle
}

TEST_F(BottomButtonHandlerTest, ToppingKeepsTheChoiceAndShowsItsPicture) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    mj->SetButtonStep(Step::装饰);
    e.tick();
    e.tick();
    bar->setActive(true);  // the holder's third tap would float it up
    e.tick();
    ok->setActive(false);
    pick(0);
    EXPECT_EQ(BottomButtonHandler::itemDataShapeClor()->Shape(), Shape::mold2);
    EXPECT_TRUE(toppingTarget->activeSelf());
    EXPECT_EQ(holder->Topping->sprite.name, "t1show");
    EXPECT_TRUE(ok->activeSelf());
}

TEST_F(BottomButtonHandlerTest, ASecondMouldReplacesShapeAndPicture) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    pick(2);
    EXPECT_EQ(BottomButtonHandler::itemDataShapeClor()->Shape(), Shape::mold3);
    EXPECT_EQ(mouldTarget->getComponent<Image>()->sprite.name, "mshow3");
}

TEST_F(BottomButtonHandlerTest, OkHandlersOfClearedButtonsAreDroppedNotCalled) {
    e.runFrames(2);
    Button* okButton = ok->getComponent<Button>();
    EXPECT_EQ(okButton->onClick.listenerCount(), 4);  // the workshop's own and one per mould button
    pick(1);
    click(ok);
    e.runSeconds(1.6);  // the mould buttons are cleared, the bottle buttons made
    e.tick();
    log.clear();
    ok->setActive(true);
    click(ok);
    EXPECT_EQ(countLines("Ok 按钮被点击，执行下一步操作。"), 2);  // the two bottle buttons only
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

TEST_F(BottomButtonHandlerTest, TheRunningChoiceOutlivesTheSceneUntilStaticsAreReset) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    auto choice = BottomButtonHandler::itemDataShapeClor();
    {
        Engine second;  // a later scene of the same run
        EXPECT_EQ(BottomButtonHandler::itemDataShapeClor(), choice);
    }
    resetStatics();
    EXPECT_NE(BottomButtonHandler::itemDataShapeClor(), choice);
    EXPECT_EQ(BottomButtonHandler::itemDataShapeClor()->Shape(), Shape::None);
}

TEST_F(BottomButtonHandlerTest, SetupWarningsAndStartWarnings) {
    Object* o = make("Loose");
    o->setActive(false);
    auto* h = o->addComponent<BottomButtonHandler>();
    h->modleImage = make("I", o)->addComponent<Image>();
    h->Setup(test::item("i", "s", Shape::mold1, Colour::None), nullptr, nullptr, false);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "目标对象为 null！"));
    o->setActive(true);
    e.tick();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "按钮没有赋值！"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Ok 按钮未赋值！"));
    Object* o2 = make("Loose2");
    o2->setActive(false);
    auto* h2 = o2->addComponent<BottomButtonHandler>();
    h2->modleImage = make("I", o2)->addComponent<Image>();
    h2->button = o2->addComponent<Button>();
    Object* plainOk = make("PlainOk");
    h2->Setup(test::item("i", "s", Shape::mold1, Colour::None), nullptr, plainOk, false);
    o2->setActive(true);
    e.tick();
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Ok 按钮没有 Button 组件！"));
    click(o2);  // no target: warning, the OK button stays shown
    EXPECT_TRUE(log.contains(LogLevel::Warning, "目标对象为 null，无法更新图像！"));
    EXPECT_TRUE(plainOk->activeSelf());
}

TEST(ButtonImageTest, CopiesTheIconsSpriteOnceOrWarns) {
    test::Fresh fresh;
    LogCapture lc;
    Engine e;
    Object* icon = e.createObject("Icon");
    icon->addComponent<Image>()->sprite = "star";
    Object* o = e.createObject("Button");
    auto* own = o->addComponent<Image>();
    o->addComponent<ButtonImage>()->ImageIcon = icon;
    e.createObject("NoIcon")->addComponent<ButtonImage>();
    Object* noImage = e.createObject("NoImage");
    noImage->addComponent<ButtonImage>()->ImageIcon = icon;
    e.tick();
    EXPECT_EQ(own->sprite.name, "star");
    icon->getComponent<Image>()->sprite = "moon";
    e.tick();
    EXPECT_EQ(own->sprite.name, "star");
    EXPECT_TRUE(lc.contains(LogLevel::Warning, "ImageIcon 未赋值！"));
    EXPECT_TRUE(lc.contains(LogLevel::Warning, "ImageIcon 或当前对象的 Image 组件未找到！"));
}

TEST(ImageClickHandlerTest, PressSwapsTheTargetSprite) {
    test::Fresh fresh;
    Engine e;
    auto* target = e.createObject("Target")->addComponent<Image>();
    Object* o = e.createObject("Button");
    auto* b = o->addComponent<Button>();
    auto* h = o->addComponent<ImageClickHandler>();
    h->targetImage = target;
    h->newSprite = "new";
    e.tick();
    b->onClick.invoke();
    EXPECT_EQ(target->sprite.name, "new");
}

}  // namespace
