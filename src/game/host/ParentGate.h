// The parental gate. Put on a button that leaves the game, calls the host or changes what is stored
// outside play, it keeps the button's click and first asks an adult: tap three numbers, given as
// words ("三、七、一"), on keys that show digits in a shuffled order. The numbers are drawn afresh
// each time. Only a clean tap answers: a press on a wrong key, a hold, or a press that slides off its
// key is a wrong try, and closes the gate. After three wrong tries in a row the gate rests for a
// minute of play: a guarded button then shows only a lock card. Someone who cannot read, tapping at
// random, so gets three tries a minute, each passing once in 729.
// With `confirm` set, the button then asks a second time before it acts. The button's handlers run
// only after that, all of them, in their usual order.
//
// The gate's panel is made by code on top of everything (a root object "ParentGate", kept above the
// scenes' own kept panels) and goes away when answered, closed, or when another scene loads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"

namespace jl {

class ParentGate : public Component, public ClickGuard {
    JL_COMPONENT(ParentGate)
public:
    bool askAdult = true;  // = true // the number check
    std::string confirm;   // = "" // a second question before acting (empty: none)

    bool holdClick(Button& button) override;
    // The labels of the keys to tap, in order, for the number question now shown ("371"); empty
    // when none is (no gate open, the second question, or the lock card). For tools that play the
    // adult's part.
    std::string expectedAnswer() const;

    template <class B>
    static void reflect(B& t) {
        t.field("askAdult", &ParentGate::askAdult).field("confirm", &ParentGate::confirm);
    }
};

// The panel: the number check, or the yes/no question.
class ParentGatePanel : public Component {
    JL_COMPONENT(ParentGatePanel)
public:
    static constexpr int kDigits = 3;
    static constexpr const char* kObjectName = "ParentGate";
    static constexpr int kTriesBeforeRest = 3;   // wrong tries in a row before the gate rests
    static constexpr double kRestSeconds = 60;   // engine time: it runs only while the game does
    static constexpr double kHoldSeconds = 0.5;  // a press this long is a hold (phones' long press)

    // Kept across openings and scenes for the run: closing the gate and asking again starts no fresh
    // count. A pass sets the count back; so does the end of a rest.
    static int wrongTries;      // = 0 // wrong tries since the last pass or rest
    static double restsUntil;   // = 0 // engine time until which the gate opens only its lock card

    std::vector<int> answer;  // the digits to tap, in order (1 .. 9, all different)
    int progress = 0;         // how many of them have been tapped
    bool confirming = false;  // the yes/no question rather than the numbers
    bool resting = false;     // the lock card: no question, any tap closes it

    // Opens the number check; `passed` runs once an adult has tapped the numbers. Null (and nothing
    // opened) while a gate is already open.
    static ParentGatePanel* ask(std::function<void()> passed);
    // Opens the yes/no question; `yes` runs on yes.
    static ParentGatePanel* askAgain(const std::string& question, std::function<void()> yes);
    static ParentGatePanel* current();  // the open panel, if any
    // The prompt for an answer: "请依次点按：三、七、一".
    static std::string promptFor(const std::vector<int>& digits);

    static bool isResting();
    void Key(int digit);  // a key was tapped cleanly
    void WrongTry();      // a press on a key that was not a clean tap
    void Yes();
    void Close();         // closes without acting

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("answer", &ParentGatePanel::answer)
            .readonly("progress", &ParentGatePanel::progress)
            .readonly("confirming", &ParentGatePanel::confirming)
            .readonly("resting", &ParentGatePanel::resting)
            .staticField("wrongTries", &ParentGatePanel::wrongTries)
            .staticField("restsUntil", &ParentGatePanel::restsUntil)
            .op("Close", &ParentGatePanel::Close);
    }

private:
    std::function<void()> then_;
    const void* scene_ = nullptr;  // the scene it was opened over
    static ParentGatePanel* make(std::function<void()> then);
    static ParentGatePanel* rest();
    void finish(bool act);
};

// A key of the number check. It answers on release, and only for a clean tap: released on the key,
// near where it went down, before a hold. Any other press on it is a wrong try.
class ParentGateKey : public Component, public PointerDownHandler, public PointerUpHandler {
    JL_COMPONENT(ParentGateKey)
public:
    int digit = 0;  // = 0

    void onPointerDown(PointerEvent& ev) override;
    void onPointerUp(PointerEvent& ev) override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("digit", &ParentGateKey::digit);
    }

private:
    double downAt_ = -1;  // engine time of the press; < 0: not pressed here
};

}  // namespace jl
