// Building blocks of the workshop tests: a fresh engine with the process state reset, screen objects
// made in code, and the jelly skeleton data of the workshop fixture.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "skeleton/skeleton_data.h"
#include "skeleton/skeleton_view.h"

namespace jl::test {

// Skins default, mold1/mold1 .. mold6/mold6, mold2/mold2-pink, mold2/mold2-milk, mold1/mold1-yellow,
// color/pink, color/galaxy, color/milk.
inline std::shared_ptr<const SkeletonData> jellySkeleton() {
    std::string error;
    auto data = SkeletonData::loadFile(std::string(JL_TEST_DIR) + "/fixtures/scenes/workshop/jelly_skeleton.json", &error);
    EXPECT_TRUE(data) << error;
    return data;
}

struct Fresh {
    Fresh() { resetStatics(); }
    ~Fresh() { resetStatics(); }
};

// Statics reset before the engine is made and after it is gone.
class EngineTest : public ::testing::Test {
protected:
    Fresh fresh_;
    Engine e;
    LogCapture log;

    Object* make(const char* name, Object* parent = nullptr, Vec2 pos = {0, 0}, Vec2 size = {100, 100}) {
        Object* o = e.createObject(name, parent);
        o->rect().setAnchoredPosition(pos);
        o->rect().setSizeDelta(size);
        return o;
    }
    template <class T>
    T* with(const char* name, Object* parent = nullptr) {
        return make(name, parent)->addComponent<T>();
    }
    SkeletonView* view(const char* name, Object* parent = nullptr) {
        Object* o = make(name, parent);
        auto* v = o->addComponent<SkeletonView>();
        v->skeletonDataAsset = jellySkeleton();
        v->initialize(true);
        return v;
    }
    int countLines(const std::string& text) const {
        int n = 0;
        for (auto& l : log.lines())
            if (l.text == text) ++n;
        return n;
    }
};

}  // namespace jl::test
