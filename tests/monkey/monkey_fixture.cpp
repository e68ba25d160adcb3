// A fixture component for the monkey's tests: buttons that break the game's rules on purpose.
#include <cstdlib>
#include <string>

#include "game/economy/CoinManager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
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
    void Pay() { CoinManager::Instance()->SpendCoins(100); }           // coins with nothing bought
    void Gift() { engine().store().setInt("hat", 1); }                // an item with no payment
    void Buy() { CoinManager::Instance()->SpendCoinsWith(100, SettingsStore::Batch().setInt("hat", 1)); }
    void Overdraw() { CoinManager::Instance()->AddCoins(-5000); }
    void Crash() { std::abort(); }
    static void reflect(TypeBuilder<MkyFixture>& t) {
        t.field("armed", &MkyFixture::armed)
            .op("Load", &MkyFixture::Load)
            .op("Arm", &MkyFixture::Arm)
            .op("Trip", &MkyFixture::Trip)
            .op("Pay", &MkyFixture::Pay)
            .op("Gift", &MkyFixture::Gift)
            .op("Buy", &MkyFixture::Buy)
            .op("Overdraw", &MkyFixture::Overdraw)
            .op("Crash", &MkyFixture::Crash);
    }
};

JL_REGISTER(MkyFixture)

}  // namespace jl
