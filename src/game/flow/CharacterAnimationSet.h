// The animation names of one streamer character's skeleton data.
#pragma once

#include <string>
#include <vector>


namespace jl {

class CharacterAnimationSet {
public:
    std::string idle;                        // = "" // looping rest after eating
    std::string readyToEat;                  // = "" // looping while waiting for a jelly
    std::string eatingAnim;                  // = "" // one bite
    std::vector<std::string> afterEatAnims;  // = {} // reactions; one is picked at random after a bite

    template <class B>
    static void reflect(B& b) {
        b.field("idle", &CharacterAnimationSet::idle)
            .field("readyToEat", &CharacterAnimationSet::readyToEat)
            .field("eatingAnim", &CharacterAnimationSet::eatingAnim)
            .field("afterEatAnims", &CharacterAnimationSet::afterEatAnims);
    }
};

}  // namespace jl
