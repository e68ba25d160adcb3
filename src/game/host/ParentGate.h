// The parental gate. Put on a button that leaves the game, calls the host or changes what is stored
// outside play, it keeps the button's click and first asks an adult: tap three numbers, given as
// words ("三、七、一"), on keys that show digits in a shuffled order. The numbers are drawn afresh
// each time; a wrong key closes the gate. Someone who cannot read passes by chance once in 504 tries.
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

    std::vector<int> answer;  // the digits to tap, in order (1 .. 9, all different)
    int progress = 0;         // how many of them have been tapped
    bool confirming = false;  // the yes/no question rather than the numbers

    // Opens the number check; `passed` runs once an adult has tapped the numbers. Null (and nothing
    // opened) while a gate is already open.
    static ParentGatePanel* ask(std::function<void()> passed);
    // Opens the yes/no question; `yes` runs on yes.
    static ParentGatePanel* askAgain(const std::string& question, std::function<void()> yes);
    static ParentGatePanel* current();  // the open panel, if any
    // The prompt for an answer: "请依次点按：三、七、一".
    static std::string promptFor(const std::vector<int>& digits);

    void Key(int digit);  // a key was tapped
    void Yes();
    void Close();         // closes without acting

    void onUpdate() override;

    template <class B>
    static void reflect(B& t) {
        t.readonly("answer", &ParentGatePanel::answer)
            .readonly("progress", &ParentGatePanel::progress)
            .readonly("confirming", &ParentGatePanel::confirming)
            .op("Close", &ParentGatePanel::Close);
    }

private:
    std::function<void()> then_;
    const void* scene_ = nullptr;  // the scene it was opened over
    static ParentGatePanel* make(std::function<void()> then);
    void finish(bool act);
};

}  // namespace jl
