// The consent screen: with m_index 0 it opens the policy scene after two seconds; Agree goes on to the
// scene at build index 2. The answer is kept ("PolicyConsent" = 1 once agreed; a refusal deletes it),
// so the splash asks once, until the parents' drawer asks again.
#pragma once

#include "engine/object.h"

namespace jl {

class VivoStart : public Component {
    JL_COMPONENT(VivoStart)
public:
    static constexpr float PolicyDelay = 2.f;
    static constexpr int AgreedScene = 2;  // build index of the scene after consent

    static constexpr const char* ConsentKey = "PolicyConsent";

    int m_index = 0;  // = 0 // 0: open the policy scene on start

    static bool agreed();  // the stored answer is yes

    void onStart() override;
    void OpenPolicy();
    void Agree();
    void Refuse();

    template <class B>
    static void reflect(B& t) {
        t.field("m_index", &VivoStart::m_index)
            .op("OpenPolicy", &VivoStart::OpenPolicy)
            .op("Agree", &VivoStart::Agree)
            .op("Refuse", &VivoStart::Refuse);
    }
};

}  // namespace jl
