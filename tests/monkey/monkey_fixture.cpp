// A fixture component for the monkey's tests: buttons that break the game's rules on purpose.
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "scene/reflect.h"

namespace jl {

class MkyFixture : public Component {
    JL_COMPONENT(MkyFixture)
public:
    bool armed = false;
    void Load(const std::string& scene) { engine().loadScene(scene); }
    void Arm() { armed = true; }
    // A fault that needs two taps in order: Arm, then Trip.
    void Trip() {
        if (armed) Log::error("tripped after arming");
    }
    void Crash() { std::abort(); }
    static void reflect(TypeBuilder<MkyFixture>& t) {
        t.field("armed", &MkyFixture::armed)
            .op("Load", &MkyFixture::Load)
            .op("Arm", &MkyFixture::Arm)
            .op("Trip", &MkyFixture::Trip)
            .op("Crash", &MkyFixture::Crash);
    }
};

JL_REGISTER(MkyFixture)

}  // namespace jl
