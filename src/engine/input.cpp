/*
 * Converts between keys and their names, and queues raw input events. Both name lookups share one
 * table in which a key's enum value is its index. The queue functions append to queue_ and change
 * nothing else: key states and the pointer position stay as they are until the engine applies the
 * events in order.
 */
#include "engine/input.h"

#include <cctype>
#include <string>

namespace jl {

namespace {
const char* const kNames[] = {"None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
                              "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2",
                              "3", "4", "5", "6", "7", "8", "9", "Space", "Return", "Escape", "Backspace",
                              "Tab", "Left", "Right", "Up", "Down"};
// Catches a key added to only one of the enum and the table. It compares counts, not order, so a
// new name must also go at the same position as its enumerator.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Key::Count));
}  // namespace

const char* keyName(Key k) { return kNames[static_cast<size_t>(k)]; }

// Tries an exact match first, after raising a single lower-case letter and replacing two aliases:
// "z" becomes "Z" and "Esc" becomes "Escape". "space" fails that pass and is found by the second
// one. Both loops start at 1 to skip None.
Key keyFromName(std::string_view name) {
    std::string n(name);
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') n[0] = static_cast<char>(n[0] - 'a' + 'A');
    if (n == "Enter") n = "Return";
    if (n == "Esc") n = "Escape";
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i)
        if (n == kNames[i]) return static_cast<Key>(i);
    // Case-insensitive fallback for the named keys.
    for (size_t i = 1; i < static_cast<size_t>(Key::Count); ++i) {
        std::string_view k = kNames[i];
        if (k.size() != n.size()) continue;
        bool same = true;
        // The casts to unsigned char are needed because tolower() is undefined for negative char
        // values.
        for (size_t j = 0; j < k.size() && same; ++j) same = std::tolower(static_cast<unsigned char>(k[j])) == std::tolower(static_cast<unsigned char>(n[j]));
        if (same) return static_cast<Key>(i);
    }
    return Key::None;
}

void Input::queueKeyDown(Key k) { queue_.push_back({Event::KeyDown, k, {}, {}, 0}); }
void Input::queueKeyUp(Key k) { queue_.push_back({Event::KeyUp, k, {}, {}, 0}); }
void Input::queuePointerDown(Vec2 p, Object* target) { queue_.push_back({Event::PDown, Key::None, p, target, 0}); }
void Input::queuePointerMove(Vec2 p) { queue_.push_back({Event::PMove, Key::None, p, {}, 0}); }
void Input::queuePointerUp(Vec2 p) { queue_.push_back({Event::PUp, Key::None, p, {}, 0}); }
void Input::queueWheel(Vec2 p, float dy) { queue_.push_back({Event::Wheel, Key::None, p, {}, dy}); }

}  // namespace jl
