// The splash: switches the log output off, and on the first visit of the run shows the privacy-policy
// panel (the child "policy") three seconds in; a later visit hides the splash at once. Once the
// policy has been agreed to (a stored answer) it goes on to the game instead of asking again; the
// parents' drawer can bring the question back (askAgain).
#pragma once

#include "engine/object.h"
#include "engine/routine.h"

namespace jl {

class Splansh2024 : public Component {
    JL_COMPONENT(Splansh2024)
public:
    static constexpr float PolicyDelay = 3.f;
    static bool isNoFirst;  // = false // the splash has been shown once in this run
    static bool askAgain;   // = false // the next visit shows the consent panel at once

    // Opens the splash to ask for consent again (the parents' drawer).
    static void AskConsentAgain();

    void onStart() override;

    template <class B>
    static void reflect(B& t) {
        t.staticField("isNoFirst", &Splansh2024::isNoFirst).staticField("askAgain", &Splansh2024::askAgain);
    }

private:
    Routine ShowPolicy();
};

}  // namespace jl
