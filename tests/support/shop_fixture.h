// Helpers of the shop, unlock and panel tests: a store that records what each commit wrote, and a
// press on a button as the pointer gives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/settings_store.h"
#include "engine/ui.h"

namespace jl::test {

// Every set, delete and batch reaches commit(), so the keys of each durable step are seen here.
class RecordingStore : public MemoryStore {
public:
    std::vector<std::vector<std::string>> commits;
    bool commit(const Batch& b) override {
        std::vector<std::string> keys;
        for (const auto& op : b.ops()) keys.push_back(op.key);
        commits.push_back(keys);
        return MemoryStore::commit(b);
    }
    // The commits that wrote `key`.
    std::vector<std::vector<std::string>> writesOf(const std::string& key) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& c : commits)
            for (const auto& k : c)
                if (k == key) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
};

// A fresh engine on a recording store, with the process statics reset around each test.
class RecordingStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        auto s = std::make_unique<RecordingStore>();
        store = s.get();
        e.setStore(std::move(s));
    }
    void TearDown() override { resetStatics(); }

    Engine e;
    RecordingStore* store = nullptr;
};

inline void press(Object* o) {
    PointerEvent ev;
    ev.pointerPress = o;
    o->getComponent<Button>()->onPointerClick(ev);
}

}  // namespace jl::test
