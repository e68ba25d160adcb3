// A tea shop built in code: the shop object with both components, the walking customer, the order
// bubble, the player's slots, the ingredient buttons and the cup.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "scene/reflect.h"
#include "game/teashop/CustomerController.h"
#include "game/teashop/PartTimeController.h"

namespace jl::test {

// Counts lines equal to the whole text; a line that merely contains it does not count.
inline int countLines(const LogCapture& log, std::string_view text) {
    int n = 0;
    for (auto& l : log.lines())
        if (l.text == text) ++n;
    return n;
}

// The raw pointers refer to objects and components made by `e`, so they must not be used after the
// fixture is gone. As the first member, the engine is also destroyed after the others.
struct TeaShop {
    Engine e;
    Object* canvas;
    Object* shopObj;
    PartTimeController* shop;
    CustomerController* walker;
    Object* figure;
    Object* counter;
    Object* bubble;
    Object* heart;
    Object* cup;
    Object* yes;
    Object* no;
    Object* finish;
    Object* tip;
    Text* tipText;
    Text* count;
    std::vector<Image*> slots, order;
    std::vector<Button*> buttons;

    // Walk of `walkIn` world units to the counter and `walkOut` more to the left edge, speed 2.
    explicit TeaShop(float walkIn = 2, float walkOut = 2, int customerKinds = 2) {
        // Reset before any object is created, so statics from an earlier test do not leak into the
        // scene. The fixed seed makes random draws repeat from run to run.
        resetStatics();
        Random::seed(7);
        Log::setOutputEnabled(false);  // a shop logs its count every frame
        canvas = e.createObject("Canvas");
        shopObj = e.createObject("Shop", canvas);
        // Both components are added before the objects they refer to exist. That works because the
        // constructor runs no frame: all references are filled in by the time start() ticks.
        shop = shopObj->addComponent<PartTimeController>();
        walker = shopObj->addComponent<CustomerController>();

        figure = e.createObject("Customer", canvas);
        figure->rect().setAnchoredPosition({walkIn, 50});
        Image* figureImage = figure->addComponent<Image>();
        counter = e.createObject("Counter", canvas);
        bubble = e.createObject("Bubble", canvas);
        bubble->setActive(false);
        Image* bubbleFace = e.createObject("Face", bubble)->addComponent<Image>();
        heart = e.createObject("HeartMask", canvas);
        heart->rect().setSize({40, 60});

        walker->customerObject = figure;
        walker->targetObject = counter;
        // With the defaults the figure is placed at x 2 and its exit at x -2, with the counter
        // left at its default position.
        walker->offScreenLeft = Vec3{-walkOut, 0, 0};
        walker->customerRequset = bubble;
        walker->heartMask = heart;
        walker->customerObjectImage = figureImage;
        walker->customerRequsetImage = bubbleFace;

        // Index i joins button i to sprite "tea" + i, which is what lets tapAll take the indices
        // that orderIndices returns. The slot and order images start with no sprite assigned here
        // and are only places to fill.
        for (int i = 0; i < 3; ++i) {
            Object* s = e.createObject("Slot" + std::to_string(i), canvas);
            s->setActive(false);
            slots.push_back(s->addComponent<Image>());
            Object* r = e.createObject("Order" + std::to_string(i), bubble);
            r->setActive(false);
            order.push_back(r->addComponent<Image>());
            Object* b = e.createObject("Ingredient" + std::to_string(i), canvas);
            b->addComponent<Image>();
            buttons.push_back(b->addComponent<Button>());
            shop->imageSlots.push_back(slots.back());
            shop->requestTeaSlots.push_back(order.back());
            shop->buttons.push_back(buttons.back());
            shop->sprites.push_back(Sprite("tea" + std::to_string(i)));
        }
        cup = e.createObject("Cup", canvas);
        cup->rect().setAnchoredPosition({0, 10});
        cup->addComponent<Image>();
        cup->addComponent<AlphaGroup>();
        yes = e.createObject("Yes", canvas);
        yes->setActive(false);
        no = e.createObject("No", canvas);
        no->setActive(false);
        finish = e.createObject("Finish", canvas);
        tip = e.createObject("Tip", canvas);
        tip->setActive(false);
        tipText = e.createObject("TipText", tip)->addComponent<Text>();
        count = e.createObject("Count", canvas)->addComponent<Text>();

        shop->cupOfBobaTea = cup;
        shop->yes = yes;
        shop->no = no;
        shop->finishPanel = finish;
        shop->tipGame = tip;
        shop->tipText = tipText;
        shop->currentCountText = count;
        for (int k = 0; k < customerKinds; ++k) {
            auto c = std::make_shared<Customer>();
            // named first: g++ 12 -O2 falsely warns on "text" + std::to_string(...) (-Wrestrict, GCC PR105651)
            std::string kind = std::to_string(k);
            // Each name is unique, such as "c1_e2" for kind 1 and expression 2, so a face read
            // back tells both the customer and the expression.
            for (int x = 0; x < 3; ++x) c->expressions.push_back(Sprite("c" + kind + "_e" + std::to_string(x)));
            shop->customers.push_back(c);
        }
    }
    ~TeaShop() {
        // Log output is a process-wide switch, so it must be turned back on or later tests would
        // run silent. The engine is still alive during this body.
        Log::setOutputEnabled(true);
        resetStatics();
    }

