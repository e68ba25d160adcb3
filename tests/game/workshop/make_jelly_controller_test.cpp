// The workshop step machine: per-frame step actions, the bar's item buttons and their locks, the
// OK and big bottle buttons, jelly lookups and the hand-over of the finished jelly.
#include "engine/random.h"
#include "scene/reflect.h"
#include "support/workshop_build.h"

using namespace jl;

namespace {

// Drives the workshop's step machine through its buttons or by setting the step directly, then
// lets frames run and looks at the bar, the stages, the log and the jelly record. The controller
// acts on its current step in each tick: some actions happen once on entering a step, others
// repeat every frame, and several tests exist to tell the two apart. The bar is filled on the
// first tick, so lists and templates must be changed before it. Item buttons start a frame after
// they are made, which is why tests that pick an item run two frames first.
class MakeJellyControllerTest : public test::WorkshopTest {};

TEST_F(MakeJellyControllerTest, StepZeroFillsTheBarOnceAndLogsEachStepOnceNotEveryFrame) {
    e.tick();
    EXPECT_EQ(content->childCount(), 3);
    EXPECT_EQ(button(0)->getComponent<Image>() != nullptr, true);
    // Step 0 is still current in these frames, so a fill that was not remembered would add three
    // more buttons each time.
    e.runFrames(3);
    EXPECT_EQ(content->childCount(), 3);
    EXPECT_EQ(countLines("当前步骤: 选盘子"), 1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(content->child(i)->findChild("Lock")->activeSelf());
    mj->SetButtonStep(MakeJellyController::ButtonStep::水果);
    e.runFrames(3);
    EXPECT_EQ(countLines("当前步骤: 水果"), 1);
    mj->SetButtonStep(MakeJellyController::ButtonStep::选盘子);
    e.runFrames(2);
    // The log is not cleared in between, so 2 is one line for each entry into the step, however
    // many frames it lasted.
    EXPECT_EQ(countLines("当前步骤: 选盘子"), 2);  // back to it: logged again
}

// The game scene nests the workshop: asking to keep it would only warn at every load.
TEST(MakeJellyControllerNested, ANestedControllerStaysInItsSceneWithoutAWarning) {
    test::Fresh fresh;
    LogCapture lc;
    Engine en;
    Object* canvas = en.createObject("Canvas");
    Object* o = en.createObject("Workshop", canvas);
    o->addComponent<MakeJellyController>();
    en.tick();
    EXPECT_FALSE(lc.contains("keepAcrossLoads")) ;
    EXPECT_EQ(o->parent(), canvas);
}

TEST_F(MakeJellyControllerTest, TheFourthItemAndLaterShowTheirLock) {
    // Added before the first tick, which copies one button per entry. With three items already in
    // the list these get indices 3 and 4, the first two that carry a lock.
    mj->modleDatas.push_back(test::item("m4", "s4", Shape::mold4, Colour::None));
    mj->modleDatas.push_back(test::item("m5", "s5", Shape::mold5, Colour::None));
    e.tick();
    ASSERT_EQ(content->childCount(), 5);
    std::vector<bool> locks;
    for (int i = 0; i < 5; ++i) locks.push_back(content->child(i)->findChild("Lock")->activeSelf());
    EXPECT_EQ(locks, (std::vector<bool>{false, false, false, true, true}));
}

TEST_F(MakeJellyControllerTest, EmptyListOrMissingTemplateWarnsAndGeneratesNothing) {
    // Each case lacks just one of the two things the bar needs, so both halves of the guard are
    // tried separately.
    struct Case { bool emptyList; bool noTemplate; };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        test::Fresh fresh;
        LogCapture lc;
        Engine en;
        Object* content = en.createObject("Content");
        Object* o = en.createObject("Controller");
        // Inactive while its fields are filled in, so that the controller does not start with half
        // of them set.
        o->setActive(false);
        auto* m = o->addComponent<MakeJellyController>();
        m->bootmContent = content;
        if (!c.emptyList) m->modleDatas.push_back(test::item("a", "b", Shape::mold1, Colour::None));
        if (!c.noTemplate) m->bootmTemplate = en.createObject("T");
        o->setActive(true);
        en.runFrames(2);
        EXPECT_EQ(content->childCount(), 0);
        // Two frames but one warning: the attempt counts as done even though nothing was made, as
        // the flag below shows. Filling the list later would therefore not fill the bar.
        EXPECT_EQ(lc.count(LogLevel::Warning), 1);
        EXPECT_TRUE(lc.contains("预制体或集合为空，无法生成物体！"));
        EXPECT_EQ(readField(*m, "hasGeneratedMolde").value(), true);
    }
}

TEST_F(MakeJellyControllerTest, TemplateWithoutHandlerWarnsAndTheCopyStays) {
    Object* plain = make("Plain");
    // The copy is made before its handler is looked for, so a template without one still leaves
    // three children, each with its own warning.
    mj->bootmTemplate = plain;
    e.tick();
    EXPECT_EQ(content->childCount(), 3);
    EXPECT_EQ(countLines("没有找到 BottomButtonHandler 组件！"), 3);
}

TEST_F(MakeJellyControllerTest, AnAbsentListEntryFaultsOnlyItsOwnButton) {
    // The middle entry is missing so that buttons on both sides can be checked: the error must not
    // stop the loop before the third button gets its picture.
    mj->modleDatas[1] = nullptr;
    e.tick();
    ASSERT_EQ(content->childCount(), 3);
    EXPECT_TRUE(log.contains(LogLevel::Error, "itemData is not set"));
    EXPECT_EQ(button(0)->modleImage->sprite.name, "m1");
    EXPECT_EQ(button(2)->modleImage->sprite.name, "m3");
}

TEST_F(MakeJellyControllerTest, OkAdvancesOnceAndHidesItself) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    EXPECT_TRUE(ok->activeSelf());
    // Press and release are queued together and handled in one tick, which must move the step by
    // exactly one.
    e.input().queuePointerDown(ok->rect().worldPosition().xy(), ok);
    e.input().queuePointerUp(ok->rect().worldPosition().xy());
    e.tick();
    EXPECT_EQ(mj->currentStep, Step::选择瓶子);
    EXPECT_FALSE(ok->activeSelf());
    EXPECT_TRUE(log.contains("步骤更新: 选盘子 -> 选择瓶子"));
    // A second press cannot reach the hidden button.
    e.input().queuePointerDown(ok->rect().worldPosition().xy());
    e.input().queuePointerUp(ok->rect().worldPosition().xy());
    e.tick();
    EXPECT_EQ(mj->currentStep, Step::选择瓶子);
}

