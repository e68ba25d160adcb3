// The parental gate. Put on a button that leaves the game, calls the host or changes what is stored
// outside play, it keeps the button's click and first asks an adult two sums: a product of two
// numbers from 3 to 9 ("7 × 3 = ?"), typed on a keypad and sent with "=". A pre-reader cannot read
// it, and an early reader who reads digits finds no key to copy. The numbers are drawn afresh each
// time. Only a clean tap counts: a press that is held, or slides off its key, is a wrong try, and
// so are a wrong answer and a third digit. A wrong try closes the gate and shows, in words and with
// a picture, that this is for grown-ups. After three wrong tries in a row the gate rests for a
// minute of play: a guarded button then shows only that card, with a lock.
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
    // The labels of the keys to tap, in order, for the sum now shown ("21=": one key a character);
    // empty when none is (no gate open, the second question, or the card). For tools that play
    // the adult's part.
    std::string expectedAnswer() const;

    template <class B>
    static void reflect(B& t) {
        t.field("askAdult", &ParentGate::askAdult).field("confirm", &ParentGate::confirm);
    }
};

// The panel: the sums, the yes/no question, or the card that says it is for grown-ups.
class ParentGatePanel : public Component {
    JL_COMPONENT(ParentGatePanel)
public:
    static constexpr int kQuestions = 2;           // sums to answer in one opening
    static constexpr int kLowest = 3, kHighest = 9;  // the factors' range
    static constexpr int kMaxDigits = 2;           // 9 .. 81
    static constexpr const char* kSend = "=";      // the key that sends the answer
    static constexpr const char* kObjectName = "ParentGate";
    static constexpr int kTriesBeforeRest = 3;   // wrong tries in a row before the gate rests
    static constexpr double kRestSeconds = 60;   // engine time: it runs only while the game does
    static constexpr double kHoldSeconds = 0.5;  // a press this long is a hold (phones' long press)

    // Kept across openings and scenes for the run: closing the gate and asking again starts no fresh
    // count. A pass sets the count back; so does the end of a rest.
    static int wrongTries;      // = 0 // wrong tries since the last pass or rest
    static double restsUntil;   // = 0 // engine time until which the gate opens only its card

    std::vector<int> factors;  // the sum shown: {7, 3}
    std::vector<int> answer;   // its digits, to type in order: {2, 1}
    std::vector<int> typed;    // the digits typed so far
    int progress = 0;          // sums answered in this opening
    bool confirming = false;   // the yes/no question rather than the sums
    bool resting = false;      // the card: no question, any tap closes it
    bool wrong = false;        // the card after a wrong try

    // Opens the sums; `passed` runs once an adult has answered them. Null (and nothing opened)
    // while a gate is already open.
    static ParentGatePanel* ask(std::function<void()> passed);
    // Opens the yes/no question; `yes` runs on yes.
    static ParentGatePanel* askAgain(const std::string& question, std::function<void()> yes);
    static ParentGatePanel* current();  // the open panel, if any
    static std::string questionFor(const std::vector<int>& factors);  // "7 × 3 = ?"

    static bool isResting();
    std::string expectedKeys() const;   // see ParentGate::expectedAnswer
    void Key(const std::string& label);  // a key was tapped cleanly: a digit or kSend
    void WrongTry();      // a press on a key that was not a clean tap
    void Yes();
    void Close();         // closes without acting

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("factors", &ParentGatePanel::factors)
            .readonly("answer", &ParentGatePanel::answer)
            .readonly("typed", &ParentGatePanel::typed)
            .readonly("progress", &ParentGatePanel::progress)
            .readonly("confirming", &ParentGatePanel::confirming)
            .readonly("resting", &ParentGatePanel::resting)
            .readonly("wrong", &ParentGatePanel::wrong)
            .property("expectedKeys", [](const ParentGatePanel& p) { return p.expectedKeys(); })
            .staticField("wrongTries", &ParentGatePanel::wrongTries)
            .staticField("restsUntil", &ParentGatePanel::restsUntil)
            .op("Close", &ParentGatePanel::Close);
    }

private:
    std::function<void()> then_;
    uint64_t scene_ = 0;  // the serial of the scene it was opened over
    static ParentGatePanel* make(std::function<void()> then);
    static ParentGatePanel* card(bool afterWrongTry);
    void nextQuestion();
    void showTyped();
    void finish(bool act);
};

// A key of the keypad. It answers on release, and only for a clean tap: released on the key, near
// where it went down, before a hold. Any other press on it is a wrong try.
class ParentGateKey : public Component, public PointerDownHandler, public PointerUpHandler {
    JL_COMPONENT(ParentGateKey)
public:
    std::string label;  // = "" // "0" .. "9", or "="

    void onPointerDown(PointerEvent& ev) override;
    void onPointerUp(PointerEvent& ev) override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("label", &ParentGateKey::label);
    }

private:
    double downAt_ = -1;  // engine time of the press; < 0: not pressed here
};

}  // namespace jl