    // Reads through reflection by name, so the component must register that name with a bool
    // value; the result is dereferenced unchecked.
    bool field(const char* name) { return readField(*shop, name)->get<bool>(); }
    int slotIndex() { return readField(*shop, "slotIndex")->get<int>(); }
    bool canClick() { return field("canClick"); }
    Sprite figureFace() { return walker->customerObjectImage->sprite; }
    Sprite bubbleFace() { return walker->customerRequsetImage->sprite; }

    // Runs frames until pred holds; false when it does not within maxSeconds.
    bool runUntil(const std::function<bool()>& pred, double maxSeconds = 30) {
        // The limit is in engine time, not wall time. The condition is tested before the first
        // tick, so one that already holds costs no frame.
        double end = e.time() + maxSeconds;
        while (!pred()) {
            if (e.time() > end) return false;
            e.tick();
        }
        return true;
    }
    void start() { e.tick(); }  // the first frame: starts
    void activate() { shop->ActivatePartTimeController(); }
    // Takes the moment clicks are accepted as the sign that the order is ready.
    bool waitForOrder() {
        return runUntil([&] { return canClick(); });
    }
    // The order as ingredient indices, read from the bubble's slots.
    std::vector<int> orderIndices() {
        // Results follow slot order: tea2 then tea0 gives {2, 0}. A sprite that is none of the
        // three adds nothing, and whether a slot is active is not looked at.
        std::vector<int> out;
        for (Image* s : order)
            for (int i = 0; i < 3; ++i)
                if (s->sprite == shop->sprites[static_cast<size_t>(i)]) out.push_back(i);
        return out;
    }
    // Replaces only the pictures in the bubble. Pass at most three indices, each 0 to 2; slots
    // beyond the given length keep their sprite.
    void setOrder(std::vector<int> ix) {
        for (size_t i = 0; i < ix.size(); ++i) order[i]->sprite = shop->sprites[static_cast<size_t>(ix[i])];
    }
    // Invokes the listeners directly, without a pointer event or hit test, so what covers the
    // button does not matter.
    void tap(int i) { buttons[static_cast<size_t>(i)]->onClick.invoke(); }
    void tapAll(const std::vector<int>& ix) {
        // No frame runs between the taps, so they all fall at the same engine time.
        for (int i : ix) tap(i);
    }
    // Waits until the counter is cleared and the next visit can begin.
    bool waitForDeparture() {
        // Returns at once if the flag is already false, so call it only after the visit has set
        // it.
        return runUntil([&] { return !field("isCoroutineComplete"); });
    }
};

}  // namespace jl::test