TEST_F(MakeJellyControllerTest, BottleStepFloatsTheBarDownThenBackWithBottlesThenShowsTheBigBottle) {
    e.runFrames(2);  // the bar's buttons start the frame after they are made
    pick(1);
    click(ok);
    // All later times count from this moment. The bar is gone at 0.5 s, back with the bottles at
    // 1.5 s, and the big bottle shows at 2.5 s.
    double t0 = e.time();
    e.tick();  // step 1's entry actions
    EXPECT_TRUE(bar->activeSelf());
    // Waits for what is left, not for a fixed time, because the tick above has already used a
    // frame: 0.5 - 0.0167 is about 0.483 s. The extra 1e-4 keeps rounding from stopping just short
    // of the mark.
    e.runSeconds(0.5 - (e.time() - t0) + 1e-4);
    EXPECT_FALSE(bar->activeSelf());
    e.runSeconds(1.5 - (e.time() - t0) + 1e-4);
    EXPECT_TRUE(bar->activeSelf());
    e.tick();  // the mould buttons' destroy took effect at the end of the frame
    EXPECT_EQ(liveButtons(), 2);
    // Moulds and bottles share one button template; a bottle shows its bottleImage and hides the
    // mould's picture.
    EXPECT_TRUE(button(0)->bottleImage->gameObject()->activeSelf());
    EXPECT_FALSE(button(0)->modleImage->gameObject()->activeSelf());
    EXPECT_EQ(button(0)->bottleImage->sprite.name, "pinkIcon");
    EXPECT_FALSE(bottleBtn->activeSelf());
    e.runSeconds(2.5 - (e.time() - t0) + 1e-4);
    EXPECT_TRUE(bottleBtn->activeSelf());
    click(bottleBtn);
    EXPECT_FALSE(bottleBtn->activeSelf());
    EXPECT_TRUE(water->activeSelf());
}

