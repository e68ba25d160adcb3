// A whole workshop made in code: the step machine with its four lists, the bottom bar and the item
// button template (with its "Lock" child), targets, OK and big bottle buttons, the pouring stage,
// the fan stage, the tray holder, the floating-panel controller and the game manager.
#pragma once

#include "game/flow/GameManager.h"
#include "game/live/DragAndDropImage.h"
#include "game/live/JellyHolder.h"
#include "game/panels/UIFloatController.h"
#include "game/workshop/BottomButtonHandler.h"
#include "game/workshop/FanAndFoodInteraction.h"
#include "game/workshop/FanBladeRotation.h"
#include "game/workshop/MakeJellyController.h"
#include "game/workshop/WaterPouringController.h"
#include "support/workshop_test_util.h"

namespace jl::test {

// Makes a new shared record on each call, so no two list entries share one. The callers below tell
// moulds apart by shape with Colour::None, bottles by colour with Shape::None, and toppings by
// icon and image, with None for both.
inline std::shared_ptr<ItemData> item(const char* icon, const char* show, ItemData::ShapeType s, ItemData::ColorType c) {
    auto d = std::make_shared<ItemData>();
    d->ItemIcon(icon);
    d->ShowImage(show);
    d->Shape(s);
    d->Color(c);
    return d;
}
// The frames come in by value and are moved into a vector of the record's own. When the caller
// gives none, the record holds an empty vector and not a null pointer, so code that reads the
// frame count needs no extra check.
inline std::shared_ptr<JellyData> jellyRecord(ItemData::ShapeType s, ItemData::ColorType c, const char* image,
                                              std::vector<Sprite> frames = {}) {
    auto d = std::make_shared<JellyData>();
    d->Shape(s);
    d->Color(c);
    d->jellyImage = image;
    d->eatAnimationSprites = std::make_shared<std::vector<Sprite>>(std::move(frames));
    return d;
}

// Fixture that gives each test its own engine and a workshop built in it before the test body
// runs. The base class makes the engine and resets the statics; this class adds the scene, the
// pointers into it and a few ways to act on it as a player would.
class WorkshopTest : public EngineTest {
protected:
    using Shape = ItemData::ShapeType;
    using Colour = ItemData::ColorType;
    using Step = MakeJellyController::ButtonStep;

    // Borrowed pointers into the engine's scene: null until build() fills them, and not deleted
    // here. They are valid only while the engine holds the objects, so a test that destroys one
    // must stop using its pointer.
    GameManager* gm = nullptr;
    MakeJellyController* mj = nullptr;
    UIFloatController* floats = nullptr;
    Object *bar = nullptr, *content = nullptr, *templ = nullptr, *mouldTarget = nullptr, *ok = nullptr;
    Object *bottleBtn = nullptr, *water = nullptr, *fanStage = nullptr, *holderObj = nullptr, *toppingTarget = nullptr;
    Object *fanObj = nullptr, *food = nullptr, *pourBtn = nullptr;
    JellyHolder* holder = nullptr;
    WaterPouringController* pour = nullptr;
    FanAndFoodInteraction* cooling = nullptr;
    Slider* slider = nullptr;

    void SetUp() override { build(); }

