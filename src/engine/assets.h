// Asset references by name, as a scene stores them. An empty name is "none".
#pragma once
#include <string>

namespace jl {

struct Sprite {
    std::string name;
    Sprite() = default;
    Sprite(std::string n) : name(std::move(n)) {}
    Sprite(const char* n) : name(n ? n : "") {}
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Sprite&) const = default;
};

struct AudioClip {
    std::string name;
    AudioClip() = default;
    AudioClip(std::string n) : name(std::move(n)) {}
    AudioClip(const char* n) : name(n ? n : "") {}
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const AudioClip&) const = default;
};

}  // namespace jl