TEST_F(MakeJellyControllerTest, StepTwoReactivatesThePouringStageEveryFrame) {
    e.tick();
    mj->SetButtonStep(Step::倒入食材);
    EXPECT_TRUE(log.contains("当前步骤已更改为: 倒入食材"));
    e.tick();
    EXPECT_TRUE(water->activeSelf());
    // Switching the stage off by hand lasts until the next tick, because this step turns it on in
    // every frame. To keep it hidden, change the step first, as cooling does.
    water->setActive(false);
    e.tick();
    EXPECT_TRUE(water->activeSelf());
}

TEST_F(MakeJellyControllerTest, CoolingStepHidesPouringShowsFanAndFloatsTheBarDown) {
    e.tick();
    // Shown by hand, since the pouring step was skipped and there would be nothing to hide.
    water->setActive(true);
    mj->SetButtonStep(Step::冷却);
    e.tick();
    EXPECT_FALSE(water->activeSelf());
    EXPECT_TRUE(fanStage->activeSelf());
    e.runSeconds(0.6);
    EXPECT_FALSE(bar->activeSelf());
}

TEST_F(MakeJellyControllerTest, NextStepTableAndUnknownStepWarning) {
    e.tick();
    const char* lines[] = {"步骤更新: 选盘子 -> 选择瓶子", "步骤更新: 选择瓶子 -> 倒入食材", "步骤更新: 倒入食材 -> 冷却",
                           "步骤更新: 冷却 -> 水果", "步骤更新: 水果 -> 装饰", "步骤更新: 装饰 -> 完成 (回到第一步)"};
    for (int s = 0; s < 6; ++s) {
        // Each click hides the OK button, so it has to be shown again before the next one can
        // count.
        ok->setActive(true);
        click(ok);
        // The steps are numbered in playing order, so click s must lead to step s + 1. The sixth
        // click, s = 5, lands on 完成, which is 6; one more click only warns and leaves the step
        // there.
        EXPECT_EQ(static_cast<int>(mj->currentStep), s + 1);
        EXPECT_TRUE(log.contains(lines[s])) << s;
    }
    ok->setActive(true);
    click(ok);
    EXPECT_EQ(mj->currentStep, Step::完成);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "未知步骤！"));
}

TEST_F(MakeJellyControllerTest, LookupsTakeTheFirstMatchAndWarnOtherwise) {
    // A second record with the same shape and colour, added at the end. The lookups must keep
    // returning the first, so the order of the list decides between duplicates.
    mj->jellyDatas.push_back(test::jellyRecord(Shape::mold2, Colour::Pink, "second"));
    mj->jellyDatas[0]->setShapeColorImage("pinkPicture");
    EXPECT_EQ(mj->GetJelly(Shape::mold2, Colour::Pink).name, "pink2");
    EXPECT_EQ(mj->GetJellyImage(Shape::mold2, Colour::Pink).name, "pinkPicture");
    EXPECT_EQ(mj->GetJellyData(Shape::mold2, Colour::Pink), mj->jellyDatas[0]);
    EXPECT_FALSE(mj->GetJelly(Shape::mold5, Colour::Pink));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "没有找到匹配的 JellyData 图像！"));
    EXPECT_EQ(mj->GetJellyData(Shape::mold5, Colour::Pink), nullptr);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "没有找到匹配的 JellyData 对象！"));
}

