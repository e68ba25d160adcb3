// Moving many siblings at once gives the order that moving them one at a time gives.
#include <gtest/gtest.h>

#include "engine/engine.h"

namespace jl {
namespace {

std::string names(const Object& parent) {
    std::string s;
    for (int i = 0; i < parent.childCount(); ++i) s += parent.child(i)->name();
    return s;
}

struct SiblingCase {
    const char* label;
    const char* plain;         // children there first, one letter each
    std::vector<int> indices;  // then one added at the end and moved there for each, ascending
};

TEST(SiblingOrder, ManyMovedAtOnceAsOneAtATime) {
    const SiblingCase cases[] = {
        {"among others", "abcdef", {1, 3, 5}},
        {"first ones", "abc", {0, 1, 2}},
        {"next to each other", "abcd", {2, 3, 4}},
        {"past the end", "ab", {1, 7, 9}},
        {"into an empty list", "", {0, 3, 8}},
        {"where they already are", "abc", {3, 4}},
    };
    for (const SiblingCase& c : cases) {
        Engine engine;
        Object* one = engine.createObject("one", nullptr);
        Object* all = engine.createObject("all", nullptr);
        for (const char* p = c.plain; *p; ++p) {
            engine.createObject(std::string(1, *p), one);
            engine.createObject(std::string(1, *p), all);
        }
        std::vector<std::pair<Object*, int>> moves;
        for (size_t k = 0; k < c.indices.size(); ++k) {
            std::string n(1, static_cast<char>('0' + k));
            engine.createObject(n, one)->setSiblingIndex(c.indices[k]);
            moves.push_back({engine.createObject(n, all), c.indices[k]});
        }
        Object::setSiblingIndices(moves);
        EXPECT_EQ(names(*all), names(*one)) << c.label;
    }
}

TEST(SiblingOrder, RootsOfASceneMoveToo) {
    Engine engine;
    Object* a = engine.createObject("a", nullptr);
    engine.createObject("b", nullptr);
    Object* c = engine.createObject("c", nullptr);
    Object::setSiblingIndices({{c, 0}});
    EXPECT_EQ(c->siblingIndex(), 0);
    EXPECT_EQ(a->siblingIndex(), 1);
}

}  // namespace
}  // namespace jl
