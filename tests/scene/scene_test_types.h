// Small reflected components the scene-file tests build scenes from.
#pragma once

#include <string>
#include <vector>

#include "scene/reflect.h"

namespace jl::scenetest {

enum class Mode { Idle, Run };
}  // namespace jl::scenetest

namespace jl {
JL_ENUM(scenetest::Mode, "Idle", scenetest::Mode::Idle, "Run", scenetest::Mode::Run)
}

namespace jl::scenetest {

// Lifecycle calls of every Probe, as "name:call".
std::vector<std::string>& calls();

class Probe : public Component {
    JL_COMPONENT(Probe)
public:
    int count = 0;
    float speed = 1;
    std::string label;
    Mode mode = Mode::Idle;
    Sprite icon;
    Ref<Object> target;
    Ref<Probe> peer;
    Ref<Image> image;
    std::vector<Ref<Object>> panels;
    Ref<Object> itemTemplate;
    int secret = 7;
    int hits = 0;
    std::string said;

    void Hit() { ++hits; }
    void Add(int n) { count += n; }
    void Say(std::string s) { said = s; }
    void SetMode(Mode m) { mode = m; }

    static void reflect(TypeBuilder<Probe>& t) {
        t.field("count", &Probe::count)
            .field("speed", &Probe::speed)
            .field("label", &Probe::label)
            .field("mode", &Probe::mode)
            .field("icon", &Probe::icon)
            .field("target", &Probe::target)
            .field("peer", &Probe::peer)
            .field("image", &Probe::image)
            .field("panels", &Probe::panels)
            .field("itemTemplate", &Probe::itemTemplate)
            .readonly("secret", &Probe::secret)
            .readonly("hits", &Probe::hits)
            .readonly("said", &Probe::said)
            // Reads speed: it must be set after the fields declared before it.
            .property("area", [](const Probe& p) { return p.speed; },
                      [](Probe& p, float v) { p.said = std::to_string(static_cast<int>(v * p.speed)); })
            .op("Hit", &Probe::Hit)
            .op("Add", &Probe::Add)
            .hostCallback("Say", &Probe::Say)
            .op("SetMode", &Probe::SetMode);
    }

    void rec(const std::string& what) { calls().push_back(gameObject()->name() + ":" + what); }
    void onCreated() override {
        // Fields are set before the created call, references to later objects included.
        rec("created count=" + std::to_string(count) + " target=" + (target ? target->name() : std::string("none")));
    }
    void onEnabled() override { rec("enabled"); }
    void onStart() override { rec("start"); }
};

}  // namespace jl::scenetest