TEST_F(MakeJellyControllerTest, SetGetJellySharesTheEatFramesOrBlanksTheJelly) {
    holder->Jelly->sprite = "old";
    // No record has this shape without a colour, so the old picture is blanked and not left
    // standing for the wrong jelly.
    mj->SetGetJelly(Shape::mold2, Colour::None);
    EXPECT_FALSE(holder->Jelly->sprite);
    EXPECT_TRUE(log.contains(LogLevel::Error, "GetJellyData 返回为 null，形状: mold2, 颜色: None"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "jellyData 为 null，无法赋值 eatAnimationSprites。"));
    mj->SetGetJelly(Shape::mold2, Colour::Pink);
    EXPECT_EQ(holder->Jelly->sprite.name, "pink2");
    // Compares the pointers, not the contents: holder and list share one set of eating frames, so
    // a change through either is seen by both.
    EXPECT_EQ(holder->jellyData->eatAnimationSprites.get(), mj->jellyDatas[0]->eatAnimationSprites.get());
    EXPECT_TRUE(log.contains("GetJellyData 返回有效数据，形状: mold2, 颜色: Pink"));
    EXPECT_TRUE(log.contains("eatAnimationSprites 数组长度: 4"));
    EXPECT_TRUE(log.contains("成功赋值 eatAnimationSprites。"));
    mj->jellyHolder = nullptr;
    mj->SetGetJelly(Shape::mold2, Colour::Pink);
    EXPECT_TRUE(log.contains(LogLevel::Error, "jellyHolder 或 jellyHolder.jellyData 为 null，无法赋值 eatAnimationSprites。"));
}

TEST_F(MakeJellyControllerTest, DoneStepHandsTheHoldersNewRecordToTheGameManagerOnce) {
    e.tick();
    mj->SetGetJelly(Shape::mold2, Colour::Pink);
    // Put on the holder by hand; the finished record takes its topping from what the holder shows
    // at that moment.
    holder->Topping->sprite = "t1show";
    mj->SetButtonStep(Step::完成);
    e.tick();
    EXPECT_TRUE(mj->isCompelete);
    ASSERT_EQ(gm->jellyData, holder->jellyData);
    EXPECT_EQ(gm->jellyData->JellySprite.name, "pink2");
    EXPECT_EQ(gm->jellyData->BlinkSprite.name, "blink");
    EXPECT_EQ(gm->jellyData->ToppingSprite.name, "t1show");
    EXPECT_EQ(gm->jellyData->eatAnimationSprites->size(), 4u);
    auto handed = gm->jellyData;
    e.tick();
    // The step is still 完成 in this frame, so an unchanged pointer shows that the record is not
    // built and handed over again.
    EXPECT_EQ(gm->jellyData, handed);
}

TEST_F(MakeJellyControllerTest, RandomPicturesAndTheirEmptyListWarnings) {
    // A fixed seed makes the draws repeatable. They are checked for coming from the lists, not for
    // how often each picture appears.
    Random::seed(3);
    for (int i = 0; i < 10; ++i) {
        std::string j = mj->GetRandomJellyImage().name;
        EXPECT_TRUE(j == "pink2" || j == "milk2") << j;
        std::string t = mj->GetRandomToppingShowImage().name;
        EXPECT_TRUE(t == "t1show" || t == "t2show") << t;
    }
    mj->jellyDatas.clear();
    mj->toppings.clear();
    EXPECT_FALSE(mj->GetRandomJellyImage());
    EXPECT_FALSE(mj->GetRandomToppingShowImage());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "jellyDatas list is empty!"));
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Toppings list is empty!"));
}

TEST_F(MakeJellyControllerTest, InstanceRegistersTheFirstAndADuplicateRemovesItself) {
    EXPECT_EQ(MakeJellyController::Instance().get(), mj);
    // A Ref turns false once its object is destroyed, so it can be tested after the tick, where a
    // plain pointer would dangle.
    Ref<Object> dup = make("Dup", content->parent());
    dup->addComponent<MakeJellyController>();
    e.tick();
    EXPECT_FALSE(dup);
    EXPECT_EQ(MakeJellyController::Instance().get(), mj);
}

TEST(MakeJellyControllerInstanceTest, CreatesOneNamedAfterTheClassWhenNoneExists) {
    test::Fresh fresh;
    Engine e;
    Ref<MakeJellyController> made = MakeJellyController::Instance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gameObject()->name(), "MakeJellyController");
    // The second call must find the controller made by the first and not create another.
    EXPECT_EQ(MakeJellyController::Instance().get(), made.get());
}

}  // namespace
