// The viewer who asks the streamer for a jelly.
#pragma once

#include <string>

#include "engine/assets.h"

namespace jl {

class Viewer {
public:
    Viewer() = default;
    Viewer(Sprite avatar, std::string name, int reward) : avatar(std::move(avatar)), name(std::move(name)), reward(reward) {}

    Sprite avatar;     // = none
    std::string name;  // = "" // display name
    int reward = 0;    // = 0 // coins promised for the request

    template <class B>
    static void reflect(B& b) {
        b.field("avatar", &Viewer::avatar).field("name", &Viewer::name).field("reward", &Viewer::reward);
    }
};

}  // namespace jl