    // Builds from the outside in, because make() needs the parent's pointer: canvas, panel, then
    // the stages. The controller comes last since it refers to nearly everything made before it. A
    // fixture that needs another number of moulds can override SetUp() and pass the count.
    void build(int mouldCount = 3) {
        gm = with<GameManager>("Manager");
        gm->loadingPanel = make("Loading1");
        gm->loadingPanel2 = make("Loading2");
        Object* canvas = make("Canvas", nullptr, {0, 0}, {1920, 1080});
        Object* panel = make("Workshop", canvas, {0, 0}, {1920, 1080});
        floats = with<UIFloatController>("Floats", panel);
        bar = make("Bar", panel, {0, -400}, {1600, 200});
        floats->uiElement = bar;
        content = make("Content", bar);
        Object* templates = make("Templates", canvas);
        // Only the parent is switched off; the template's own flag is left alone. A copy placed
        // under another parent therefore does not inherit an off flag from the template itself.
        templates->setActive(false);
        templ = make("ItemButton", templates, {0, 0}, {120, 120});
        auto* handler = templ->addComponent<BottomButtonHandler>();
        // The Button sits on the same object as the handler, since click() looks for it with
        // getComponent on the object it is given.
        handler->button = templ->addComponent<Button>();
        templ->addComponent<Image>();
        handler->modleImage = make("Icon", templ)->addComponent<Image>();
        Object* bottleIcon = make("BottleIcon", templ);
        handler->bottleImage = bottleIcon->addComponent<Image>();
        bottleIcon->setActive(false);
        make("Lock", templ)->setActive(false);
        mouldTarget = make("MouldTarget", panel, {0, 200});
        mouldTarget->addComponent<Image>();
        mouldTarget->setActive(false);
        ok = make("OK", panel, {800, -450}, {160, 80});
        ok->addComponent<Image>();
        ok->addComponent<Button>();
        ok->setActive(false);
        bottleBtn = make("BigBottle", panel, {-600, 0}, {200, 300});
        bottleBtn->addComponent<Image>();
        bottleBtn->addComponent<Button>();
        bottleBtn->setActive(false);
        water = make("JellyWater", panel);
        pour = water->addComponent<WaterPouringController>();
        pourBtn = make("Pour", water, {0, -300}, {160, 80});
        pour->pourButton = pourBtn->addComponent<Button>();
        pour->Bottle = make("Bottle", water);
        pour->Bottle->setActive(false);
        pour->sleleton = make("PourAnim", water);
        pour->sleleton->setActive(false);
        // The stage is switched off after its children are made and wired, as the fan stage and
        // the holder are below. The tests begin with all three hidden.
        water->setActive(false);
        fanStage = make("FanStage", panel);
        food = make("Food", fanStage, {0, 0}, {200, 200});
        // Fan and food are both 200 wide with centres 500 apart, which leaves a gap of 300. They
        // do not touch until a test moves the fan.
        fanObj = make("Fan", fanStage, {-500, 0}, {200, 200});
        auto* blade = fanObj->addComponent<FanBladeRotation>();
        blade->fanBlade = make("Blade", fanObj);
        fanObj->addComponent<DragAndDropImage>();
        cooling = with<FanAndFoodInteraction>("Cooling", fanStage);
        cooling->fanTransform = fanObj;
        cooling->foodTransform = food;
        Object* sliderObj = make("CoolingBar", fanStage);
        slider = sliderObj->addComponent<Slider>();
        sliderObj->setActive(false);
        cooling->coolingSlider = slider;
        holderObj = make("Holder", panel);
        holder = holderObj->addComponent<JellyHolder>();
        holder->Jelly = make("Jelly", holderObj)->addComponent<Image>();
        holder->Blink = make("Blink", holderObj)->addComponent<Image>();
        holder->Blink->sprite = "blink";
        toppingTarget = make("Topping", holderObj);
        holder->Topping = toppingTarget->addComponent<Image>();
        toppingTarget->setActive(false);
        holder->JellyMolde = make("Mould", holderObj, {0, 300}, {200, 200});
        holder->targetObject = make("MouldSpot", holderObj, {0, 50});
        holder->skeleton = make("JellySkeleton", holderObj);
        holderObj->setActive(false);
        cooling->jellyHolder = holderObj;
        fanStage->setActive(false);

        Object* ctrlObj = make("Controller", panel);
        // Switched off before the component is added and on again as the last step of build(), so
        // that whatever the controller does on activation finds its lists, targets and template
        // already set. A new field must be assigned between these two calls.
        ctrlObj->setActive(false);
        mj = ctrlObj->addComponent<MakeJellyController>();
        // Mould i gets the shape with value i + 1 and names with the same number: i = 1 gives
        // "m2", "mshow2" and shape value 2. A count of 0 leaves the list empty, and the count must
        // not pass the last shape value.
        for (int i = 0; i < mouldCount; ++i) {
            // named first: g++ 12 -O2 falsely warns on "text" + std::to_string(...) (-Wrestrict, GCC PR105651)
            std::string n = std::to_string(i + 1);
            mj->modleDatas.push_back(item(("m" + n).c_str(), ("mshow" + n).c_str(), static_cast<Shape>(i + 1),
                                          Colour::None));
        }
        mj->bottleDatas = {item("pinkIcon", "", Shape::None, Colour::Pink), item("milkIcon", "", Shape::None, Colour::Milk)};
        mj->toppings = {item("t1", "t1show", Shape::None, Colour::None), item("t2", "t2show", Shape::None, Colour::None)};
        // Only mold2 has finished jellies, one per bottle colour, so other shapes find no match in
        // this list. Pink carries four eating frames and Milk an empty list, which gives tests
        // both cases.
        mj->jellyDatas = {jellyRecord(Shape::mold2, Colour::Pink, "pink2", {"e0", "e1", "e2", "e3"}),
                          jellyRecord(Shape::mold2, Colour::Milk, "milk2")};
        mj->bootmContent = content;
        mj->bootmTemplate = templ;
        mj->modeltarget = mouldTarget;
        mj->okButtom = ok;
        mj->bottleButon = bottleBtn;
        mj->JellyWater = water;
        mj->fan = fanStage;
        mj->jellyHolder = holder;
        mj->toppingTargert = toppingTarget;
        ctrlObj->setActive(true);
    }

    // Gives null when there is no child at i or when the child has no handler. The index counts
    // children in the order of the content object, destroyed ones still listed included.
    BottomButtonHandler* button(int i) {
        Object* b = content->child(i);
        return b ? b->getComponent<BottomButtonHandler>() : nullptr;
    }
    // Fires the click event directly, without the pointer queue or a hit test, so it works on
    // hidden buttons too. The object must exist and carry a Button.
    void click(Object* o) { o->getComponent<Button>()->onClick.invoke(); }
    void pick(int i) { click(content->child(i)); }
    // Skips children that are marked destroyed but still listed under the content object, so the
    // result can be lower than childCount(): three children with one destroyed count as 2.
    int liveButtons() const {
        int n = 0;
        for (int i = 0; i < content->childCount(); ++i)
            if (!content->child(i)->isDestroyed()) ++n;
        return n;
    }
    // Holds the pointer on the fan and drags it over the food's corner.
    void grabFanOverFood() {
        // The press lands on the fan's own position and gets a tick of its own, so it is handled
        // before the move. Around (-150, -150) a 200 wide fan spans -250 to -50 on both axes and
        // covers the food, -100 to 100, by a 50 by 50 corner. No release is queued, so the pointer
        // is still down on return.
        e.input().queuePointerDown(fanObj->rect().worldPosition().xy(), fanObj);
        e.tick();
        e.input().queuePointerMove({-150, -150});
        e.tick();
    }
};

}  // namespace jl::test
