// A fresh engine and process state for each test of the host bridge, the gate and the entry screens,
// with the recording host, a log capture and named empty scenes to load.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"

namespace jl::test {

struct HostWorld {
    Engine e;
    LogCapture log;
    HostWorld() { resetStatics(); }
    ~HostWorld() {
        resetStatics();
        Log::setOutputEnabled(true);
    }
    RecordingHost& host() { return static_cast<RecordingHost&>(e.host()); }
    std::vector<std::string> hostMethods() const {
        std::vector<std::string> out;
        for (auto& c : static_cast<RecordingHost&>(const_cast<Engine&>(e).host()).calls) out.push_back(c.method);
        return out;
    }
    // Scenes that hold one object named after the scene, loaded by name; the first is active.
    void scenes(const std::vector<std::string>& names) {
        for (auto& n : names)
            e.registerScene(n, [n](Engine& en, Scene&) {
                en.createObject("In" + n);
                return true;
            });
        e.loadSceneNow(0);
    }
    std::string sceneName() const { return e.activeScene() ? e.activeScene()->name : ""; }
};

}  // namespace jl::test
