// The workshop's step machine: the seven steps of making one jelly, each step's one-shot entry
// actions run from the frame loop, the bottom bar filled with item buttons from the scene's lists,
// and the finished jelly handed to the game manager.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "game/flow/ItemData.h"
#include "game/flow/JellyData.h"
#include "game/live/JellyHolder.h"
#include "game/live/RequestPopupJelly.h"
#include "scene/reflect_enum.h"

namespace jl {

class MakeJellyController : public Component, public WishMaker {
    JL_COMPONENT(MakeJellyController)
public:
    enum class ButtonStep : int { 选盘子 = 0, 选择瓶子 = 1, 倒入食材 = 2, 冷却 = 3, 水果 = 4, 装饰 = 5, 完成 = 6 };

    // The registered controller; when none is alive, the first active one in the loaded scenes, or a
    // new one on a new object named "MakeJellyController".
    static Ref<MakeJellyController> Instance();

    bool isCompelete = false;                            // = false // the finished jelly was handed over
    std::vector<std::shared_ptr<ItemData>> modleDatas;   // = {} // moulds of step 0, in bar order
    std::vector<std::shared_ptr<ItemData>> bottleDatas;  // = {} // bottles of step 1
    std::vector<std::shared_ptr<JellyData>> jellyDatas;  // = {} // one per shape and colour
    std::vector<std::shared_ptr<ItemData>> toppings;     // = {} // toppings of step 5
    ButtonStep currentStep = ButtonStep::选盘子;          // = 选盘子
    Ref<Object> bootmContent;    // = none // the bottom bar's content: parent of the item buttons
    Ref<Object> bootmTemplate;   // = none // one item button: a BottomButtonHandler and a "Lock" child
    Ref<Object> modeltarget;     // = none // shows the chosen mould
    Ref<Object> okButtom;        // = none // the OK button
    Ref<Object> bottleButon;     // = none // the big bottle button, also the bottle buttons' target
    Ref<Object> JellyWater;      // = none // the pouring stage
    Ref<Object> fan;             // = none // the fan stage
    Ref<JellyHolder> jellyHolder;  // = none // the tray holder showing the jelly being made
    Ref<Object> toppingTargert;  // = none // shows the chosen topping

    static constexpr size_t kFreeItems = 3;  // the first items of each bar need no unlocking

    // Free to pick: among the first kFreeItems of its list, or unlocked with coins (stored under the
    // name of its icon).
    bool isFree(const std::vector<std::shared_ptr<ItemData>>& list, size_t index) const;
    bool canMakeJelly(const Sprite& jelly) const override;
    bool canMakeTopping(const Sprite& topping) const override;

    void SetButtonStep(ButtonStep newStep);
    ButtonStep GetCurrentStep() const { return currentStep; }
    Sprite GetJelly(ItemData::ShapeType shape, ItemData::ColorType color);
    Sprite GetJellyImage(ItemData::ShapeType shape, ItemData::ColorType color);
    std::shared_ptr<JellyData> GetJellyData(ItemData::ShapeType shape, ItemData::ColorType color);
    void SetGetJelly(ItemData::ShapeType shape, ItemData::ColorType color);
    Sprite GetRandomJellyImage();
    Sprite GetRandomToppingShowImage();

    void onCreated() override;
    void onStart() override;
    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("hasGeneratedMolde", &MakeJellyController::hasGeneratedMolde)
            .readonly("hasGeneratedBottle", &MakeJellyController::hasGeneratedBottle)
            .readonly("hasdaoru", &MakeJellyController::hasdaoru)
            .readonly("hasExecuted", &MakeJellyController::hasExecuted)
            .readonly("putTopping", &MakeJellyController::putTopping)
            .field("isCompelete", &MakeJellyController::isCompelete)
            .staticProperty("_instance", [] { return registered(); })
            .field("modleDatas", &MakeJellyController::modleDatas)
            .field("bottleDatas", &MakeJellyController::bottleDatas)
            .field("jellyDatas", &MakeJellyController::jellyDatas)
            .field("toppings", &MakeJellyController::toppings)
            .field("currentStep", &MakeJellyController::currentStep)
            .field("bootmContent", &MakeJellyController::bootmContent)
            .field("bootmTemplate", &MakeJellyController::bootmTemplate)
            .field("modeltarget", &MakeJellyController::modeltarget)
            .field("okButtom", &MakeJellyController::okButtom)
            .field("bottleButon", &MakeJellyController::bottleButon)
            .field("JellyWater", &MakeJellyController::JellyWater)
            .field("fan", &MakeJellyController::fan)
            .field("jellyHolder", &MakeJellyController::jellyHolder)
            .field("toppingTargert", &MakeJellyController::toppingTargert)
            .staticProperty("Instance", [] { return Instance(); })
            .op("SetButtonStep", &MakeJellyController::SetButtonStep);
    }

private:
    static Ref<MakeJellyController> registered();
    void SetNextStep();
    void OnOkButtonClick();
    void OnBottleBtnButtonClick();
    void PickFirstFreeBottle();
    void GenerateObjectsFromCollection(const std::vector<std::shared_ptr<ItemData>>& items, Object* target,
                                       Object* templ, bool isBottle);
    void ClearBootmContent();
    Routine WaitScend();
    bool bottlePickedOnBar() const;  // a bottle of the bar picked in this round

    bool hasGeneratedMolde = false;   // = false // mould buttons generated
    bool hasGeneratedBottle = false;  // = false // bottle buttons generated
    bool hasdaoru = false;            // = false // cooling step's entry actions ran
    bool hasExecuted = false;         // = false // bottle step's entry actions ran
    bool putTopping = false;          // = false // decorate step's entry actions ran
    std::optional<ButtonStep> loggedStep;  // = none // the step last written to the log
};

JL_ENUM(MakeJellyController::ButtonStep, "选盘子", 0, "选择瓶子", 1, "倒入食材", 2, "冷却", 3, "水果", 4, "装饰", 5,
        "完成", 6)

}  // namespace jl
